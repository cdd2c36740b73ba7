#pragma once
// The logging category of this room, "ravok.update": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::update {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.update");
  return category;
}

}  // namespace ravok::update
