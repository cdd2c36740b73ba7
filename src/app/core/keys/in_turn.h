#pragma once
// Runs asynchronous operations one at a time in the order of their calls: each waits until the one
// before it has finished, successfully or not, so a failure never blocks the ones queued after it.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

namespace ravok::crypto {

class InTurn {
 public:
  // Held while it is the caller's turn; the next caller starts when it is destroyed.
  class Turn {
   public:
    explicit Turn(InTurn* owner) : owner_(owner) {}
    Turn(Turn&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (owner_) owner_->release();
    }

   private:
    InTurn* owner_;
  };

  class Awaiter {
   public:
    explicit Awaiter(InTurn& owner) : owner_(owner) {}
    bool await_ready() {
      if (owner_.busy_) return false;
      owner_.busy_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { owner_.waiting_.push_back(waiter); }
    Turn await_resume() { return Turn(&owner_); }

   private:
    InTurn& owner_;
  };

  InTurn() = default;
  InTurn(const InTurn&) = delete;
  InTurn& operator=(const InTurn&) = delete;

  // Use as: `auto wait = inTurn.wait(); auto turn = co_await std::move(wait);`
  Awaiter wait() { return Awaiter(*this); }

 private:
  void release() {
    if (waiting_.empty()) {
      busy_ = false;
      return;
    }
    // The turn passes on directly; the next operation resumes from the event loop, not from
    // inside the finishing one.
    const std::coroutine_handle<> next = waiting_.front();
    waiting_.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
  }

  bool busy_ = false;
  std::deque<std::coroutine_handle<>> waiting_;
};

}  // namespace ravok::crypto
