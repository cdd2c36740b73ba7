#pragma once
// The logging category of this room, "ravok.conversations": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::conversations {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.conversations");
  return category;
}

}  // namespace ravok::conversations
