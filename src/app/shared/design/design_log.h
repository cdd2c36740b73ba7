#pragma once
// The logging category of this room, "ravok.design": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::design {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.design");
  return category;
}

}  // namespace ravok::design
