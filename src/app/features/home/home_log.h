#pragma once
// The logging category of this room, "ravok.home": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::home {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.home");
  return category;
}

}  // namespace ravok::home
