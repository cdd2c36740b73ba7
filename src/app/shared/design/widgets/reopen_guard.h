#pragma once
// Keeps the click that closes an anchored popover from opening it again. A press outside an open
// panel that lands on the panel's trigger is recorded before the panel closes; the next opening
// through that trigger within 400 ms is swallowed, whether the click followed at once or the
// pointer was released elsewhere first.
//
// Main thread; time comes from the injected clock.

#include <QObject>
#include <QPointer>

#include "core/base/clock.h"

namespace ravok::design {

class ReopenGuard {
 public:
  static constexpr Millis kWindow{400};

  explicit ReopenGuard(Clock& clock) : clock_(clock) {}

  void record(QObject* trigger);
  // Reads and clears what was recorded: true when it was this trigger, less than 400 ms ago.
  bool consume(QObject* trigger);

 private:
  Clock& clock_;
  QPointer<QObject> trigger_;
  qint64 atMs_ = 0;
};

}  // namespace ravok::design
