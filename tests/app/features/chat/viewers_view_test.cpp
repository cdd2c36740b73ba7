/*
 * Loads the photo and video viewer pages into a QML harness and checks what a user would meet:
 * buttons, keys, controls, the subtitle line, the flight from and to the tile, and pictures for
 * the screenshots. Each test hands a page the fixture's action and player objects as properties,
 * then looks up its items by object name. Engine events come from a fake player whose reports
 * reach the page through the video model, while writes made by the page are collected on that
 * player. Most effects are animated or timed, so the tests wait for a condition before they
 * compare.
 */
#include <gtest/gtest.h>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "core/media/bounded_image.h"
#include "shared/threads/media_viewer_actions.h"
#include "shared/threads/video_viewer.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"
#include "thread_scene.h"

namespace ravok::chats {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// Records each write as name=value and finishes at once, but never echoes it back as a change. A
// test that wants the model to learn of a pause has to call report itself.
class NoPlayer final : public media::Player {
 public:
  media::NativeMpvOptions* nativeOptions() override { return nullptr; }
  QCoro::Task<void> add(QString) override { co_return; }
  QCoro::Task<void> jump(int) override { co_return; }
  QCoro::Task<void> setProperty(QString name, QString value) override {
    properties << name + "=" + value;
    co_return;
  }
  void report(const QString& name, const QString& value) { emit propertyChanged(name, value); }
  QStringList properties;
};

// Member order matters: dir comes before the members built from its paths, and harness comes last
// so that it is destroyed first, while the actions and models its page was given still exist.
struct ViewersTest : ::testing::Test {
  ViewStage stage;
  ravok::test::TempDir dir;
  test::SceneMedia media{dir.path()};
  ravok::test::FakeMediaPlatform platform{dir.path()};
  ravok::test::FakeOverlayPresenter overlays;
  // The callback yields a path under open/, different from the source path, so a test can tell
  // which of the two files the buttons acted on.
  MediaViewerActions actions{dir.filePath("beach.png"), "beach.png",
                             [this] { return std::optional<QString>(dir.filePath("open/beach.png")); }, platform,
                             overlays};
  // Passes no opener, unlike playable below, and its player returns null native options; the tests
  // that use it expect the unplayable line.
  VideoViewerModel player{dir.filePath("report"), "clip.mp4",
                          [](const VideoOutputConfig&) { return std::unique_ptr<media::Player>(new NoPlayer); }};
  // A player that opens and plays whatever it is given, as far as the controls can tell.
  NoPlayer* playing = nullptr;
  VideoViewerModel playable{dir.filePath("report"), "clip.mp4",
                            [this](const VideoOutputConfig&) {
                              auto made = std::make_unique<NoPlayer>();
                              // The raw pointer is taken before ownership moves to the model. It
                              // stays null until the model asks for a player, and is valid only
                              // while the model keeps that player.
                              playing = made.get();
                              return std::unique_ptr<media::Player>(std::move(made));
                            },
                            [](media::Player&, QString) -> QCoro::Task<bool> { co_return true; }};
  QmlHarness harness;

  QObject* load(const char* page, QVariantMap properties) {
    // Registered before the page loads so that its image addresses can be resolved. The engine
    // takes ownership of the provider, hence the bare new.
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
    return harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Threads/") + page), properties, QSize(800, 600));
  }
};

// The bar's "Open" and "Show in folder" act on the named copy; Escape closes.
TEST_F(ViewersTest, PhotoViewerActsOnTheNamedCopy) {
  QObject* page = load("PhotoViewerPage.qml", {{"actions", QVariant::fromValue(&actions)}, {"aspectRatio", 4.0 / 3}});
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
  QSignalSpy closed(page, SIGNAL(closed()));
  for (const char* key : {"media-viewer-open", "media-viewer-show-in-folder", "media-viewer-save-as"}) {
    auto* button = harness.find<QQuickItem>(key);
    ASSERT_NE(button, nullptr) << key;
    // Emits the button's signal directly, so hover, layout and pointer position play no part.
    QMetaObject::invokeMethod(button, "clicked");
  }
  EXPECT_TRUE(ravok::test::waitUntil([&] { return !platform.opened.isEmpty() && !platform.shown.isEmpty(); }, 3000));
  EXPECT_EQ(platform.opened, QStringList{dir.filePath("open/beach.png")});
  EXPECT_EQ(platform.shown, QStringList{dir.filePath("open/beach.png")});
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  EXPECT_TRUE(closed.wait(2000));
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  // Leaves time for a second closed signal to arrive; without the wait the count could be read too
  // early to catch it.
  QTest::qWait(400);
  EXPECT_EQ(closed.count(), 1) << "closes once";
}

TEST_F(ViewersTest, AnUnplayableVideoSaysSo) {
  QObject* page = load("VideoViewerPage.qml",
                       {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&player)}});
  ASSERT_NE(page, nullptr);
  auto* line = harness.find<QQuickItem>("video-viewer-unplayable");
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return line->isVisible(); }, 2000));
}

