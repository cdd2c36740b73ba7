/*
 * Hands an asked settings category to the settings page through a process-wide holder, or pushes
 * its route directly on a compact window.
 */
#include "core/navigation/settings_category.h"

#include "core/navigation/router.h"

namespace ravok::navigation {

QString SettingsCategoryAsk::toString() const {
  return QStringLiteral("SettingsCategoryAsk(") + id + QStringLiteral(", ") + route + QLatin1Char(')');
}

void PendingSettingsCategory::set(std::optional<SettingsCategoryAsk> ask) {
  value_ = std::move(ask);
  emit changed();
}

std::optional<SettingsCategoryAsk> PendingSettingsCategory::take() {
  std::optional<SettingsCategoryAsk> ask = std::move(value_);
  // A moved-from optional still counts as holding a value, so it is emptied explicitly, and before
  // the signal: a listener that takes again gets none.
  value_.reset();
  if (ask) emit changed();
  return ask;
}

PendingSettingsCategory& pendingSettingsCategory() {
  static PendingSettingsCategory holder;
  return holder;
}

void openSettingsCategory(Router* router, bool compactWindow, const QString& id, const QString& route) {
  if (!router) return;
  if (compactWindow) {
    router->push(route);
    return;
  }
  // The ask is stored before the navigation, so it is already waiting when the settings page
  // shows.
  pendingSettingsCategory().set(SettingsCategoryAsk{id, route});
  router->go(QStringLiteral("/settings"));
}

}  // namespace ravok::navigation
