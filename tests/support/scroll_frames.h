#pragma once
// The scroll benchmarks' loop: moves a ListView up (towards its first row when laid out from the
// bottom) at a steady speed, one step per swapped frame, until it stands at its top or a time limit
// passes, and reports the frame times with the scene graph's backend. Main thread; runs the
// application's event loop until it ends.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace ravok::test {

struct ScrollFrames {
  std::vector<double> frameMs;
  // The part of each frame spent on the main thread moving the list (building and binding the
  // rows that come into view), apart from what the scene graph takes to draw.
  std::vector<double> stepMs;
  bool reachedTop = false;
  const char* backend = "unknown";

  static double percentile(const std::vector<double>& series, double p) {
    std::vector<double> sorted = series;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p * (sorted.size() - 1) + 0.5))];
  }
  double percentile(double p) const { return percentile(frameMs, p); }
  // "frame ms: p50 ..  p95 ..  p99 ..  max .." and the same of the list's moves on stdout.
  void print() const {
    std::printf("frame ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f  (target p99 < 16)\n", percentile(0.5),
                percentile(0.95), percentile(0.99), *std::max_element(frameMs.begin(), frameMs.end()));
    std::printf("of which moving the list: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", percentile(stepMs, 0.5),
                percentile(stepMs, 0.95), percentile(stepMs, 0.99), *std::max_element(stepMs.begin(), stepMs.end()));
  }
};

// `growing`, when given, tells whether more rows may still come in at the top (an older page asked
// for or left to ask): the list standing at its top then is waiting, not done.
inline ScrollFrames scrollToTop(QQuickWindow* window, QQuickItem* list, double pixelsPerSecond, qint64 limitNs,
                                std::function<bool()> growing = {}) {
  ScrollFrames result;
  QElapsedTimer clock;
  qint64 last = -1;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) result.frameMs.push_back((now - last) / 1e6);
    const double seconds = last >= 0 ? (now - last) / 1e9 : 0;
    last = now;
    result.reachedTop =
        result.frameMs.size() > 10 && list->property("atYBeginning").toBool() && !(growing && growing());
    if (result.reachedTop || now > limitNs) {
      QCoreApplication::quit();
      return;
    }
    const qreal top = list->property("originY").toReal() - list->property("topMargin").toReal();
    list->setProperty("contentY", std::max(list->property("contentY").toReal() - pixelsPerSecond * seconds, top));
    result.stepMs.push_back((clock.nsecsElapsed() - now) / 1e6);
    window->update();
  });
  clock.start();
  window->update();
  QCoreApplication::exec();
  const auto* renderer = window->rendererInterface();
  switch (renderer ? renderer->graphicsApi() : QSGRendererInterface::Unknown) {
    case QSGRendererInterface::Software:
      result.backend = "software";
      break;
    case QSGRendererInterface::OpenGL:
      result.backend = "OpenGL";
      break;
    case QSGRendererInterface::Vulkan:
      result.backend = "Vulkan";
      break;
    default:
      break;
  }
  return result;
}

}  // namespace ravok::test
