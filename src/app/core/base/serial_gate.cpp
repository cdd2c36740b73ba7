/*
 * Builds the line as a chain of shared places, each waiting for the one before it to open.
 * Releasing a place posts its waiters to the event loop and at once opens the places abandoned
 * behind it.
 */
#include "core/base/serial_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace ravok {

void detail::GatePlace::release() {
  if (open) return;
  // Set before anything is woken, so whoever looks from now on passes without queueing.
  open = true;
  for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
  }
  for (const std::shared_ptr<GatePlace>& follower : std::exchange(followers, {})) follower->release();
}

SerialGate::Awaiter::~Awaiter() {
  // Never given its turn (the caller left before awaiting): the place still opens in order, so no
  // one behind it overtakes the ones before it.
  if (!mine_) return;
  if (before_->open) {
    mine_->release();
  } else {
    before_->followers.push_back(std::move(mine_));
  }
}

// The chain starts with an open place, so the first caller does not wait.
SerialGate::SerialGate() : last_(std::make_shared<detail::GatePlace>()) { last_->open = true; }

SerialGate::Awaiter SerialGate::wait() {
  auto mine = std::make_shared<detail::GatePlace>();
  // The first caller gets the open place as `before`, the second gets the first caller's, and so
  // on.
  std::shared_ptr<detail::GatePlace> before = std::exchange(last_, mine);
  return Awaiter(std::move(before), std::move(mine));
}

namespace {

struct PlaceOpened {
  std::shared_ptr<detail::GatePlace> place;
  bool await_ready() const noexcept { return place->open; }
  void await_suspend(std::coroutine_handle<> waiter) { place->waiters.push_back(waiter); }
  void await_resume() const noexcept {}
};

QCoro::Task<void> waitUntilOpen(std::shared_ptr<detail::GatePlace> place) {
  PlaceOpened opened{std::move(place)};
  co_await std::move(opened);
}

}  // namespace

// Takes the last place as of this call; turns asked for later are not waited for.
QCoro::Task<void> SerialGate::idle() { return waitUntilOpen(last_); }

}  // namespace ravok
