#pragma once
// The logging category of this room, "ravok.network": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::network {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.network");
  return category;
}

}  // namespace ravok::network
