#pragma once
// The logging category of this room, "ravok.callmedia": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::callmedia {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.callmedia");
  return category;
}

}  // namespace ravok::callmedia
