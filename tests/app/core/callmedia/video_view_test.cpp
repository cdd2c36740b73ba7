// The received-video item: the frame drawn inside the item with its shape kept on black, mirrored
// when asked, a new frame (of a new size) drawn at the next display frame, and the size reported.
// A camera track that no room sends draws its own capture while a view watches it.

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <algorithm>

#include "core/callmedia/gst_support.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::callmedia::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// A frame of `size`: red on its left half, blue on its right.
QImage halves(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
  painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
  return image;
}

// `frame` with each row padded by `pad` pixels of green, as a frame with a wider stride arrives.
QImage padded(const QImage& frame, int pad) {
  const qsizetype stride = (frame.width() + pad) * 4;
  auto* pixels = new uchar[size_t(stride * frame.height())];
  QImage image(
      pixels, frame.width(), frame.height(), stride, QImage::Format_RGB32,
      [](void* data) { delete[] static_cast<uchar*>(data); }, pixels);
  for (int y = 0; y < frame.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::copy_n(reinterpret_cast<const QRgb*>(frame.constScanLine(y)), frame.width(), row);
    std::fill_n(row + frame.width(), pad, qRgb(0, 255, 0));
  }
  return image;
}

// GStreamer's colour bars (SMPTE) at `size`, as a decoded frame reaches the view.
QImage colourBars(QSize size) {
  ensureGstreamer();
  const QString description = QStringLiteral(
                                  "videotestsrc num-buffers=1 pattern=smpte ! "
                                  "video/x-raw,format=BGRx,width=%1,height=%2 ! appsink name=out sync=false")
                                  .arg(size.width())
                                  .arg(size.height());
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
  if (!pipeline) return {};
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  QImage frame;
  if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      // BGRx is QImage's RGB32 in memory; the copy outlives the buffer.
      frame = QImage(map.data, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32).copy();
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frame;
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
  EXPECT_TRUE(waitUntil([&] { return near(at(drawnAt(QSize(160, 90)), 40, 120), Qt::blue); }, 3000));
  shot = drawnAt(QSize(160, 90));
  EXPECT_TRUE(near(at(shot, 40, 120), Qt::blue));
  EXPECT_TRUE(near(at(shot, 280, 120), Qt::red));

  // A new frame of the same size (the same texture, written again) shows too; a wide stride
  // neither shears the rows nor shows their padding.
  view->setMirrored(false);
  deliver(padded(halves(QSize(160, 90)).mirrored(true, false), 7));
  EXPECT_TRUE(waitUntil([&] { return near(at(drawnAt(QSize(160, 90)), 40, 120), Qt::blue); }, 3000));
  shot = drawnAt(QSize(160, 90));
  for (const int y : {40, 120, 200}) {
    EXPECT_TRUE(near(at(shot, 40, y), Qt::blue)) << y;
    EXPECT_TRUE(near(at(shot, 150, y), Qt::blue)) << y;
    EXPECT_TRUE(near(at(shot, 170, y), Qt::red)) << y;
    EXPECT_TRUE(near(at(shot, 310, y), Qt::red)) << y;
  }
  view->setMirrored(true);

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

// A hidden view (a page not shown, a room under the full-screen picture) has the window drawn for
// none of its new frames; shown again, it draws the latest.
TEST_F(VideoViewTest, AHiddenViewAsksForNoFramesAndShowsTheLatestOnceShown) {
  deliver(halves(QSize(160, 90)));
  drawnAt(QSize(160, 90));
  view->setVisible(false);
  ravok::test::sleepUntil([] { return false; }, 200);  // the hiding's own frame
  QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
  for (int i = 0; i < 5; ++i) {
    deliver(halves(QSize(90, 160)));
    ravok::test::sleepUntil([] { return false; }, 60);
  }
  EXPECT_EQ(drawn.count(), 0) << "each hidden frame drew the window again";
  view->setVisible(true);
  const QImage shot = drawnAt(QSize(90, 160));
  EXPECT_TRUE(near(at(shot, 20, 120), Qt::black));
  EXPECT_TRUE(near(at(shot, 120, 120), Qt::red));
}

// A playing picture has the window drawn once per new frame: none while frames stand still, and
// not more often than they come.
TEST_F(VideoViewTest, TheWindowIsDrawnAtThePicturesRateAndNoFaster) {
  deliver(halves(QSize(160, 90)));
  drawnAt(QSize(160, 90));
  ravok::test::sleepUntil([] { return false; }, 300);
  QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
  ravok::test::sleepUntil([] { return false; }, 500);
  EXPECT_EQ(drawn.count(), 0) << "a still picture drew the window again";
  // Ten frames a second for two seconds.
  constexpr int kFrames = 20;
  for (int i = 0; i < kFrames; ++i) {
    deliver(i % 2 ? halves(QSize(160, 90)) : halves(QSize(160, 90)).mirrored(true, false));
    ravok::test::sleepUntil([] { return false; }, 100);
  }
  ravok::test::sleepUntil([] { return false; }, 200);
  EXPECT_LE(drawn.count(), kFrames + 1);
  // A loaded machine may fold two frames into one display frame, rarely more.
  EXPECT_GE(drawn.count(), kFrames / 2);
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

// The item as call screens place it: `VideoView` of Ravok.CallMedia, its track a RemoteVideo that a
// view model hands over.
class VideoViewQmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      const std::lock_guard lock(media->frameMutex);
      media->latestFrame = colourBars(QSize(320, 180));
    }
    ++media->frames;
  }

  static QVariant video(std::shared_ptr<calls::media::RemoteTrack> track) {
    return QVariant::fromValue(RemoteVideo(std::move(track)));
  }

  ravok::test::ViewStage stage;
  std::shared_ptr<ReceivedMedia> media = std::make_shared<ReceivedMedia>();
  std::shared_ptr<GstRemoteTrack> track = std::make_shared<GstRemoteTrack>(
      QStringLiteral("TR_camera"), calls::media::TrackKind::video, calls::media::TrackSource::camera, media);
  ravok::test::QmlHarness harness;
};

