// The call media engine: its library (and GStreamer with it) and libmpv are mapped only once they
// are first used, and an engine whose library cannot be loaded says so wherever it is asked.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSslConfiguration>

#include "app/call_media_engine.h"
#include "core/media/mpv_library.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

using namespace calls::media;

// Whether a file whose path holds `name` is mapped into this process.
bool mapped(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(name);
}

// First in the program: nothing before it has used an engine or a player.
TEST(CallMediaEngine, ItsLibraryGStreamerAndLibmpvAreMappedOnlyWhenFirstUsed) {
  ASSERT_FALSE(mapped("libgstreamer-1.0")) << "the app's library links no GStreamer";
  ASSERT_FALSE(mapped("libmpv")) << "nor libmpv";
  const std::unique_ptr<MediaEngine> engine = makeCallMediaEngine(QSslConfiguration::defaultConfiguration());
  engine->setAudioEngineHeld(true);
  ravok::test::await(
      engine->selectAudioOutput(MediaDevice{QStringLiteral("default"), QString(), DeviceKind::audioOutput}));
  EXPECT_FALSE(mapped("libravok_callmedia.so")) << "a hold and an output need no engine yet";
  EXPECT_FALSE(mapped("libgstreamer-1.0"));

  EXPECT_TRUE(engine->frameEncryptionAvailable());
  EXPECT_TRUE(mapped("libravok_callmedia.so"));
  EXPECT_TRUE(mapped("libgstreamer-1.0"));
  // The noise-suppression plug-in finds the engine's audio stack by its name in the process.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "RavokAudioStackSharedInstance"), nullptr);
  // The received-video item of the call screens came with it.
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent view(&qml);
  view.setData("import Ravok.CallMedia\nVideoView {}\n", QUrl());
  std::unique_ptr<QObject> item(view.create());
  EXPECT_NE(item, nullptr) << view.errorString().toStdString();
  // The hold was handed over: releasing it starts the engine.
  EXPECT_NO_THROW(engine->setAudioEngineHeld(false));

  EXPECT_NO_THROW(media::libmpv());
  EXPECT_TRUE(mapped("libmpv"));
}

TEST(CallMediaEngine, ALibraryThatCannotBeLoadedReadsAsUnavailableWithOneLogLine) {
  ravok::test::LogCapture log;
  const std::unique_ptr<MediaEngine> engine =
      makeCallMediaEngine(QSslConfiguration::defaultConfiguration(), QStringLiteral("/nowhere/libnothing.so"));
  EXPECT_FALSE(engine->frameEncryptionAvailable());
  EXPECT_TRUE(ravok::test::await(engine->listDevices()).isEmpty());
  EXPECT_TRUE(ravok::test::await(engine->desktopSources()).isEmpty());
  EXPECT_EQ(ravok::test::await(engine->sourceThumbnail(QStringLiteral("screen:0"), 0, 0)), std::nullopt);
  EXPECT_TRUE(engine->displays().isEmpty());
  engine->setAudioEngineHeld(true);
  const auto unavailable = [](const auto& call) {
    try {
      call();
    } catch (const std::runtime_error& e) {
      return QString::fromUtf8(e.what()).startsWith(QStringLiteral("the call media engine is not available: "));
    }
    return false;
  };
  EXPECT_TRUE(unavailable([&] { engine->createRoom(RoomOptions{}); }));
  EXPECT_TRUE(unavailable([&] { engine->setAudioEngineHeld(false); }));
  EXPECT_TRUE(unavailable([&] { ravok::test::await(engine->createAudioTrack(AudioCaptureOptions{})); }));
  EXPECT_TRUE(unavailable([&] { ravok::test::await(engine->createCameraTrack(VideoCaptureOptions{})); }));
  EXPECT_TRUE(unavailable([&] { ravok::test::await(engine->createScreenShareTracks(ScreenCaptureOptions{}, false)); }));
  EXPECT_TRUE(unavailable([&] { ravok::test::await(engine->createLocalPeerPair()); }));
  EXPECT_TRUE(unavailable([&] {
    ravok::test::await(
        engine->selectAudioOutput(MediaDevice{QStringLiteral("default"), QString(), DeviceKind::audioOutput}));
  }));
  ASSERT_EQ(log.lines.filter(QStringLiteral("loading the call media engine failed: ")).size(), 1)
      << log.lines.join('\n').toStdString();
}

}  // namespace
}  // namespace ravok::app
