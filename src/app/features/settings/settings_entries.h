#pragma once
// The settings categories of the signed-in user, in their order: id, title, icon, the route that
// shows the category as a page of its own, its section ("Account", "App", none for About), the
// row's key, and whether a value view rides with the title (theme, language, media). "Your bots"
// shows only to a bot maker (also one whose approval was revoked); Notifications only where the
// browser notification switch is supported, so never in this build; Voice & Video and Windows
// always here.
//
// Also the page's two forms: below 720 logical pixels the one-pane list, from 720 the two-pane
// workspace (docked from 960).
//
// Pure functions.

#include <QList>
#include <QString>

#include "l10n/app_localizations.h"

namespace ravok::settings_screens {

enum class SettingsValue { none, theme, language, media };

struct SettingsEntry {
  QString id;
  QString title;
  QString icon;
  QString route;
  QString section;  // empty for none
  QString rowKey;   // empty for none
  SettingsValue value = SettingsValue::none;
};

struct EntryFacts {
  bool maker = false;
  bool browserNotifications = false;  // the switch is registered and supported
  bool desktop = true;
};

QList<SettingsEntry> settingsEntries(const l10n::AppLocalizations& texts, EntryFacts facts);

enum class SettingsPaneLayout { single, split, docked };
SettingsPaneLayout settingsPaneLayout(qreal width);
inline bool twoPane(qreal width) { return settingsPaneLayout(width) != SettingsPaneLayout::single; }

}  // namespace ravok::settings_screens
