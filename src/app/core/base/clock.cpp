/*
 * Runs callbacks later through Qt timers and builds the coroutine delays on top of them. Each
 * scheduled callback gets its own QTimer, owned by the TimerHandle that is handed back, so
 * dropping that handle stops the timer. A delay starts such a timer when the coroutine suspends,
 * and the timer's callback resumes it. The cancellable delay also listens on a token: whichever
 * comes first shuts off the other, so the coroutine resumes once.
 */
#include "core/base/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace ravok {
namespace {

class QtClockTimer final : public ClockTimer {
 public:
  QtClockTimer(Millis interval, bool repeating, std::function<void()> callback)
      : timer_(new QTimer), callback_(std::move(callback)) {
    timer_->setSingleShot(!repeating);
    // Qt lets a coarse timer miss by up to 5%, which is 100 ms at two seconds; shorter waits ask
    // for millisecond accuracy.
    timer_->setTimerType(interval < Millis(2000) ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      // The callback may destroy this object; keep what we need on the stack.
      auto callback = callback_;
      callback();
    });
    // QTimer takes an int, so a longer interval is held at 2147483647 ms, about 24.8 days, instead
    // of wrapping.
    timer_->start(static_cast<int>(std::min<qint64>(interval.count(), std::numeric_limits<int>::max())));
  }
  ~QtClockTimer() override { cancel(); }

  void cancel() override {
    if (!timer_) return;
    timer_->stop();
    timer_->disconnect();
    // Deferred: cancel() may run inside the timer's own timeout signal.
    timer_->deleteLater();
    timer_ = nullptr;
  }
  bool isActive() const override { return timer_ && timer_->isActive(); }

 private:
  QTimer* timer_;
  std::function<void()> callback_;
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  TimerHandle singleShot(Millis delay, std::function<void()> callback) override {
    return TimerHandle(std::make_unique<QtClockTimer>(std::max(delay, Millis(0)), false, std::move(callback)));
  }
  TimerHandle periodic(Millis interval, std::function<void()> callback) override {
    return TimerHandle(std::make_unique<QtClockTimer>(std::max(interval, Millis(1)), true, std::move(callback)));
  }
};

struct DelayAwaiter {
  Clock& clock;
  Millis duration;
  TimerHandle timer;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    timer = clock.singleShot(duration, [h] { h.resume(); });
  }
  void await_resume() noexcept {}
};

struct CancellableDelayAwaiter {
  Clock& clock;
  Millis duration;
  CancellationToken token;
  TimerHandle timer;
  CancellationRegistration registration;
  bool elapsed = false;

  bool await_ready() const noexcept { return token.isCancelled(); }
  void await_suspend(std::coroutine_handle<> h) {
    timer = clock.singleShot(duration, [this, h] {
      elapsed = true;
      // Comes before the resume, which may run the coroutine on and destroy this awaiter; nothing
      // may touch `this` afterwards.
      registration.reset();
      h.resume();
    });
    // Leaves `elapsed` false, which is how the awaiting side learns of the cancellation.
    registration = token.onCancel([this, h] {
      timer.cancel();
      h.resume();
    });
  }
  bool await_resume() noexcept { return elapsed; }
};

}  // namespace

// The awaiters are named locals moved into co_await: g++ 12 destroys a temporary awaiter with a
// non-trivial destructor twice.
QCoro::Task<void> Clock::delay(Millis duration) {
  DelayAwaiter awaiter{*this, duration, {}};
  co_await std::move(awaiter);
}

QCoro::Task<bool> Clock::delay(Millis duration, CancellationToken token) {
  CancellableDelayAwaiter awaiter{*this, duration, std::move(token), {}, {}};
  const bool elapsed = co_await std::move(awaiter);
  co_return elapsed;
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace ravok