TEST_F(VideoViewQmlTest, ATrackBoundInQmlIsDrawnInItsFramesShapeUntilTakenAway) {
  ASSERT_FALSE(media->latestFrame.isNull());
  // Sized by its frame: the item takes the frame's shape at the width it is given.
  QObject* root = harness.loadInline(
      "import QtQuick\nimport Ravok.CallMedia\nItem {\n"
      "  required property var video\n"
      "  property bool mirror: false\n"
      "  VideoView { objectName: 'picture'; track: parent.video; mirrored: parent.mirror\n"
      "    width: 320; height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0 } }\n",
      {{"video", video(track)}}, QSize(320, 240));
  ASSERT_NE(root, nullptr);
  auto* view = harness.find<VideoView>("picture");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->track(), RemoteVideo(track));
  ASSERT_TRUE(waitUntil([&] { return view->frameSize() == QSize(320, 180); }, 3000));
  EXPECT_EQ(view->implicitWidth(), 320);
  EXPECT_EQ(view->implicitHeight(), 180);
  EXPECT_EQ(view->height(), 180);

  // The bars: grey on the left, blue on the right (of the upper two thirds); mirrored, the other way.
  const auto shot = [&] { return harness.window()->grabWindow().convertToFormat(QImage::Format_RGB32); };
  const auto barsAt = [&](int x) { return shot().scaled(320, 240).pixelColor(x, 60); };
  EXPECT_TRUE(waitUntil([&] { return barsAt(20).blue() > 150 && barsAt(20).red() > 150; }, 3000));
  EXPECT_LT(barsAt(300).red(), 60);
  EXPECT_GT(barsAt(300).blue(), 150);
  root->setProperty("mirror", true);
  EXPECT_TRUE(waitUntil([&] { return barsAt(20).red() < 60 && barsAt(20).blue() > 150; }, 3000));

  // Another engine's track, or none, draws nothing: the ground is black.
  root->setProperty("video", QVariant::fromValue(RemoteVideo()));
  EXPECT_EQ(view->track(), RemoteVideo());
  EXPECT_TRUE(waitUntil([&] { return barsAt(160).lightness() < 20; }, 3000));
}

