// video_view_bench: what one playing picture costs this process to draw, beside the same window
// drawing as many frames with no picture, and beside the frames arriving unseen. Run by hand on an
// X display (xvfb-run with QT_QPA_PLATFORM=xcb); not a test.
//
//   video_view_bench MODE WINDOW_W WINDOW_H FRAME_W FRAME_H FPS SECONDS
//     picture  a VideoView filling the window draws each frame (contained, on black)
//     blank    the window is drawn once per frame with nothing but a ground whose shade moves
//     hidden   the VideoView is hidden: frames arrive and nothing is drawn
//
// In every mode a thread of its own hands frames over as the receiving chain does (a copy of the
// decoded picture per frame under the slot's lock), so the modes differ by the drawing alone.
// Prints the process's CPU in cores (one core = 1.0) and the frames the window drew per second.

#include <time.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/video_view.h"

namespace {

qint64 cpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A frame with a moving band, so that no two in a row are alike.
QImage frameAt(QSize size, int index) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(40, 60, 90));
  QPainter painter(&image);
  const int band = std::max(1, size.width() / 8);
  painter.fillRect((index * 7) % std::max(1, size.width() - band), 0, band, size.height(), QColor(230, 200, 40));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 8) {
    std::fprintf(stderr,
                 "usage: video_view_bench picture|blank|hidden WINDOW_W WINDOW_H FRAME_W FRAME_H FPS SECONDS\n");
    return 2;
  }
  const QString mode = args[1];
  const QSize windowSize(args[2].toInt(), args[3].toInt());
  const QSize frameSize(args[4].toInt(), args[5].toInt());
  const int fps = std::max(1, args[6].toInt());
  const int seconds = std::max(1, args[7].toInt());

  QQuickWindow window;
  window.resize(windowSize);
  window.setColor(Qt::black);
  auto media = std::make_shared<ravok::callmedia::ReceivedMedia>();
  auto* view = new ravok::callmedia::VideoView(window.contentItem());
  view->setSize(windowSize);
  view->setVisible(mode == QLatin1String("picture"));
  view->setSource(media);
  window.show();

  // Two prepared pictures stand for the decoder's output; the copy is the chain's own.
  const QImage decoded[2] = {frameAt(frameSize, 0), frameAt(frameSize, 1)};
  std::atomic<bool> running{true};
  std::atomic<int> made{0};
  std::thread source([&] {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; running; ++i) {
      next += std::chrono::microseconds(1'000'000 / fps);
      std::this_thread::sleep_until(next);
      const QImage copy = decoded[i % 2].copy();
      {
        const std::lock_guard lock(media->frameMutex);
        media->latestFrame = copy;
      }
      ++media->frames;
      ++made;
    }
  });
  // The blank mode draws the window as often as frames come, with nothing but its ground.
  QTimer blank;
  quint64 seen = 0;
  int shade = 0;
  if (mode == QLatin1String("blank")) {
    QObject::connect(&blank, &QTimer::timeout, [&] {
      if (media->frames.load() == seen) return;
      seen = media->frames.load();
      window.setColor(QColor(0, 0, (++shade) % 32));
    });
    blank.start(16);
  }

  // Settled first: the window shown and the first frames drawn.
  const auto runFor = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  runFor(2000);

  int drawn = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++drawn; });
  const int madeBefore = made.load();
  QElapsedTimer wall;
  const qint64 before = cpuNs();
  wall.start();
  runFor(seconds * 1000);
  const double cores = double(cpuNs() - before) / double(wall.nsecsElapsed());
  const double secondsTaken = double(wall.nsecsElapsed()) / 1e9;
  running = false;
  source.join();
  std::printf("%s window %dx%d frame %dx%d at %d fps: %.3f cores, %.1f frames drawn and %.1f made a second\n",
              qPrintable(mode), windowSize.width(), windowSize.height(), frameSize.width(), frameSize.height(), fps,
              cores, drawn / secondsTaken, (made.load() - madeBefore) / secondsTaken);
  return 0;
}
