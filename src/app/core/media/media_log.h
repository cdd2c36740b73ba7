#pragma once
// The logging category of this room, "ravok.media": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::media {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.media");
  return category;
}

}  // namespace ravok::media
