#pragma once
// The logging category of this room, "ravok.session": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::session {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.session");
  return category;
}

}  // namespace ravok::session