TEST_F(VideoViewQmlTest, Shots) {
  // A camera's bars in a box of another shape (bands above and below), and the same mirrored
  // beside a picture that sized itself.
  ASSERT_NE(harness.loadInline("import QtQuick\nimport Ravok.Design\nimport Ravok.CallMedia\nRectangle {\n"
                               "  required property var video\n"
                               "  color: AppTheme.colors.canvas\n"
                               "  Row { x: 20; y: 20; spacing: 20\n"
                               "    VideoView { width: 240; height: 180; track: video }\n"
                               "    VideoView { width: 240; height: 180; track: video; mirrored: true }\n"
                               "    VideoView { objectName: 'sized'; width: 160\n"
                               "      height: width * implicitHeight / Math.max(1, implicitWidth)\n"
                               "      track: video } } }\n",
                               {{"video", video(track)}}, QSize(720, 220)),
            nullptr);
  const auto* sized = harness.find<VideoView>("sized");
  ASSERT_NE(sized, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sized->height() == 90; }, 3000));
  stage.shoot(harness, "video-view");
}

// The settings' "Test video": the pattern camera's track, published nowhere, is captured for its
// picture only while a view draws it, and not once it is stopped; a second view shares the capture.
TEST(LocalPreviewTest, AWatchedUnsentCameraDrawsItsFramesAndAnUnwatchedOneCapturesNothing) {
  auto track = std::make_shared<GstLocalTrack>(QStringLiteral("camera"), calls::media::TrackKind::video,
                                               calls::media::TrackSource::camera, calls::media::VideoCaptureOptions{});
  const std::shared_ptr<ReceivedMedia>& picture = track->preview();
  EXPECT_FALSE(track->capturesPreview());
  const auto bright = [&] {
    QImage frame;
    {
      const std::lock_guard lock(picture->frameMutex);
      frame = picture->latestFrame;
    }
    if (frame.size() != QSize(640, 360)) return false;
    // The pattern is a white ball moving on black: some of the frame is light.
    for (int y = 0; y < frame.height(); y += 4) {
      for (int x = 0; x < frame.width(); x += 4) {
        if (frame.pixelColor(x, y).lightness() > 200) return true;
      }
    }
    return false;
  };

  QQuickWindow window;
  window.resize(320, 180);
  {
    VideoView view(window.contentItem());
    VideoView second(window.contentItem());
    view.setSize(QSizeF(320, 180));
    window.show();
    view.setTrackRef(QVariant::fromValue(calls::media::VideoTrackRef{track}));
    EXPECT_TRUE(track->capturesPreview());
    EXPECT_TRUE(waitUntil(bright, 15000)) << "frames " << picture->frames.load();
    EXPECT_TRUE(waitUntil([&] { return view.frameSize() == QSize(640, 360); }, 5000));

    second.setTrackRef(QVariant::fromValue(calls::media::VideoTrackRef{track}));
    view.setTrackRef(QVariant());
    EXPECT_TRUE(track->capturesPreview());

    await(track->stop());
    EXPECT_FALSE(track->capturesPreview());
    await(track->restart(calls::media::VideoCaptureOptions{}));
    EXPECT_TRUE(track->capturesPreview());
    const quint64 seen = picture->frames.load();
    EXPECT_TRUE(waitUntil([&] { return picture->frames.load() > seen; }, 15000));
  }
  // No view left: the capture is gone, and no frame is drawn for nobody.
  EXPECT_EQ(picture->watchers.load(), 0);
  EXPECT_FALSE(track->capturesPreview());
}

}  // namespace
}  // namespace ravok::callmedia::test
