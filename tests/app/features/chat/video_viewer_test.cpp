#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "core/base/completer.h"
#include "l10n/app_localizations.h"
#include "shared/threads/video_viewer.h"
#include "support/fake_idle_inhibitor.h"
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
  void observe(const QString& name) override { observed << name; }
  void report(const QString& name, const QString& value) { emit propertyChanged(name, value); }
  QStringList properties;
  QStringList observed;
};

// A model over one fake player whose opening never ends, holding the screen through a fake.
struct Viewer {
  FakePlayer* made = nullptr;
  Completer<bool> opening;
  ravok::test::FakeIdleInhibitor awake;
  VideoViewerModel model{"/media/clip", "clip.mp4",
                         [this](const VideoOutputConfig&) {
                           auto player = std::make_unique<FakePlayer>();
                           made = player.get();
                           return std::unique_ptr<media::Player>(std::move(player));
                         },
                         [this](media::Player&, QString) { return opening.wait(); }};
  Viewer() {
    model.keepAwakeWith(&awake);
    model.open();
  }
  ~Viewer() { opening.complete(true); }
};

// The screen is held awake exactly while the video plays: not while paused, at the end, in the
// background (which pauses it and does not resume on return), once unplayable or closed.
TEST(VideoViewerTest, TheScreenStaysAwakeOnlyWhilePlaying) {
  l10n::Translations texts;
  texts.install(QStringLiteral("tr"));
  Viewer viewer;
  ASSERT_NE(viewer.made, nullptr);
  EXPECT_TRUE(viewer.made->observed.contains("sub-text"));
  EXPECT_TRUE(viewer.awake.holding());
  EXPECT_EQ(viewer.awake.open.first(), QStringLiteral("Video oynatılıyor"));
  struct Step {
    const char* name;
    const char* value;
    bool awake;
  };
  for (const Step& step : {Step{"pause", "yes", false}, Step{"pause", "no", true}, Step{"eof-reached", "yes", false},
                           Step{"eof-reached", "no", true}, Step{"mute", "yes", true}}) {
    viewer.made->report(step.name, step.value);
    EXPECT_EQ(viewer.awake.holding(), step.awake) << step.name << "=" << step.value;
    EXPECT_EQ(viewer.model.awake(), step.awake);
  }
  viewer.model.applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(viewer.awake.holding());
  EXPECT_TRUE(viewer.model.paused());
  viewer.model.applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(viewer.awake.holding());
  viewer.made->report("pause", "no");  // the user plays it again
  EXPECT_TRUE(viewer.awake.holding());
  viewer.model.close();
  EXPECT_FALSE(viewer.awake.holding());
  EXPECT_EQ(viewer.awake.asked, 4u);
}

TEST(VideoViewerTest, ControlsDriveThePlayer) {
  Viewer viewer;
  FakePlayer& player = *viewer.made;
  player.report("duration", "90.000000");
  player.report("time-pos", "12.500000");
  EXPECT_EQ(viewer.model.positionText(), QStringLiteral("0:12"));
  EXPECT_EQ(viewer.model.durationText(), QStringLiteral("1:30"));
  viewer.model.togglePause();
  viewer.model.skip(-20);  // clamped to the start
  viewer.model.seek(500);  // and to the end
  viewer.model.toggleMute();
  player.report("eof-reached", "yes");
  player.report("sub-text", "Hello there");
  viewer.model.togglePause();  // at the end: from the start again
  EXPECT_EQ(player.properties,
            (QStringList{"pause=yes", "time-pos=0.000", "time-pos=90.000", "mute=yes", "time-pos=0.000", "pause=no"}));
  EXPECT_EQ(viewer.model.subtitle(), QStringLiteral("Hello there"));
}

