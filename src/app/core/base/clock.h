#pragma once
// Time for everything that waits: services and state holders take a Clock so that tests can run
// a 30-second retry or a daily timer in virtual time.

#include <QtGlobal>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/cancellation.h"

namespace ravok {

using Millis = std::chrono::milliseconds;

// One scheduled timer of a clock. Implementations stop firing once cancelled.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};

// Owns a timer: cancelling or destroying the handle stops it. Move-only.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::unique_ptr<ClockTimer> timer) : timer_(std::move(timer)) {}
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      timer_ = std::move(other.timer_);
    }
    return *this;
  }
  ~TimerHandle() { cancel(); }

  void cancel() {
    if (timer_) timer_->cancel();
    timer_.reset();
  }
  bool isActive() const { return timer_ && timer_->isActive(); }

 private:
  std::unique_ptr<ClockTimer> timer_;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time in milliseconds since the epoch.
  virtual qint64 nowMs() const = 0;

  // Runs `callback` once, `delay` from now (a negative delay counts as zero). The callback may
  // destroy the handle that owns the timer.
  virtual TimerHandle singleShot(Millis delay, std::function<void()> callback) = 0;

  // Runs `callback` every `interval` (at least 1 ms) until the handle is cancelled.
  virtual TimerHandle periodic(Millis interval, std::function<void()> callback) = 0;

  // Resumes the awaiting coroutine `duration` from now. Even a zero delay yields once, so a loop
  // around it never starves the event loop.
  QCoro::Task<void> delay(Millis duration);

  // As delay(), but wakes early when `token` is cancelled; true when the full delay elapsed.
  QCoro::Task<bool> delay(Millis duration, CancellationToken token);

  // The production clock over Qt timers, for the main thread's event loop.
  static Clock& system();
};

}  // namespace ravok
