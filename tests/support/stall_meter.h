#pragma once
// How long the UI thread went without running its events: the longest gap beyond 1 ms between the
// ticks of a precise 1 ms timer on it, for as long as the meter lives. A benchmark reads it beside
// the same meter over an idle thread for as long (the machine's own share of the stalls).
// Main thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "support/task_helpers.h"

namespace ravok::test {

class StallMeter {
 public:
  StallMeter() {
    ticks_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      const double gap = double(since_.nsecsElapsed()) / 1e6 - 1;
      longest_ = std::max(longest_, gap);
      since_.restart();
    });
    since_.start();
    ticks_.start(1);
  }
  double longestMs() const { return longest_; }

 private:
  QTimer ticks_;
  QElapsedTimer since_;
  double longest_ = 0;
};

// The same meter over an idle UI thread for `seconds`: what the machine's own load costs.
inline double idleStallMs(double seconds) {
  StallMeter meter;
  waitUntil([] { return false; }, int(seconds * 1000));
  return meter.longestMs();
}

}  // namespace ravok::test
