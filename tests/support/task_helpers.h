#pragma once
// Waiting for tasks in tests.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::test {

// Runs the event loop until `task` ends (at most `timeoutMs`) and returns its result; rethrows its
// failure. For code driven by real sockets and timers.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result = true;
      } else {
        result.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = runner();
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done && elapsed.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (!done) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Processes events until `predicate` holds or `timeoutMs` passes; returns the predicate's value.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 10000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!predicate() && elapsed.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return predicate();
}

// The result of a task that already ended (under a fake clock, after advancing). Fails the test
// when it has not.
template <typename T>
T resultOf(QCoro::Task<T>& task) {
  if (!task.isReady()) throw std::runtime_error("task has not finished");
  return QCoro::waitFor(task);
}

}  // namespace ravok::test
