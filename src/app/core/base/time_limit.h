#pragma once
// Waiting for a task at most so long on a clock. The task is not cancelled when the time runs out:
// it goes on in the background and its late outcome (value or failure) is dropped.
//
// Main thread only (the clock's timers and the task's resumption happen on its event loop).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace ravok {

namespace detail {

template <typename T>
struct Race {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  bool settled = false;
  std::optional<Stored> value;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  TimerHandle timer;

  void settle() {
    if (settled) return;
    settled = true;
    timer.cancel();
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

template <typename T>
QCoro::Task<void> runRace(std::shared_ptr<Race<T>> race, QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!race->settled) race->value.emplace(true);
    } else {
      auto value = co_await std::move(task);
      if (!race->settled) race->value.emplace(std::move(value));
    }
  } catch (...) {
    if (!race->settled) race->error = std::current_exception();
  }
  race->settle();
}

template <typename T>
struct RaceAwaiter {
  std::shared_ptr<Race<T>> race;
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace detail

// The task's value, or nullopt when `limit` passed first; the task's failure is rethrown. For a
// task without a value the answer is true when it finished in time.
template <typename T>
auto within(Clock& clock, Millis limit, QCoro::Task<T> task)
    -> QCoro::Task<std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>> {
  auto race = std::make_shared<detail::Race<T>>();
  detail::runRace<T>(race, std::move(task));  // eager: runs until the task first waits
  if (!race->settled) {
    race->timer = clock.singleShot(limit, [weak = std::weak_ptr<detail::Race<T>>(race)] {
      if (auto r = weak.lock()) r->settle();
    });
    detail::RaceAwaiter<T> awaiter{race};
    co_await std::move(awaiter);
  }
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(race->value);
}

}  // namespace ravok
