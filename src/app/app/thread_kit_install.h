#pragma once
// The thread kit over the app's own services: the window's overlay presenter, the desktop's URL
// launcher, the system clipboard, the app-link door (adapted here to the kit's `LinkDoor`) and the
// emoji preferences. The kit is installed for QML while its installation lives; the root view
// model holds the installation beside the overlays it was made with.
//
// An app link tapped in a message opens on the screen whose navigator is mounted, else through the
// router (a bot link's page pushed, a server invite handed to the session owner as from outside).
// A failed join reaches the message's view as the service's failure line in the UI's language.
// Until the session's services exist (no door) app links open nothing; web links and copies work.
//
// Main thread.

#include <QString>
#include <functional>
#include <memory>

#include "core/deeplink/app_links.h"
#include "core/settings/sections_and_emoji.h"
#include "l10n/app_localizations.h"
#include "shared/design/links/url_launcher.h"
#include "shared/design/thread/link_opener.h"
#include "shared/design/thread/thread_kit_qml.h"

namespace ravok::app {

// What the composition hands the kit; each may be absent until its service exists.
struct ThreadKitServices {
  deeplink::AppLinkDoor* door = nullptr;
  deeplink::LinkRouter* links = nullptr;
  settings::EmojiPrefsService* emojiPrefs = nullptr;
  const l10n::Translations* translations = nullptr;  // the UI's language, for failure lines (else English)
};

// The kit's link door over `AppLinkDoor`.
class AppLinkDoorPort final : public design::LinkDoor {
 public:
  AppLinkDoorPort(deeplink::AppLinkDoor& door, deeplink::LinkRouter* links, const l10n::Translations* translations);
  ~AppLinkDoorPort() override;

  std::optional<QString> signedInAccount() const override { return door_.signedInAccount(); }
  void open(const QUrl& uri, QPointer<QQuickItem> here, std::optional<QString> confirmedBy,
            std::function<void(QString line)> onFailed) override;

 private:
  class RouterContext;

  deeplink::AppLinkDoor& door_;
  deeplink::LinkRouter* links_;
  const l10n::Translations* translations_;
  std::unique_ptr<RouterContext> routerContext_;
};

class ThreadKitInstallation {
 public:
  ThreadKitInstallation(design::OverlayPresenter& overlays, ThreadKitServices services);
  ~ThreadKitInstallation();
  ThreadKitInstallation(const ThreadKitInstallation&) = delete;
  ThreadKitInstallation& operator=(const ThreadKitInstallation&) = delete;

  design::ThreadKit& kit() { return *kit_; }

 private:
  design::DesktopUrlLauncher launcher_;
  design::SystemClipboard clipboard_;
  std::unique_ptr<AppLinkDoorPort> door_;
  std::unique_ptr<design::ThreadKit> kit_;
};

}  // namespace ravok::app
