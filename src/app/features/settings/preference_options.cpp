/*
 * Builds the option rows and labels of the preference pages from a text table the caller passes
 * in, keeping nothing between calls. Theme and auto-download labels are looked up in the same
 * lists that supply the rows, so a setting reads the same in both places. Languages work
 * differently: a plain list of choices, with the label and key of each found by a switch.
 */
#include "features/settings/preference_options.h"

namespace ravok::settings_screens {

using settings::AutoDownloadSetting;
using settings::LanguageChoice;
using settings::ThemeMode;

// The position in this list matters: the appearance model takes a row index and looks the mode up
// here.
QList<ThemeModeOption> themeModeOptions(const l10n::AppLocalizations& texts) {
  return {
      {ThemeMode::system, texts.text("settingsThemeSystem"), texts.text("settingsThemeSystemBody"),
       QStringLiteral("brightness_auto_outlined"), QStringLiteral("theme_mode_system")},
      {ThemeMode::light, texts.text("settingsThemeLight"), texts.text("settingsThemeLightBody"),
       QStringLiteral("light_mode_outlined"), QStringLiteral("theme_mode_light")},
      {ThemeMode::dark, texts.text("settingsThemeDark"), texts.text("settingsThemeDarkBody"),
       QStringLiteral("dark_mode_outlined"), QStringLiteral("theme_mode_dark")},
  };
}

QString themeModeLabel(ThemeMode mode, const l10n::AppLocalizations& texts) {
  for (const ThemeModeOption& option : themeModeOptions(texts)) {
    if (option.mode == mode) return option.label;
  }
  // Reached only for a value with no row in the list, which then gets an empty label.
  return {};
}

// `pointer` changes only the descriptions of the first two rows; labels, icons and keys stay the
// same.
QList<AutoDownloadOption> autoDownloadOptions(const l10n::AppLocalizations& texts, bool pointer) {
  return {
      {AutoDownloadSetting::never, texts.text("settingsMediaNever"),
       texts.text(pointer ? "settingsMediaNeverClick" : "settingsMediaNeverTap"),
       QStringLiteral("file_download_off_outlined"), QStringLiteral("auto_download_never")},
      {AutoDownloadSetting::wifiOnly, texts.text("settingsMediaWifiOnly"),
       texts.text(pointer ? "settingsMediaWifiOnlyClick" : "settingsMediaWifiOnlyTap"), QStringLiteral("wifi"),
       QStringLiteral("auto_download_wifi_only")},
      {AutoDownloadSetting::always, texts.text("settingsMediaAlways"), texts.text("settingsMediaAlwaysBody"),
       QStringLiteral("file_download_outlined"), QStringLiteral("auto_download_always")},
  };
}

QString autoDownloadLabel(AutoDownloadSetting setting, const l10n::AppLocalizations& texts) {
  // Leaves `pointer` at its default, which makes no difference here because only the label is
  // read.
  for (const AutoDownloadOption& option : autoDownloadOptions(texts)) {
    if (option.setting == setting) return option.label;
  }
  return {};
}

QString languageChoiceLabel(LanguageChoice choice, const l10n::AppLocalizations& texts) {
  switch (choice) {
    case LanguageChoice::en:
      // Language names stay in their own language, so readers can find theirs whatever the current
      // texts are.
      return QStringLiteral("English");
    case LanguageChoice::tr:
      return QStringLiteral("Türkçe");
    case LanguageChoice::system:
      break;
  }
  return texts.text("settingsLanguageSystemDefault");
}

QString languageValueLabel(LanguageChoice choice, const l10n::AppLocalizations& texts) {
  // System borrows the theme option's text here instead of the one `languageChoiceLabel` gives.
  return choice == LanguageChoice::system ? texts.text("settingsThemeSystem") : languageChoiceLabel(choice, texts);
}

QList<LanguageChoice> languageChoices() { return {LanguageChoice::system, LanguageChoice::en, LanguageChoice::tr}; }

QString languageChoiceKey(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::en:
      return QStringLiteral("language_en");
    case LanguageChoice::tr:
      return QStringLiteral("language_tr");
    case LanguageChoice::system:
      break;
  }
  return QStringLiteral("language_system");
}

}  // namespace ravok::settings_screens
