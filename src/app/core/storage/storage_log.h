#pragma once
// The logging category of this room, "ravok.storage": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::storage {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.storage");
  return category;
}

}  // namespace ravok::storage
