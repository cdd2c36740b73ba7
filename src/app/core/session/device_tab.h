#pragma once
// The right of this running app to act as the device (one set of keys, one socket). Start-up claims
// it before anything else; a browser tab that cannot shows the other-tab page, from which the user
// takes the device over. On the desktop the lock is AlwaysHeldTabLock: the claim is granted at once,
// the state reads holding from start() on, and the device is never lost.
//
// Also here: holdUntilLost, which stops the socket and leaves the rooms if the lock is ever lost,
// and BrowserDevice, the one flag of browser builds (the storage note), never raised on the desktop.
//
// Main thread only. A failed forced take-over returns the tab to elsewhere.

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/completer.h"

namespace ravok::session {

enum class DeviceTabState { elsewhere, holding, takingOver, warningCall };

class TabLock {
 public:
  virtual ~TabLock() = default;
  // True when this tab now holds the device.
  virtual QCoro::Task<bool> claim() = 0;
  // Whether the holding tab is in a call; none when it is not known.
  virtual QCoro::Task<std::optional<bool>> holderInCall() = 0;
  // Completes when this tab holds the device; fails otherwise.
  virtual QCoro::Task<void> takeOver() = 0;
  // Completes when this tab loses the device.
  virtual QCoro::Task<void> lost() = 0;
};

// The desktop's lock: always granted, never lost.
class AlwaysHeldTabLock final : public TabLock {
 public:
  QCoro::Task<bool> claim() override { co_return true; }
  QCoro::Task<std::optional<bool>> holderInCall() override { co_return std::nullopt; }
  QCoro::Task<void> takeOver() override { co_return; }
  QCoro::Task<void> lost() override { return never_.wait(); }

 private:
  Completer<void> never_;
};

class DeviceTab final : public QObject {
  Q_OBJECT
 public:
  explicit DeviceTab(TabLock& lock, QObject* parent = nullptr);

  DeviceTabState state() const { return state_; }
  TabLock& lock() { return lock_; }
  // Completes the first time this tab holds the device.
  QCoro::Task<void> held() const { return held_.wait(); }

  // Claims; true (and holding) when granted, false (and still elsewhere) otherwise.
  QCoro::Task<bool> start();
  // The user asks to use the device here (only while elsewhere).
  QCoro::Task<void> useHere();
  // The user confirms taking over from a tab in a call (only while warningCall).
  QCoro::Task<void> confirmUseHere();
  // The user cancels that (only while warningCall).
  void cancelUseHere();

 signals:
  void stateChanged(ravok::session::DeviceTabState state);

 private:
  void hold();
  QCoro::Task<void> takeOver();
  void setState(DeviceTabState state);

  TabLock& lock_;
  DeviceTabState state_ = DeviceTabState::elsewhere;
  Completer<void> held_;
};

struct TabLossHooks {
  std::function<QCoro::Task<void>()> stopSocket;
  std::function<QCoro::Task<void>()> leaveRooms;  // given 5 seconds at most
  std::function<void()> last;                     // runs after both
  Clock* clock = nullptr;                         // none: the system clock
};

// When the lock reports its loss: stops the socket at once (once, its failure ignored), leaves the
// rooms within 5 seconds (a failure or the time-out ignored), then runs the last action. Returns
// at once.
void holdUntilLost(TabLock& lock, TabLossHooks hooks);

class BrowserDevice final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool safariNote READ safariNote NOTIFY safariNoteChanged)
 public:
  using QObject::QObject;

  bool safariNote() const { return safariNote_; }
  // The note's "Got it".
  Q_INVOKABLE void closeSafariNote();

 signals:
  void safariNoteChanged();

 private:
  bool safariNote_ = false;
};

}  // namespace ravok::session
