#pragma once
// The logging category of this room, "ravok.notifications": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::notifications {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.notifications");
  return category;
}

}  // namespace ravok::notifications
