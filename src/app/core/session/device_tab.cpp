/*
 * Moves a tab between the states of claiming the device, and separately cleans up when the lock is
 * lost. A granted claim leads to holding; after a refused one, useHere() forces a take-over,
 * pausing at warningCall if the holder is in a call. The three user actions do nothing when called
 * in a state other than their own. holdUntilLost() works on the lock alone and leaves the tab's
 * state as it is.
 */
#include "core/session/device_tab.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/base/time_limit.h"
#include "core/session/session_log.h"

namespace ravok::session {

DeviceTab::DeviceTab(TabLock& lock, QObject* parent) : QObject(parent), lock_(lock) {}

QCoro::Task<bool> DeviceTab::start() {
  const bool granted = co_await lock_.claim();
  if (granted) hold();
  co_return granted;
}

QCoro::Task<void> DeviceTab::useHere() {
  if (state_ != DeviceTabState::elsewhere) co_return;
  // Set before the first wait, so a second useHere() during the claim returns at the check above.
  setState(DeviceTabState::takingOver);
  const bool granted = co_await lock_.claim();
  if (granted) {
    hold();
    co_return;
  }
  const std::optional<bool> inCall = co_await lock_.holderInCall();
  // Only a known call asks for the warning: false and none both go on to the take-over.
  if (inCall == true) {
    setState(DeviceTabState::warningCall);
    co_return;
  }
  co_await takeOver();
}

QCoro::Task<void> DeviceTab::confirmUseHere() {
  if (state_ != DeviceTabState::warningCall) co_return;
  setState(DeviceTabState::takingOver);
  co_await takeOver();
}

void DeviceTab::cancelUseHere() {
  if (state_ == DeviceTabState::warningCall) setState(DeviceTabState::elsewhere);
}

QCoro::Task<void> DeviceTab::takeOver() {
  bool done = false;
  try {
    co_await lock_.takeOver();
    done = true;
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("taking the device over"), describeException(std::current_exception()));
  }
  // Handled outside the try, so that the catch covers the lock's own call and nothing that hold()
  // sets off.
  if (done) {
    hold();
  } else {
    setState(DeviceTabState::elsewhere);
  }
}

void DeviceTab::hold() {
  // The state changes first, so code waiting on held() finds the tab already holding.
  setState(DeviceTabState::holding);
  held_.complete();
}

void DeviceTab::setState(DeviceTabState state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state_);
}

namespace {

constexpr Millis kLeaveRoomsLimit{5000};

QCoro::Task<void> afterLoss(TabLock& lock, TabLossHooks hooks) {
  co_await lock.lost();
  // Not awaited, so a slow stop does not delay leaving the rooms.
  runDetached(QStringLiteral("stopping the socket after the device tab was lost"), hooks.stopSocket());
  Clock& clock = hooks.clock ? *hooks.clock : Clock::system();
  try {
    co_await within(clock, kLeaveRoomsLimit, hooks.leaveRooms());
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("leaving the rooms after the device tab was lost"),
                 describeException(std::current_exception()));
  }
  if (hooks.last) hooks.last();
}

}  // namespace

void holdUntilLost(TabLock& lock, TabLossHooks hooks) {
  // The detached task keeps a reference to the lock, which must outlive it.
  runDetached(QStringLiteral("device tab watch"), afterLoss(lock, std::move(hooks)));
}

void BrowserDevice::closeSafariNote() {
  if (!safariNote_) return;
  safariNote_ = false;
  emit safariNoteChanged();
}

}  // namespace ravok::session