// Shown at first and with every stir of the pointer, hidden once it rests while the video plays;
// kept while paused or while the pointer rests on them; a finger's tap toggles them, a click
// pauses.
TEST(VideoViewerTest, ControlsComeWithThePointerAndGoWhenItRests) {
  Viewer viewer;
  VideoViewerModel& model = viewer.model;
  model.setControlsDelay(40);
  model.stir();
  EXPECT_TRUE(model.controlsShown());
  ASSERT_TRUE(waitUntil([&] { return !model.controlsShown(); }, 2000));
  model.stir();
  EXPECT_TRUE(model.controlsShown());
  model.restOnControls(true);
  QTest::qWait(100);
  EXPECT_TRUE(model.controlsShown());
  model.restOnControls(false);
  ASSERT_TRUE(waitUntil([&] { return !model.controlsShown(); }, 2000));
  viewer.made->report("pause", "yes");
  QTest::qWait(100);
  EXPECT_TRUE(model.controlsShown());
  viewer.made->report("pause", "no");
  EXPECT_FALSE(model.controlsShown());
  model.tapPicture(true);
  EXPECT_TRUE(model.controlsShown());
  model.tapPicture(true);
  EXPECT_FALSE(model.controlsShown());
  model.tapPicture(false);
  EXPECT_TRUE(model.controlsShown());
  EXPECT_EQ(viewer.made->properties, QStringList{"pause=yes"});
}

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
// render API into the page, and a frame grabbed from the window is not black. The surface gets
// the model well after the model opened (the page opens it before its first frame, and a loaded
// machine can delay that frame further): the engine must not start its video output before the
// surface has made its render context, or the output fails and the video is unplayable.
TEST(VideoViewerTest, PlaysUnderXvfb) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "runs in features_chat_video_test_xvfb";
  ravok::test::TempDir dir;
  const QString clip = dir.filePath("clip");  // stored files have no extension
  QProcess ffmpeg;
  QFile subtitles(dir.filePath("lines.srt"));
  ASSERT_TRUE(subtitles.open(QIODevice::WriteOnly));
  subtitles.write("1\n00:00:00,100 --> 00:00:02,800\nHello there\n");
  subtitles.close();
  ffmpeg.start("ffmpeg",
               {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-i",
                subtitles.fileName(), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:s", "mov_text", "-f", "mp4", clip});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

  VideoViewerModel model(clip, "clip.mp4");
  ravok::test::FakeIdleInhibitor awake;
  model.keepAwakeWith(&awake);
  ravok::test::QmlHarness harness;
  QObject* view = harness.loadInline(
      "import QtQuick\nimport Ravok.Threads\nRectangle {\n  color: \"black\"\n"
      "  VideoSurface { objectName: \"video-viewer-surface\"; anchors.fill: parent }\n}\n",
      {}, QSize(320, 240));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  auto* surface = harness.find<QQuickItem>("video-viewer-surface");
  ASSERT_NE(surface, nullptr);
  model.open();
  QTest::qWait(1500);  // long enough for the engine to load so short a clip
  EXPECT_FALSE(model.unplayable()) << "the engine started its video output before the surface could draw";
  surface->setProperty("model", QVariant::fromValue(&model));
  ASSERT_TRUE(waitUntil([&] { return surface->property("frames").toInt() > 10 || model.unplayable(); }, 20000));
  ASSERT_FALSE(model.unplayable());
  const QImage frame = harness.window()->grabWindow();
  int lit = 0;
  for (int y = 0; y < frame.height(); y += 8) {
    for (int x = 0; x < frame.width(); x += 8) lit += qGray(frame.pixel(x, y)) > 40 ? 1 : 0;
  }
  EXPECT_GT(lit, 100) << "the grabbed frame is black";
  // The engine's subtitle line reaches the view, the position moves and the screen is held awake.
  EXPECT_TRUE(waitUntil([&] { return model.subtitle() == QStringLiteral("Hello there"); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return model.position() > 0.2 && model.duration() > 2.5; }, 5000));
  EXPECT_TRUE(awake.holding());
  model.close();
  EXPECT_FALSE(awake.holding());
}

}  // namespace
}  // namespace ravok::chats
