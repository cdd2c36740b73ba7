#pragma once
// The settings room's own category bodies in the directory the page and the routed pages read:
// the seven preference pages and Storage, each over its service; a service that is missing leaves
// its category to the stand-in.
//
// Main thread. The services outlive every model made.

#include <functional>

#include "features/settings/settings_page_view_model.h"

namespace ravok::tray {
class TrayPrefs;
}
namespace ravok::settings {
class ReadReceiptToggleService;
}

namespace ravok::settings_screens {

class BrowserNotificationSwitch;
class StoredMedia;

struct OwnBodyServices {
  settings::ThemeModeService* theme = nullptr;
  settings::LanguageChoiceService* language = nullptr;
  settings::AutoDownloadPolicyService* media = nullptr;
  settings::ReadReceiptToggleService* receipts = nullptr;
  BrowserNotificationSwitch* notifications = nullptr;
  tray::TrayPrefs* tray = nullptr;
  StoredMedia* storage = nullptr;
  // Shows the newest release notes; none leaves "What's new" out of About.
  std::function<void()> showWhatsNew;
};

void addOwnSettingsBodies(SettingsBodies& bodies, SettingsEnv env, OwnBodyServices services);

// The model of a category's body with its view set, from the directory; a stand-in without one.
QObject* makeSettingsBody(const SettingsBodies& bodies, const SettingsEnv& env, const QString& id, QObject* parent,
                          const SettingsBodies::Context& context = {});

}  // namespace ravok::settings_screens
