#pragma once
// The logging category of this room, "ravok.roommedia": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::roommedia {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.roommedia");
  return category;
}

}  // namespace ravok::roommedia
