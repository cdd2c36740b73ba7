#pragma once
// The logging category of this room, "ravok.calls": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::calls {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.calls");
  return category;
}

}  // namespace ravok::calls
