/*
 * Keeps a smoothed difference of server minus device time and adds it to the local clock.
 */
#include "core/sync/server_clock_align.h"

#include <cmath>

namespace ravok::sync {

void ServerClockAlign::noteServerTime(qint64 serverMs) {
  const qint64 sample = serverMs - clock_.nowMs();
  // The first sample counts whole; later, offset 100 and sample 200 give 125.
  if (!offset_) {
    offset_ = sample;
    return;
  }
  // Rounded down, also below zero.
  offset_ = static_cast<qint64>(std::floor((static_cast<double>(sample) + 3.0 * static_cast<double>(*offset_)) / 4.0));
}

QDateTime ServerClockAlign::estimatedServerNow() const {
  return QDateTime::fromMSecsSinceEpoch(clock_.nowMs() + offset_.value_or(0));
}

}  // namespace ravok::sync
