#pragma once
// The logging category of this room, "ravok.voice": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::voice {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.voice");
  return category;
}

}  // namespace ravok::voice
