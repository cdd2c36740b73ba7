#pragma once
// The logging category of this room, "ravok.keys": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::crypto {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.keys");
  return category;
}

}  // namespace ravok::crypto
