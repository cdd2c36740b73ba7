#pragma once
// Joining a run already in flight: callers that ask for the same work while it runs share its one
// outcome (the value, or the error rethrown to each) instead of starting it again. The run belongs
// to the flight, not to the caller that started it, so it ends even when that caller has gone.
// When it ends, the flight forgets it (the next call starts a new run) and then resumes its callers
// directly, in the order in which they joined, before anything else runs.
//
// Main thread only. The flight may go before its run ends: the run and its callers keep what they
// share alive (what the run itself uses is the starter's to keep alive).

#include <QtGlobal>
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
class SharedFlight {
 public:
  SharedFlight() : state_(std::make_shared<State>()) {}
  SharedFlight(const SharedFlight&) = delete;
  SharedFlight& operator=(const SharedFlight&) = delete;

  bool inFlight() const { return state_->current != nullptr; }
  // Runs that have ended so far.
  quint64 finishedRuns() const { return state_->finished; }

  // Joins the run in flight, or starts one. `start` is called at once, only when a run starts, and
  // returns the run's task: call a member coroutine or a free one, since a coroutine lambda would die
  // before its run ends.
  template <typename Start>
  QCoro::Task<T> run(Start start) {
    if (state_->current) return outcomeOf(state_->current);
    return outcomeOf(launch(std::move(start)));
  }

  // Starts a new run even while one is in flight; the older one goes on for the callers that joined it.
  template <typename Start>
  QCoro::Task<T> restart(Start start) {
    return outcomeOf(launch(std::move(start)));
  }

  // Joins the run in flight (there must be one).
  QCoro::Task<T> join() { return outcomeOf(state_->current); }

 private:
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct Run {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> joiners;
  };

  struct State {
    std::shared_ptr<Run> current;
    quint64 finished = 0;
  };

  struct Ended {
    std::shared_ptr<Run> run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> joiner) { run->joiners.push_back(joiner); }
    void await_resume() const noexcept {}
  };

  // The new run, which may have ended already.
  template <typename Start>
  std::shared_ptr<Run> launch(Start start) {
    auto run = std::make_shared<Run>();
    // In flight before it starts, so that a call made from inside the start joins it.
    state_->current = run;
    try {
      fly(state_, run, start());
    } catch (...) {
      // The start failed before it gave a task.
      run->error = std::current_exception();
      land(*state_, run);
    }
    return run;
  }

  static void land(State& state, const std::shared_ptr<Run>& run) {
    run->done = true;
    if (state.current == run) state.current.reset();
    ++state.finished;
    for (const std::coroutine_handle<> joiner : std::exchange(run->joiners, {})) joiner.resume();
  }

  // Eager and unowned: it runs to the end by itself, catching everything it reports.
  static QCoro::Task<void> fly(std::shared_ptr<State> state, std::shared_ptr<Run> run, QCoro::Task<T> work) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        run->value.emplace(true);
      } else {
        run->value.emplace(co_await std::move(work));
      }
    } catch (...) {
      run->error = std::current_exception();
    }
    land(*state, run);
  }

  static QCoro::Task<T> outcomeOf(std::shared_ptr<Run> run) {
    Ended ended{run};
    co_await std::move(ended);
    if (run->error) std::rethrow_exception(run->error);
    if constexpr (!std::is_void_v<T>) co_return T(*run->value);
  }

  std::shared_ptr<State> state_;
};

}  // namespace ravok