// The controls drive the player from their buttons and keys, go once the pointer rests while the
// video plays, and the subtitle line shows the engine's current line.
TEST_F(ViewersTest, VideoControlsAndSubtitles) {
  // Short enough that the test soon sees the controls go, yet meant to leave room for the checks
  // below that still expect them shown.
  playable.setControlsDelay(150);
  QObject* page = load("VideoViewerPage.qml",
                       {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&playable)}});
  ASSERT_NE(page, nullptr);
  ASSERT_NE(playing, nullptr);
  playing->report("duration", "90.000000");
  playing->report("time-pos", "12.500000");
  playing->report("sub-text", "Hello there");
  auto* controls = harness.find<QQuickItem>("video-viewer-controls");
  auto* subtitle = harness.find<QQuickItem>("video-viewer-subtitle");
  auto* time = harness.find<QQuickItem>("video-viewer-time");
  ASSERT_TRUE(controls && subtitle && time);
  EXPECT_TRUE(subtitle->isVisible());
  // The position drops its fraction, 12.5 seconds giving 0:12, and 90 seconds gives 1:30.
  EXPECT_EQ(time->property("text").toString(), QStringLiteral("0:12 / 1:30"));
  EXPECT_TRUE(controls->isVisible());
  // Taken while the controls are still up. Since y grows downwards, a larger value later means the
  // line has moved down.
  const qreal raised = subtitle->y();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !controls->isVisible(); }, 3000));
  QTest::qWait(200);
  EXPECT_GT(subtitle->y(), raised) << "the line comes down when the controls go";

  QMetaObject::invokeMethod(harness.find<QQuickItem>("video-viewer-play"), "clicked");
  QTest::keyClick(harness.window(), Qt::Key_M);
  QTest::keyClick(harness.window(), Qt::Key_Right);
  // The right arrow adds five seconds to the reported position, 12.5 + 5 = 17.5, written with
  // three decimals.
  EXPECT_EQ(playing->properties, (QStringList{"pause=yes", "mute=yes", "time-pos=17.500"}));
  // The click only recorded pause=yes, so the pause must be reported before the controls return
  // and the button reads Play.
  playing->report("pause", "yes");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return controls->isVisible(); }, 3000));
  auto* play = harness.find<QQuickItem>("video-viewer-play");
  EXPECT_EQ(play->property("label").toString(), QStringLiteral("Play"));
}

