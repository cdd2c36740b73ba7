#pragma once
// The settled sizes of the own shared window: a size counts once it held for 250 ms without any
// other size, and is never given twice in a row, so the share is re-encoded only after a window
// stopped changing size. One belongs to one room controller for its whole life.
//
// Threads: the main thread; timing on the injected Clock. Never fails.

#include <optional>

#include "core/base/broadcast.h"
#include "core/base/clock.h"

namespace ravok::calls {

struct ShareFrameSize {
  int height = 0;
  int width = 0;
  bool operator==(const ShareFrameSize&) const = default;
};

class SettledShareSize {
 public:
  static constexpr Millis settleTime{250};

  explicit SettledShareSize(Clock& clock) : clock_(clock) {}

  // One observed frame size.
  void frame(ShareFrameSize size);
  // Forgets everything (the share stopped or switched source).
  void reset();
  // Hands the last settled size at once, when there is one, then every newly settled size.
  [[nodiscard]] Subscription sizes(std::function<void(const ShareFrameSize&)> listener);

 private:
  Clock& clock_;
  Broadcast<ShareFrameSize> output_;
  std::optional<ShareFrameSize> lastSeen_;
  std::optional<ShareFrameSize> lastSettled_;
  TimerHandle timer_;
};

}  // namespace ravok::calls
