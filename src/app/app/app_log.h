#pragma once
// The logging category of the composition, "ravok.app": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::app {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.app");
  return category;
}

}  // namespace ravok::app
