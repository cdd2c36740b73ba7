#pragma once
// The logging category of this room, "ravok.callscreens": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::callscreens {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.callscreens");
  return category;
}

}  // namespace ravok::callscreens
