#pragma once
// The logging category of this room, "ravok.callbridge": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::callbridge {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.callbridge");
  return category;
}

}  // namespace ravok::callbridge
