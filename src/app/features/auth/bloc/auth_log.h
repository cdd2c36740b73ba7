#pragma once
// The logging category of this room, "ravok.auth": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::auth {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.auth");
  return category;
}

}  // namespace ravok::auth
