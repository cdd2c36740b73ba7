#pragma once
// Waiting your turn: asynchronous operations that must not overlap take turns in the order in which
// they asked for one. Each caller takes its place in line when it calls wait(), holds the turn as a
// Turn once the awaiting completes, and hands it on when the Turn is destroyed, however the caller
// ends (a value, an error, a frame that goes), so a failure never holds up the ones behind it. The
// next holder resumes from the event loop, never inside the one that finishes, so a long line of
// instant operations does not grow the stack.
//
// Main thread only. The gate may go before the turns it handed out: places in line share what they
// need with one another.

#include <coroutine>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace ravok {

namespace detail {
// One place in line: opens when its holder is done; whoever stands behind it waits for that.
struct GatePlace {
  bool open = false;
  std::vector<std::coroutine_handle<>> waiters;
  // Places whose caller left before its turn: they open with this one.
  std::vector<std::shared_ptr<GatePlace>> followers;

  void release();
};
}  // namespace detail

class SerialGate {
 public:
  // The caller's turn; the next caller's starts when it is destroyed. Move-only.
  class Turn {
   public:
    explicit Turn(std::shared_ptr<detail::GatePlace> place) : place_(std::move(place)) {}
    Turn(Turn&&) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (place_) place_->release();
    }

   private:
    std::shared_ptr<detail::GatePlace> place_;
  };

  // A place in line, taken when it is made. Awaiting it gives the Turn.
  class Awaiter {
   public:
    Awaiter(std::shared_ptr<detail::GatePlace> before, std::shared_ptr<detail::GatePlace> mine)
        : before_(std::move(before)), mine_(std::move(mine)) {}
    Awaiter(Awaiter&&) noexcept = default;
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter();

    bool await_ready() const noexcept { return before_->open; }
    void await_suspend(std::coroutine_handle<> waiter) { before_->waiters.push_back(waiter); }
    Turn await_resume() { return Turn(std::move(mine_)); }

   private:
    std::shared_ptr<detail::GatePlace> before_;
    std::shared_ptr<detail::GatePlace> mine_;
  };

  SerialGate();
  SerialGate(const SerialGate&) = delete;
  SerialGate& operator=(const SerialGate&) = delete;

  // Use as `auto wait = gate.wait(); const SerialGate::Turn turn = co_await std::move(wait);` (a named
  // awaiter: g++ 12 mishandles a temporary one).
  [[nodiscard]] Awaiter wait();

  // Completes when every turn asked for so far has ended; takes no place in line itself.
  QCoro::Task<void> idle();

 private:
  std::shared_ptr<detail::GatePlace> last_;
};

}  // namespace ravok
