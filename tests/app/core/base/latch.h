#pragma once
// A hand-opened wait for coroutine tests: whoever awaits it stays suspended until the test opens it,
// and resumes right inside open(). It may start open and be closed again.

#include <coroutine>
#include <cstddef>
#include <utility>
#include <vector>

namespace ravok::test {

class Latch {
 public:
  explicit Latch(bool opened = false) : opened_(opened) {}

  struct Awaiter {
    Latch& latch;
    bool await_ready() const noexcept { return latch.opened_; }
    void await_suspend(std::coroutine_handle<> waiter) { latch.waiting_.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  Awaiter wait() { return Awaiter{*this}; }
  void open() {
    opened_ = true;
    for (const std::coroutine_handle<> waiter : std::exchange(waiting_, {})) waiter.resume();
  }
  void close() { opened_ = false; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  bool opened_ = false;
  std::vector<std::coroutine_handle<>> waiting_;
};

}  // namespace ravok::test
