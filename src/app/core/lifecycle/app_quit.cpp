/*
 * Runs the tear-down steps one after another under a time limit and then the end action, and
 * offers two waits that end a voice session or a call. quit() shares one run among its callers.
 * Both waits go through askAndWait, which subscribes, sends the request and suspends until the
 * holder reports an end state; EndWait links the listener to the suspended coroutine.
 */
#include "core/lifecycle/app_quit.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/base/time_limit.h"
#include "core/lifecycle/lifecycle_log.h"

namespace ravok::lifecycle {

namespace {

QCoro::Task<void> startAction(const AppQuit::Action& action) {
  // An action that throws before it has a task fails its step like one that fails later.
  QCoro::Task<void> task = action();
  co_await std::move(task);
}

// Gives quit(), which is not a coroutine itself, a finished task to return.
QCoro::Task<void> alreadyDone() { co_return; }

// Resumes the waiting coroutine at the first reported value that `ended` accepts.
template <typename Value>
struct EndWait {
  bool ended = false;
  // Stays null until the coroutine suspends. An end reported during the request therefore only
  // sets ended, and await_ready then skips the suspension.
  std::coroutine_handle<> waiter;
  Subscription subscription;

  void reach() {
    if (ended) return;
    // Set before the handle is resumed, so a further report cannot resume the coroutine a second
    // time.
    ended = true;
    subscription.cancel();
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

template <typename Value>
struct EndAwaiter {
  std::shared_ptr<EndWait<Value>> wait;
  bool await_ready() const noexcept { return wait->ended; }
  void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
  void await_resume() const noexcept {}
};

template <typename Value, typename Subscribe, typename Ended, typename Ask>
QCoro::Task<void> askAndWait(Subscribe subscribe, Ended ended, Ask ask) {
  auto wait = std::make_shared<EndWait<Value>>();
  // The listener is held by the subscription inside EndWait, so a strong pointer in it would form
  // a cycle. While it runs, the locked pointer keeps EndWait alive even if the resumed coroutine
  // drops its own.
  std::weak_ptr<EndWait<Value>> weak = wait;
  wait->subscription = subscribe([weak, ended](Value value) {
    if (auto w = weak.lock(); w && ended(value)) w->reach();
  });
  ask();
  EndAwaiter<Value> awaiter{wait};
  co_await std::move(awaiter);
}

}  // namespace

AppQuit::AppQuit(std::vector<Step> steps, Action end, Clock& clock, Millis limit)
    : steps_(std::move(steps)), end_(std::move(end)), clock_(clock), limit_(limit) {}

AppQuit::~AppQuit() = default;

QCoro::Task<void> AppQuit::quit() {
  // After the first run has ended, later calls find it done at once: it is never started again.
  if (started_ && !run_.inFlight()) return alreadyDone();
  started_ = true;
  return run_.run([this] { return runSteps(steps_, end_, clock_, limit_); });
}

// The steps and the end action are taken by value, so the run owns them across its waits; the
// clock is a reference and must outlive the run.
QCoro::Task<void> AppQuit::runSteps(std::vector<Step> steps, Action end, Clock& clock, Millis limit) {
  for (const Step& step : steps) {
    // A null string marks success. With the default limit, an overrunning step gets "time-out
    // after 5000 ms".
    QString error;
    try {
      const std::optional<bool> finished = co_await within(clock, limit, startAction(step.action));
      if (!finished) error = QStringLiteral("time-out after %1 ms").arg(limit.count());
    } catch (...) {
      error = describeException(std::current_exception());
    }
    if (!error.isNull()) log::debug(logCategory(), QStringLiteral("quit: could not %1: %2").arg(step.label, error));
  }
  try {
    // The end action has no time limit. If it throws, the error is logged and quit() still
    // completes.
    if (end) co_await startAction(end);
  } catch (...) {
    log::debug(logCategory(),
               QStringLiteral("quit: could not end the process: %1").arg(describeException(std::current_exception())));
  }
}

QCoro::Task<void> leaveVoiceRoom(VoiceRoomHolder& holder) {
  const VoiceStatus status = holder.voiceStatus();
  // A lost connection still counts as being in the room, so it is left too; for out and closed no
  // request is sent.
  if (status != VoiceStatus::connecting && status != VoiceStatus::inChannel && status != VoiceStatus::lost) co_return;
  // The lambdas hold the holder by reference, so it must live until the wait is over.
  auto subscribe = [&holder](std::function<void(VoiceStatus)> listener) {
    return holder.onVoiceStatus(std::move(listener));
  };
  auto ended = [](VoiceStatus s) { return s == VoiceStatus::out || s == VoiceStatus::closed; };
  auto ask = [&holder] { holder.requestLeave(); };
  co_await askAndWait<VoiceStatus>(std::move(subscribe), std::move(ended), std::move(ask));
}

QCoro::Task<void> hangUpCall(CallHolder& holder) {
  const CallSessionState state = holder.callState();
  // Ringing calls, outgoing or incoming, are hung up as well as connecting and active ones.
  if (state == CallSessionState::idle || state == CallSessionState::ended) co_return;
  auto subscribe = [&holder](std::function<void(CallSessionState)> listener) {
    return holder.onCallState(std::move(listener));
  };
  auto ended = [](CallSessionState s) { return s == CallSessionState::idle || s == CallSessionState::ended; };
  auto ask = [&holder] { holder.requestHangUp(); };
  co_await askAndWait<CallSessionState>(std::move(subscribe), std::move(ended), std::move(ask));
}

}  // namespace ravok::lifecycle
