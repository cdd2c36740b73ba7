/*
 * Counts a number of seconds down to 0 on the injected clock and signals each change of the shown
 * value. start() arms a one-second periodic timer whose tick() lowers the count; started_,
 * seconds_ and key_ remember the last start, so repeating it is recognised.
 */
#include "features/account/auth_countdown.h"

#include <chrono>

#include "shared/text/text_helpers.h"

namespace ravok::account {

void AuthCountdown::start(qint64 seconds, const QString& key) {
  // started_ stays true after the count has run out, so start(60, "a") repeated at 0 does nothing.
  // reset() clears only started_, which is enough to let the same pair count again.
  if (started_ && seconds == seconds_ && key == key_) return;
  started_ = true;
  seconds_ = seconds;
  key_ = key;
  timer_.cancel();
  const qint64 before = remaining_;
  remaining_ = seconds;
  if (seconds > 0) timer_ = clock_.periodic(Millis(1000), [this] { tick(); });
  if (before != remaining_) emit remainingChanged();
}

void AuthCountdown::reset() {
  started_ = false;
  timer_.cancel();
  if (remaining_ == 0) return;
  remaining_ = 0;
  emit remainingChanged();
}

void AuthCountdown::tick() {
  if (remaining_ > 1) {
    --remaining_;
  } else {
    // The timer stops before the last signal, so a slot that sees 0 also sees running() as false.
    timer_.cancel();
    remaining_ = 0;
  }
  emit remainingChanged();
}

QString AuthCountdown::format(qint64 seconds) { return text::formatDuration(std::chrono::seconds(seconds)); }

}  // namespace ravok::account
