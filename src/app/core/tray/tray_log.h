#pragma once
// The logging category of this room, "ravok.tray": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::tray {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.tray");
  return category;
}

}  // namespace ravok::tray
