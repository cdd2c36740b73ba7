// The received-video item: the frame drawn inside the item with its shape kept on black, mirrored
// when asked, a new frame (of a new size) drawn at the next display frame, and the size reported.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>

#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using ravok::test::waitUntil;

// A frame of `size`: red on its left half, blue on its right.
QImage halves(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
  painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
  return image;
}

class VideoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(320, 240);
    view = new VideoView(window.contentItem());
    view->setSize(QSizeF(320, 240));
    view->setSource(media);
    window.show();
  }

  void deliver(const QImage& frame) {
    {
      const std::lock_guard lock(media->frameMutex);
      media->latestFrame = frame;
    }
    ++media->frames;
  }

  // The window as drawn once the view shows a frame of `size`.
  QImage drawnAt(QSize size) {
    EXPECT_TRUE(waitUntil([&] { return view->frameSize() == size; }, 3000));
    QImage shot;
    waitUntil(
        [&] {
          shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
          return !shot.isNull();
        },
        3000);
    return shot.scaled(320, 240);
  }

  static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
  static bool near(const QColor& a, Qt::GlobalColor b) {
    const QColor c(b);
    return std::abs(a.red() - c.red()) < 40 && std::abs(a.green() - c.green()) < 40 &&
           std::abs(a.blue() - c.blue()) < 40;
  }

  QQuickWindow window;
  std::shared_ptr<ReceivedMedia> media = std::make_shared<ReceivedMedia>();
  VideoView* view = nullptr;
};

TEST_F(VideoViewTest, DrawsTheFrameContainedOnBlackMirroredWhenAskedAndFollowsNewFrames) {
  QSignalSpy sized(view, &VideoView::frameSizeChanged);
  // A 16:9 frame in a 4:3 item: bands above and below.
  deliver(halves(QSize(160, 90)));
  QImage shot = drawnAt(QSize(160, 90));
  EXPECT_EQ(sized.count(), 1);
  EXPECT_TRUE(near(at(shot, 160, 10), Qt::black));   // above the picture (it starts at y 30)
  EXPECT_TRUE(near(at(shot, 160, 230), Qt::black));  // below it (it ends at y 210)
  EXPECT_TRUE(near(at(shot, 40, 120), Qt::red));
  EXPECT_TRUE(near(at(shot, 280, 120), Qt::blue));

  view->setMirrored(true);
  shot = drawnAt(QSize(160, 90));
  EXPECT_TRUE(near(at(shot, 40, 120), Qt::blue));
  EXPECT_TRUE(near(at(shot, 280, 120), Qt::red));

  // A portrait frame replaces it: bands left and right, the new size reported once.
  view->setMirrored(false);
  deliver(halves(QSize(90, 160)));
  shot = drawnAt(QSize(90, 160));
  EXPECT_EQ(sized.count(), 2);
  EXPECT_TRUE(near(at(shot, 20, 120), Qt::black));  // the picture spans x 92..227
  EXPECT_TRUE(near(at(shot, 300, 120), Qt::black));
  EXPECT_TRUE(near(at(shot, 120, 120), Qt::red));
  EXPECT_TRUE(near(at(shot, 200, 120), Qt::blue));

  // Without a source: black.
  view->setSource(nullptr);
  ASSERT_TRUE(
      waitUntil([&] { return near(window.grabWindow().scaled(320, 240).pixelColor(120, 120), Qt::black); }, 3000));
}

// Pictures of the item on a real X display, to look at.
TEST_F(VideoViewTest, Shots) {
  const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS");
  deliver(halves(QSize(160, 90)));
  const QImage landscape = drawnAt(QSize(160, 90));
  view->setMirrored(true);
  deliver(halves(QSize(90, 160)));
  const QImage portrait = drawnAt(QSize(90, 160));
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  EXPECT_TRUE(landscape.save(folder + "/video-view-landscape.png"));
  EXPECT_TRUE(portrait.save(folder + "/video-view-portrait-mirrored.png"));
}

}  // namespace
}  // namespace ravok::callmedia::test
