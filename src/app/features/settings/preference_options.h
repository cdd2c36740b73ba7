#pragma once
// The choices of the preference pages, built for the current text table each time: theme modes,
// auto-download settings (with the pointer or the touch wording) and the language labels.
//
// Pure functions.

#include <QList>
#include <QString>

#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "l10n/app_localizations.h"

namespace ravok::settings_screens {

struct ThemeModeOption {
  settings::ThemeMode mode;
  QString label;
  QString description;
  QString icon;
  QString key;
};

struct AutoDownloadOption {
  settings::AutoDownloadSetting setting;
  QString label;
  QString description;
  QString icon;
  QString key;
};

QList<ThemeModeOption> themeModeOptions(const l10n::AppLocalizations& texts);
QString themeModeLabel(settings::ThemeMode mode, const l10n::AppLocalizations& texts);
QList<AutoDownloadOption> autoDownloadOptions(const l10n::AppLocalizations& texts, bool pointer = false);
QString autoDownloadLabel(settings::AutoDownloadSetting setting, const l10n::AppLocalizations& texts);
// "English", "Türkçe", or "System default".
QString languageChoiceLabel(settings::LanguageChoice choice, const l10n::AppLocalizations& texts);
// The settings list's value: "System" for system, else the label.
QString languageValueLabel(settings::LanguageChoice choice, const l10n::AppLocalizations& texts);
// System default, then the offered languages in their order.
QList<settings::LanguageChoice> languageChoices();
QString languageChoiceKey(settings::LanguageChoice choice);

}  // namespace ravok::settings_screens
