#pragma once
// A result made once and awaited by anyone: the side that knows the outcome completes it (a value or
// an error), every waiter gets that outcome, and a wait that starts after the outcome is there ends
// at once. Waiters resume directly inside complete()/fail(), in the order in which they started to
// wait. A second completion is ignored (the first outcome stands).
//
// Main thread only. Copies share one result; waiters keep it alive, so the completing side may go
// first. A result never completed leaves its waiters suspended (a "never" signal).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace ravok {

template <typename T = void>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct State {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void land() {
      done = true;
      for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) waiter.resume();
    }
  };

  struct Ready {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };

 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->done; }

  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U value) {
    if (state_->done) return;
    state_->value.emplace(std::move(value));
    state_->land();
  }
  void complete() requires std::is_void_v<T> {
    if (state_->done) return;
    state_->value.emplace(true);
    state_->land();
  }
  void fail(std::exception_ptr error) {
    if (state_->done) return;
    state_->error = std::move(error);
    state_->land();
  }

  // The outcome: the value, or the error rethrown.
  QCoro::Task<T> wait() const { return outcomeOf(state_); }

 private:
  static QCoro::Task<T> outcomeOf(std::shared_ptr<State> state) {
    Ready ready{state};
    co_await std::move(ready);
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) co_return T(*state->value);
  }

  std::shared_ptr<State> state_;
};

}  // namespace ravok
