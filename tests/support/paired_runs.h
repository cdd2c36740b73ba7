#pragma once
// Paired runs for the benchmarks. On a shared machine an absolute time moves several times over from
// hour to hour, so each figure is taken next to an anchor (the least a plain program needs for the
// same work) in turn, anchor then ours, run after run, and read as the median of the per-run ratios.
// Run a benchmark pinned to one core (taskset -c N) unless it measures several workers.
// Main thread only; nothing here is timed itself.

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace ravok::test {

struct PairedFigure {
  double anchor = 0;  // median of the anchor's figures
  double ours = 0;    // median of ours
  double ratio = 0;   // median of ours / anchor, run by run
  double lowest = 0;  // the smallest and largest ratio: their spread says how noisy the machine was
  double highest = 0;
  int runs = 0;
};

inline double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each function measures one run and gives its figure (a time per operation, or a rate: the ratio
// then reads the other way round, which the caller names).
inline PairedFigure pairedRuns(int runs, const std::function<double()>& anchor, const std::function<double()>& ours) {
  std::vector<double> anchors, oursFigures, ratios;
  for (int i = 0; i < runs; ++i) {
    const double a = anchor();
    const double o = ours();
    anchors.push_back(a);
    oursFigures.push_back(o);
    ratios.push_back(a > 0 ? o / a : 0);
  }
  PairedFigure figure;
  figure.anchor = medianOf(anchors);
  figure.ours = medianOf(oursFigures);
  figure.ratio = medianOf(ratios);
  figure.lowest = *std::min_element(ratios.begin(), ratios.end());
  figure.highest = *std::max_element(ratios.begin(), ratios.end());
  figure.runs = runs;
  return figure;
}

// "what: ours X unit, anchor Y unit, ratio R (lowest..highest, N paired runs)"
inline void printFigure(const char* what, const PairedFigure& f, const char* unit) {
  std::printf("%-58s ours %10.3f %s  anchor %10.3f %s  ratio %6.2f (%.2f..%.2f, %d paired runs)\n", what, f.ours, unit,
              f.anchor, unit, f.ratio, f.lowest, f.highest, f.runs);
  std::fflush(stdout);
}

// The machine's load averages, to print beside the figures.
inline QString loadNote() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return QStringLiteral("load unknown");
  return QStringLiteral("load %1 %2 %3").arg(load[0], 0, 'f', 2).arg(load[1], 0, 'f', 2).arg(load[2], 0, 'f', 2);
}

inline void printLoad(const char* when) {
  std::printf("[%s: %s]\n", when, qPrintable(loadNote()));
  std::fflush(stdout);
}

// Seconds of `body`, run once.
template <typename F>
double secondsOf(F&& body) {
  QElapsedTimer timer;
  timer.start();
  body();
  return double(timer.nsecsElapsed()) / 1e9;
}

}  // namespace ravok::test
