#pragma once
// The offset between the service's clock and this device's, learned from the server times of
// arriving messages, so that messages written here are stamped on the service's time line. The
// offset starts absent, moves only by samples (a new one weighs a quarter) and lives as long as
// the app: a sign-out keeps it. Main thread only.

#include <QDateTime>
#include <optional>

#include "core/base/clock.h"

namespace ravok::sync {

class ServerClockAlign {
 public:
  explicit ServerClockAlign(Clock& clock = Clock::system()) : clock_(clock) {}

  // One sample: the service's time of an arriving message, in ms since the epoch.
  void noteServerTime(qint64 serverMs);
  // This device's time moved by the offset (by nothing before the first sample), as local time.
  QDateTime estimatedServerNow() const;
  std::optional<qint64> offsetMs() const { return offset_; }

 private:
  Clock& clock_;
  std::optional<qint64> offset_;
};

}  // namespace ravok::sync
