#pragma once
// One run of work that several callers share: the first call starts it, later calls while it runs
// wait for the same end (its failure is rethrown to each). When it ends the run is forgotten, so
// the next call starts a new one. The run does not belong to any caller: it goes on when they go.
//
// Main thread only. The work itself must keep what it uses alive.

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace ravok::lifecycle {

class SharedRun {
 public:
  SharedRun() = default;
  SharedRun(const SharedRun&) = delete;
  SharedRun& operator=(const SharedRun&) = delete;

  bool inFlight() const { return bool(current_); }

  // Joins the run in flight, or starts `start()` (a callable returning QCoro::Task<void>).
  template <typename Start>
  QCoro::Task<void> run(Start start) {
    if (current_) return join(current_);
    auto flight = std::make_shared<Flight>();
    current_ = flight;
    drive(flight, slot_, start());  // may end at once, forgetting the flight again
    return join(std::move(flight));
  }

 private:
  struct Flight {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> joiners;
  };
  // Where the owner keeps its flight; a run that ends after its owner has gone finds it empty.
  struct Slot {
    std::shared_ptr<Flight>* current;
  };

  struct Awaiter {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> h) { flight->joiners.push_back(h); }
    void await_resume() const {
      if (flight->error) std::rethrow_exception(flight->error);
    }
  };

  static QCoro::Task<void> drive(std::shared_ptr<Flight> flight, std::shared_ptr<Slot> slot, QCoro::Task<void> work) {
    try {
      co_await std::move(work);
    } catch (...) {
      flight->error = std::current_exception();
    }
    flight->done = true;
    if (slot->current && *slot->current == flight) slot->current->reset();
    for (auto h : std::exchange(flight->joiners, {})) h.resume();
  }

  static QCoro::Task<void> join(std::shared_ptr<Flight> flight) {
    Awaiter awaiter{std::move(flight)};
    co_await std::move(awaiter);
  }

 public:
  ~SharedRun() { slot_->current = nullptr; }

 private:
  std::shared_ptr<Flight> current_;
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>(Slot{&current_});
};

}  // namespace ravok::lifecycle
