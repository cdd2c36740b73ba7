#pragma once
// The room leaves still running in this process. A leave can outlive the session that started it
// (the controller waits at most 4 s for one); the next join first waits for every leave still
// running, at most 20 s, so that one device is never in the SFU twice and an old room's audio has
// let go of the devices. One instance serves the process (shared()); tests make their own.
//
// Main thread. A leave's failure is logged ("room leave failed: <error>") and goes no further.

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/completer.h"

namespace ravok::calls {

class RoomLeaves {
 public:
  static constexpr Millis settleLimit{20000};

  explicit RoomLeaves(Clock& clock = Clock::system());
  RoomLeaves(const RoomLeaves&) = delete;
  RoomLeaves& operator=(const RoomLeaves&) = delete;

  // The process's registry, made at first use, on the system clock.
  static RoomLeaves& shared();

  // Runs the leave in the registry until it ends; the result completes when it has (a failure
  // logged, never passed on).
  Completer<void> add(QCoro::Task<void> leave);
  // Completes when no leave is running, or after 20 s ("a room leave was still running after
  // 20000 ms; joining anyway").
  QCoro::Task<void> settle();
  int running() const;

 private:
  struct State;
  // Held by the registry's state, not by the registry: a leave may end after its registry went.
  static QCoro::Task<void> run(std::shared_ptr<State> state, QCoro::Task<void> leave, Completer<void> done);

  Clock& clock_;
  std::shared_ptr<State> state_;
};

// True when `done` completes within `limit` on the clock, false when the time runs out first.
QCoro::Task<bool> finishesWithin(Clock& clock, Millis limit, Completer<void> done);

}  // namespace ravok::calls
