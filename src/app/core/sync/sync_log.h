#pragma once
// The logging category of this room, "ravok.sync": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::sync {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.sync");
  return category;
}

}  // namespace ravok::sync
