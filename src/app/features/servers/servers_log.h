#pragma once
// The logging category of this room, "ravok.servers": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::servers {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.servers");
  return category;
}

}  // namespace ravok::servers
