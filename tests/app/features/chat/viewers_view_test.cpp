#include <gtest/gtest.h>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "core/media/bounded_image.h"
#include "features/chat/media_viewer_actions.h"
#include "features/chat/video_viewer.h"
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

class NoPlayer final : public media::Player {
 public:
  media::NativeMpvOptions* nativeOptions() override { return nullptr; }
  QCoro::Task<void> add(QString) override { co_return; }
  QCoro::Task<void> jump(int) override { co_return; }
  QCoro::Task<void> setProperty(QString, QString) override { co_return; }
};

struct ViewersTest : ::testing::Test {
  ViewStage stage;
  ravok::test::TempDir dir;
  test::SceneMedia media{dir.path()};
  ravok::test::FakeMediaPlatform platform{dir.path()};
  ravok::test::FakeOverlayPresenter overlays;
  MediaViewerActions actions{dir.filePath("beach.png"), "beach.png",
                             [this] { return std::optional<QString>(dir.filePath("open/beach.png")); }, platform,
                             overlays};
  VideoViewerModel player{dir.filePath("report"), "clip.mp4",
                          [](const VideoOutputConfig&) { return std::unique_ptr<media::Player>(new NoPlayer); }};
  QmlHarness harness;

  QObject* load(const char* page, QVariantMap properties) {
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
    return harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/") + page), properties, QSize(800, 600));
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
    QMetaObject::invokeMethod(button, "clicked");
  }
  QTest::qWait(10);
  EXPECT_EQ(platform.opened, QStringList{dir.filePath("open/beach.png")});
  EXPECT_EQ(platform.shown, QStringList{dir.filePath("open/beach.png")});
  QTest::keyClick(harness.window(), Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(ViewersTest, AnUnplayableVideoSaysSo) {
  QObject* page = load("VideoViewerPage.qml",
                       {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&player)}});
  ASSERT_NE(page, nullptr);
  auto* line = harness.find<QQuickItem>("video-viewer-unplayable");
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return line->isVisible(); }, 2000));
}

TEST_F(ViewersTest, Shots) {
  ASSERT_NE(load("PhotoViewerPage.qml", {{"actions", QVariant::fromValue(&actions)}, {"aspectRatio", 4.0 / 3}}),
            nullptr);
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-photo-viewer"));
}

struct VideoViewerShots : ViewersTest {};

TEST_F(VideoViewerShots, Shots) {
  ASSERT_NE(load("VideoViewerPage.qml",
                 {{"actions", QVariant::fromValue(&actions)}, {"player", QVariant::fromValue(&player)}}),
            nullptr);
  QTest::qWait(100);
  stage.shoot(harness, QStringLiteral("chat-video-viewer-unplayable"));
}

}  // namespace
}  // namespace ravok::chats
