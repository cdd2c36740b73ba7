#pragma once
// Sweeps the database's expired state once at start and then every day, for the life of the
// process.

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/storage/app_database.h"

namespace ravok::storage {

class DailySweep {
 public:
  static constexpr Millis kInterval{86'400'000};

  using Sweeper = std::function<QCoro::Task<void>()>;

  DailySweep(AppDatabase& database, Clock& clock);
  // With the sweep to run in place of sweepSavedState (tests).
  DailySweep(Clock& clock, Sweeper sweeper);

  // Starts the daily timer and sweeps at once; a second start does nothing.
  void start();
  bool isStarted() const { return timer_.isActive(); }

 private:
  // Starts a sweep without waiting for it; a failure goes to the debug log.
  void sweep();

  Clock& clock_;
  Sweeper sweeper_;
  TimerHandle timer_;
};

}  // namespace ravok::storage
