#pragma once
// The logging category of this room, "ravok.account": its lines go through log::debug and
// log::failure with it, so the one redacting sink sees them all. Any thread.

#include <QLoggingCategory>

namespace ravok::account {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.account");
  return category;
}

}  // namespace ravok::account
