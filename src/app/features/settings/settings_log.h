#pragma once
// The settings screens' log category: "ravok.settings".

#include <QLoggingCategory>

namespace ravok::settings_screens {

inline const QLoggingCategory& logCategory() {
  static const QLoggingCategory category("ravok.settings");
  return category;
}

}  // namespace ravok::settings_screens
