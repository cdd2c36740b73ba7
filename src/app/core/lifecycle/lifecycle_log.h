#pragma once
// The logging category of this room, "ravok.lifecycle": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::lifecycle {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.lifecycle");
  return category;
}

}  // namespace ravok::lifecycle
