#pragma once
// Times the named steps of one session operation ("sign-in", "session restore", "sign-out",
// "account deletion") and writes one summary line for it, "<name>: <total> ms (<label> <n> ms, ...)",
// with "<label> unfinished" for a step still running. A step that runs past 10 seconds logs
// "<name>: <label> still running after 10 s" once, while it is still awaited. Steps of a nested
// operation run with the same clock land in the same list, in the order in which they began.
//
// Main thread only (the warning timer runs on the clock's event loop). A failing step is recorded
// with its duration and its error passes on unchanged. The clock must outlive the steps it times.

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace ravok::session {

// Where step clocks take their time and write their lines.
struct StepTiming {
  Clock* clock = nullptr;                         // the warning's timer; none: the system clock
  std::function<qint64()> elapsedMicros;          // a steady reading in microseconds; none: a stopwatch
  std::function<void(const QString& line)> sink;  // none: the session room's debug log
};

class StepClock {
 public:
  static constexpr Millis kWarnAfter{10000};

  explicit StepClock(QString name, StepTiming timing = {});
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

  const QString& name() const { return name_; }

  // Runs `step` as the step `label`: its duration is recorded when it ends, either way.
  template <typename T>
  QCoro::Task<T> time(QString label, QCoro::Task<T> step) {
    const std::size_t index = begin(std::move(label));
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(step);
        end(index);
      } else {
        T value = co_await std::move(step);
        end(index);
        co_return value;
      }
    } catch (...) {
      end(index);
      throw;
    }
  }

  // The summary line as done() writes it.
  QString summary() const;
  // Writes the summary line.
  void done() const;

 private:
  struct Step {
    QString label;
    qint64 startedMicros = 0;
    std::optional<qint64> micros;
    TimerHandle warning;
  };

  qint64 nowMicros() const;
  std::size_t begin(QString label);
  void end(std::size_t index);
  void write(const QString& line) const;

  QString name_;
  StepTiming setting_;
  QElapsedTimer stopwatch_;
  qint64 originMicros_ = 0;
  std::deque<Step> steps_;
};

}  // namespace ravok::session
