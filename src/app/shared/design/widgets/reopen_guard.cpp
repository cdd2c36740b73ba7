/*
 * Holds one press, its trigger and clock time; consume clears it whatever the answer, so one
 * record swallows at most one opening.
 */
#include "shared/design/widgets/reopen_guard.h"

namespace ravok::design {

void ReopenGuard::record(QObject* trigger) {
  trigger_ = trigger;
  atMs_ = clock_.nowMs();
}

bool ReopenGuard::consume(QObject* trigger) {
  const bool same = trigger_ && trigger_ == trigger;
  const qint64 since = clock_.nowMs() - atMs_;
  trigger_.clear();
  return same && since >= 0 && since < kWindow.count();
}

}  // namespace ravok::design
