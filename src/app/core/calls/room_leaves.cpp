/*
 * Counts the leaves in progress and lets a join wait, for a limited time, until the count is zero.
 * Each leave added is driven by run, which swallows its failure and lowers the count; the last one
 * to end completes the idle completer that settle waits on. That wait goes through finishesWithin,
 * which races the completer against a timer.
 */
#include "core/calls/room_leaves.h"

#include <optional>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/calls/calls_log.h"

namespace ravok::calls {

struct RoomLeaves::State {
  int running = 0;
  // Completes when the last running leave ends; made when somebody waits for it.
  std::optional<Completer<void>> idle;
};

namespace {

QCoro::Task<void> relay(Completer<void> done, Completer<bool> race) {
  co_await done.wait();
  race.complete(true);
}

}  // namespace

QCoro::Task<void> RoomLeaves::run(std::shared_ptr<State> state, QCoro::Task<void> leave, Completer<void> done) {
  try {
    co_await std::move(leave);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("room leave"), describeException(std::current_exception()));
  }
  done.complete();
  // The completer is taken out of the state before it completes, so a later settle makes a fresh
  // one instead of finding one already completed.
  if (--state->running == 0 && state->idle) std::exchange(state->idle, std::nullopt)->complete();
}

RoomLeaves::RoomLeaves(Clock& clock) : clock_(clock), state_(std::make_shared<State>()) {}

RoomLeaves& RoomLeaves::shared() {
  static RoomLeaves leaves;
  return leaves;
}

Completer<void> RoomLeaves::add(QCoro::Task<void> leave) {
  Completer<void> done;
  // Counted before run starts, because a QCoro task runs at once and a leave that ends without
  // suspending lowers the count inside the call.
  ++state_->running;
  run(state_, std::move(leave), done);
  return done;
}

int RoomLeaves::running() const { return state_->running; }

QCoro::Task<void> RoomLeaves::settle() {
  if (state_->running == 0) co_return;
  if (!state_->idle) state_->idle.emplace();
  const bool settled = co_await finishesWithin(clock_, settleLimit, *state_->idle);
  if (!settled)
    log::debug(logCategory(), QStringLiteral("a room leave was still running after 20000 ms; joining anyway"));
}

QCoro::Task<bool> finishesWithin(Clock& clock, Millis limit, Completer<void> done) {
  if (done.isCompleted()) co_return true;
  Completer<bool> race;
  const TimerHandle timer = clock.singleShot(limit, [race]() mutable { race.complete(false); });
  // Waits for the leave as long as it takes; the first of the two outcomes stands.
  relay(done, race);
  const bool finished = co_await race.wait();
  co_return finished;
}

}  // namespace ravok::calls
