#pragma once
// Virtual time for tests. Nothing fires until the test advances the clock; then timers fire in
// order of due time, and timers due at the same moment in order of creation. Code awaiting a
// delay resumes inside advance(), so a test can step through a 30-second retry or a daily timer
// in microseconds of real time.

#include <QtGlobal>
#include <memory>
#include <vector>

#include "core/base/clock.h"

namespace ravok::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 startMs = 1'700'000'000'000);
  ~FakeClock() override;

  qint64 nowMs() const override { return now_; }
  TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
  TimerHandle periodic(Millis interval, std::function<void()> callback) override;

  // Moves time forward by `step`, firing every timer that falls due on the way (including timers
  // that fired callbacks create), each with the clock set to its due time.
  void advance(Millis step);
  // Fires what is due now (timers of zero delay) without moving time.
  void flush() { advance(Millis(0)); }
  // Moves time so that the next timer falls due and fires it; false when none is pending.
  bool fireNext();
  // Sets the wall time without firing anything (a clock jump).
  void setNow(qint64 ms) { now_ = ms; }

  int pendingTimers() const;
  // Due time of the next pending timer, or -1.
  qint64 nextDueMs() const;

  struct Entry;

 private:
  std::shared_ptr<Entry> nextDue(qint64 limit) const;
  TimerHandle schedule(Millis delay, Millis interval, bool repeating, std::function<void()> callback);

  qint64 now_;
  quint64 sequence_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace ravok::test
