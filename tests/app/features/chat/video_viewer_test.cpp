#include <gtest/gtest.h>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/base/completer.h"
#include "features/chat/video_viewer.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::chats {
namespace {

using ravok::test::waitUntil;

class FakePlayer final : public media::Player {
 public:
  media::NativeMpvOptions* nativeOptions() override { return nullptr; }
  QCoro::Task<void> add(QString) override { co_return; }
  QCoro::Task<void> jump(int) override { co_return; }
  QCoro::Task<void> setProperty(QString name, QString value) override {
    properties << name + "=" + value;
    co_return;
  }
  QStringList properties;
};

// A "vo" failure in the log with one configuration left ends in the unplayable line; the retired
// player's late answer changes nothing.
TEST(VideoViewerTest, AVideoOutputFailureEndsUnplayable) {
  Completer<bool> opening;
  std::vector<FakePlayer*> made;
  VideoViewerModel model(
      "/media/clip", "clip.mp4",
      [&](const VideoOutputConfig&) {
        auto player = std::make_unique<FakePlayer>();
        made.push_back(player.get());
        return std::unique_ptr<media::Player>(std::move(player));
      },
      [&](media::Player&, QString) { return opening.wait(); });
  model.open();
  ASSERT_TRUE(model.playing());
  emit made.front()->logLine(media::PlayerLogLine{"vo/gpu", "error", "some passing complaint"});
  EXPECT_FALSE(model.unplayable());
  emit made.front()->logLine(media::PlayerLogLine{"vo/gpu", "fatal", "Failed initializing any suitable GPU context!"});
  EXPECT_TRUE(model.unplayable());
  EXPECT_FALSE(model.playing());
  EXPECT_EQ(made.size(), 1u);
  opening.complete(false);
  EXPECT_EQ(model.failedAttempts(), 1);
}

TEST(VideoViewerTest, APlayerThatWillNotOpenOrStartIsUnplayable) {
  VideoViewerModel refused(
      "/media/clip", "clip.mp4",
      [](const VideoOutputConfig&) { return std::unique_ptr<media::Player>(new FakePlayer); },
      [](media::Player&, QString) -> QCoro::Task<bool> { co_return false; });
  refused.open();
  ASSERT_TRUE(waitUntil([&] { return refused.unplayable(); }, 1000));
  VideoViewerModel broken("/media/clip", "clip.mp4", [](const VideoOutputConfig&) -> std::unique_ptr<media::Player> {
    throw std::runtime_error("no engine");
  });
  broken.open();
  EXPECT_TRUE(broken.unplayable());
}

// Going to the background pauses the video; coming back does not play it again.
TEST(VideoViewerTest, TheBackgroundPausesWithoutResuming) {
  FakePlayer* made = nullptr;
  Completer<bool> opening;
  VideoViewerModel model(
      "/media/clip", "clip.mp4",
      [&](const VideoOutputConfig&) {
        auto player = std::make_unique<FakePlayer>();
        made = player.get();
        return std::unique_ptr<media::Player>(std::move(player));
      },
      [&](media::Player&, QString) { return opening.wait(); });
  model.applicationStateChanged(Qt::ApplicationInactive);  // nothing to pause yet
  model.open();
  ASSERT_NE(made, nullptr);
  model.applicationStateChanged(Qt::ApplicationInactive);
  model.applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(made->properties, QStringList{"pause=yes"});
  opening.complete(true);
}

// Under Xvfb with Mesa's software OpenGL: a real clip made by ffmpeg plays through libmpv's
// render API into the page, and a frame grabbed from the window is not black.
TEST(VideoViewerTest, PlaysUnderXvfb) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "runs in features_chat_video_test_xvfb";
  ravok::test::TempDir dir;
  const QString clip = dir.filePath("clip");  // stored files have no extension
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

  VideoViewerModel model(clip, "clip.mp4");
  ravok::test::QmlHarness harness;
  QObject* view = harness.loadInline(
      "import QtQuick\nimport Ravok.Features.Chat\nRectangle {\n  required property VideoViewerModel model\n"
      "  color: \"black\"\n  VideoSurface { objectName: \"video-viewer-surface\"; anchors.fill: parent; "
      "model: parent.model }\n}\n",
      {{"model", QVariant::fromValue(&model)}}, QSize(320, 240));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  model.open();
  auto* surface = harness.find<QQuickItem>("video-viewer-surface");
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(waitUntil([&] { return surface->property("frames").toInt() > 10 || model.unplayable(); }, 20000));
  ASSERT_FALSE(model.unplayable());
  const QImage frame = harness.window()->grabWindow();
  int lit = 0;
  for (int y = 0; y < frame.height(); y += 8) {
    for (int x = 0; x < frame.width(); x += 8) lit += qGray(frame.pixel(x, y)) > 40 ? 1 : 0;
  }
  EXPECT_GT(lit, 100) << "the grabbed frame is black";
  model.close();
}

}  // namespace
}  // namespace ravok::chats
