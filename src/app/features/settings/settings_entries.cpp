/*
 * Builds the ordered list of settings categories for the given facts and picks the page's pane
 * layout from its width. Each entry gets its title and section in the language of the texts passed
 * in, so the list has to be built again when the language changes. Nothing is kept between calls.
 */
#include "features/settings/settings_entries.h"

namespace ravok::settings_screens {

QList<SettingsEntry> settingsEntries(const l10n::AppLocalizations& texts, EntryFacts facts) {
  const QString account = texts.text("settingsSectionAccount");
  const QString app = texts.text("settingsSectionApp");
  // Derives the route from the id: "privacy" gives "/settings/privacy". The same id keys the body
  // directory and the title table, so renaming one here means changing it there too.
  const auto entry = [&texts](const char* id, const char* title, const char* icon, const QString& section,
                              const char* rowKey, SettingsValue value = SettingsValue::none) {
    const QString name = QString::fromLatin1(id);
    return SettingsEntry{name,
                         texts.text(title),
                         QString::fromLatin1(icon),
                         QStringLiteral("/settings/") + name,
                         section,
                         QString::fromLatin1(rowKey),
                         value};
  };
  QList<SettingsEntry> entries;
  entries << entry("profile", "settingsProfile", "person_outline", account, "");
  entries << entry("devices", "settingsDevices", "devices_other", account, "");
  entries << entry("privacy", "settingsPrivacy", "privacy_tip_outlined", account, "");
  entries << entry("blocked", "settingsBlockedUsers", "block", account, "settings_blocked_users_row");
  entries << entry("password", "settingsChangePassword", "lock_outline", account, "settings_password_row");
  // Left out, not disabled: with maker false the list goes from "password" straight to
  // "appearance".
  if (facts.maker)
    entries << entry("bots", "settingsYourBots", "smart_toy_outlined", account, "settings_your_bots_row");
  entries << entry("appearance", "settingsAppearance", "brightness_6_outlined", app, "settings_theme_row",
                   SettingsValue::theme);
  entries << entry("language", "settingsLanguage", "language", app, "settings_language_row", SettingsValue::language);
  entries << entry("media", "settingsMedia", "perm_media_outlined", app, "settings_media_row", SettingsValue::media);
  if (facts.browserNotifications) {
    entries << entry("notifications", "settingsNotifications", "notifications_outlined", app,
                     "settings_notifications_row");
  }
  // EntryFacts starts with desktop true, so these two show unless a caller clears it.
  if (facts.desktop) {
    entries << entry("voice-video", "settingsVoiceVideo", "videocam_outlined", app, "settings_voice_video_row");
    entries << entry("windows", "settingsWindows", "desktop_windows_outlined", app, "settings_windows_row");
  }
  entries << entry("storage", "settingsStorage", "sd_storage_outlined", app, "settings_storage_row");
  // The empty section sets this entry apart from both groups.
  entries << entry("about", "settingsAbout", "info_outline", QString(), "settings_about_row");
  return entries;
}

SettingsPaneLayout settingsPaneLayout(qreal width) {
  // Tested from the widest down, with each bound belonging to the wider form: 960 is docked, 959
  // and 720 are split, 719 is single.
  if (width >= 960) return SettingsPaneLayout::docked;
  if (width >= 720) return SettingsPaneLayout::split;
  return SettingsPaneLayout::single;
}

}  // namespace ravok::settings_screens
