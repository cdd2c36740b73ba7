#pragma once
// Waiting for tasks in tests.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::test {

// Runs the event loop, asleep until an event arrives, until `finished()` holds or `timeoutMs` passes;
// returns `finished()`. (processEvents with a time limit would not sleep: that form drops
// WaitForMoreEvents and spins.) A timer wakes the loop now and then, for a state that another thread
// changes without posting an event.
template <typename Predicate>
bool sleepUntil(Predicate finished, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  QTimer wake;
  wake.start(std::clamp(timeoutMs, 1, 20));
  while (!finished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Then whatever that released, up to 20 ms, before the state is looked at: the work that one
    // event sets off (a socket closing on both ends, say) settles before the next check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return finished();
}

// Runs the event loop until `task` ends (at most `timeoutMs`) and returns its result; rethrows its
// failure. For code driven by real sockets and timers.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
  // The outcome lives on the heap: a task given up on here may still end later, and must then
  // land somewhere that is still there.
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
  };
  const auto outcome = std::make_shared<Outcome>();
  auto runner = [](QCoro::Task<T> awaited, std::shared_ptr<Outcome> into) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(awaited);
        into->result = true;
      } else {
        into->result.emplace(co_await std::move(awaited));
      }
    } catch (...) {
      into->error = std::current_exception();
    }
    into->done = true;
  };
  auto running = runner(std::move(task), outcome);
  sleepUntil([&outcome] { return outcome->done; }, timeoutMs);
  if (!outcome->done) throw std::runtime_error("task did not finish in time");
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->result);
}

// Processes events until `predicate` holds or `timeoutMs` passes; returns the predicate's value.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 10000) {
  return sleepUntil(std::move(predicate), timeoutMs);
}

// The failure of type E that `task` ends with; none (and a test failure) when it ends otherwise.
template <typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task, int timeoutMs = 10000) {
  try {
    await(std::move(task), timeoutMs);
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "failed otherwise: " << e.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "did not fail";
  return std::nullopt;
}

// The result of a task that already ended (under a fake clock, after advancing). Fails the test
// when it has not.
template <typename T>
T resultOf(QCoro::Task<T>& task) {
  if (!task.isReady()) throw std::runtime_error("task has not finished");
  return QCoro::waitFor(task);
}

}  // namespace ravok::test
