#include "core/storage/daily_sweep.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/erasure.h"
#include "core/storage/storage_log.h"

namespace ravok::storage {
namespace {

QCoro::Task<void> sweepLogged(DailySweep::Sweeper sweeper) {
  try {
    co_await sweeper();
  } catch (...) {
    log::debug(logCategory(), QStringLiteral("daily sweep failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace

DailySweep::DailySweep(AppDatabase& database, Clock& clock)
    : DailySweep(clock, [&database] { return sweepSavedState(database); }) {}

DailySweep::DailySweep(Clock& clock, Sweeper sweeper) : clock_(clock), sweeper_(std::move(sweeper)) {}

void DailySweep::start() {
  if (timer_.isActive()) return;
  timer_ = clock_.periodic(kInterval, [this] { sweep(); });
  sweep();
}

void DailySweep::sweep() { runDetached(QStringLiteral("daily sweep"), sweepLogged(sweeper_)); }

}  // namespace ravok::storage
