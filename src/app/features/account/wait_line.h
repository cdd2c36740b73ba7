#pragma once
// A wait that a refusal imposes, shown in place of a page's submit button: the countdown of the
// page's last refusal with its line, empty once the wait is over (the button shows again).
//
// Main thread.

#include <optional>

#include "features/account/auth_countdown.h"
#include "features/account/refusal_placement.h"

namespace ravok::account {

class WaitLine {
 public:
  explicit WaitLine(Clock& clock) : countdown_(clock) {}

  // After each finished attempt: counts the refusal's wait (keyed by the attempt, so the same wait
  // counts again), or stops when the refusal imposes none.
  void follow(const std::optional<CountdownLine>& wait, quint64 attempt) {
    wait_ = wait;
    if (wait) {
      countdown_.start(wait->seconds, QString::number(attempt));
    } else {
      countdown_.reset();
    }
  }
  QString text(const Texts& texts) const {
    if (!wait_ || countdown_.remaining() < 1) return {};
    return countdownLine(texts, wait_->textId, countdown_.remaining());
  }
  AuthCountdown& countdown() { return countdown_; }

 private:
  AuthCountdown countdown_;
  std::optional<CountdownLine> wait_;
};

}  // namespace ravok::account