// The photo flies in from its tile and, on closing, back to where the tile is by then, the tile
// hidden while the picture is in the air; with its tile gone the photo fades out in place.
TEST_F(ViewersTest, ThePhotoFliesBackToItsTile) {
  harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                    new media::BoundedImageProvider);
  // Both heroes carry the tag h1, which pairs the tile with the viewer. The closes counter sits on
  // the scene, outside the Loader, so it keeps counting when the viewer is unloaded and made
  // again.
  QObject* scene = harness.loadInline(
      "import QtQuick\nimport Ravok.Threads\nItem {\n  id: scene\n"
      "  required property MediaViewerActions actions\n  property alias open: viewer.active\n"
      "  property int closes: 0\n"
      "  PhotoHero { objectName: \"tile-hero\"; x: 40; y: 300; width: 200; height: 150; heroTag: \"h1\";"
      " radius: 16 }\n"
      "  Loader { id: viewer; anchors.fill: parent; active: false\n"
      "    sourceComponent: PhotoViewerPage { actions: scene.actions; aspectRatio: 4 / 3; heroTag: \"h1\";"
      " onClosed: scene.closes += 1 } }\n}\n",
      {{"actions", QVariant::fromValue(&actions)}}, QSize(800, 600));
  ASSERT_NE(scene, nullptr);
  QPointer<QQuickItem> tile = harness.find<QQuickItem>("tile-hero");
  // Looks the hero up on each call, because the Loader replaces the page; without a page the box
  // is empty.
  const auto heroBox = [&] {
    auto* end = harness.find<QQuickItem>("photo-viewer-hero");
    return end ? end->mapRectToScene(QRectF(0, 0, end->width(), end->height())) : QRectF();
  };
  const auto closes = [&] { return scene->property("closes").toInt(); };
  // The tile's picture flies in the viewer's box, hidden in place.
  const auto tileFlies = [&] {
    auto* standIn = harness.find<QQuickItem>("photo-viewer-stand-in");
    return tile && standIn && standIn->property("sourceItem").value<QQuickItem*>() == tile.data();
  };
  scene->setProperty("open", true);
  // The flight starts exactly over the tile, whose 200 by 150 box has the same 4:3 shape as the
  // photo.
  EXPECT_EQ(heroBox(), QRectF(40, 300, 200, 150));
  EXPECT_TRUE(tileFlies());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !tileFlies(); }, 3000));
  EXPECT_GT(heroBox().width(), 600);

  tile->setY(120);  // the thread scrolled meanwhile
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  // The closed signal waits for the flight back to end, so right after the key the count is still
  // 0.
  EXPECT_EQ(closes(), 0);
  EXPECT_TRUE(tileFlies());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return closes() == 1; }, 3000));
  EXPECT_EQ(heroBox(), QRectF(40, 120, 200, 150));
  EXPECT_FALSE(tileFlies());
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  EXPECT_EQ(closes(), 1) << "closes once";

  QTest::mouseMove(harness.window(), QPoint(700, 500));  // no hover label left open on the bar
  scene->setProperty("open", false);
  // Switching the Loader off and on builds a fresh page, which flies in anew and can close again.
  scene->setProperty("open", true);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !tileFlies(); }, 3000));
  const QRectF resting = heroBox();
  // Deleting the tile also clears the QPointer, so the viewer has nowhere to fly to and its box
  // must stay at the resting place.
  delete tile.data();  // its row left the list
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  EXPECT_EQ(harness.find<QQuickItem>("photo-viewer-stand-in")->property("sourceItem").value<QQuickItem*>(), nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return closes() == 2; }, 3000));
  EXPECT_EQ(heroBox(), resting);
}

TEST_F(ViewersTest, Shots) {
  ASSERT_NE(load("PhotoViewerPage.qml", {{"actions", QVariant::fromValue(&actions)}, {"aspectRatio", 4.0 / 3}}),
            nullptr);
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-photo-viewer"));
}

// Empty fixtures give these tests suite names of their own, so each suite can have a test called
// Shots.
struct VideoViewerShots : ViewersTest {};

struct VideoControlsShots : ViewersTest {};

TEST_F(VideoControlsShots, Shots) {
  ASSERT_NE(load("VideoViewerPage.qml",
                 {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&playable)}}),
            nullptr);
  playing->report("duration", "95.000000");
  playing->report("time-pos", "31.000000");
  // Paused, the controls stay up for the picture instead of hiding after their delay.
  playing->report("pause", "yes");
  playing->report("sub-text", "Did you bring the tickets?\nThey are in my bag.");
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-video-viewer-controls"));
}

TEST_F(VideoViewerShots, Shots) {
  ASSERT_NE(load("VideoViewerPage.qml",
                 {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&player)}}),
            nullptr);
  QTest::qWait(100);
  stage.shoot(harness, QStringLiteral("chat-video-viewer-unplayable"));
}

}  // namespace
}  // namespace ravok::chats
