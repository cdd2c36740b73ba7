#pragma once
// The account screens in the router's page directory: sign-in, account creation, the e-mailed code,
// forgotten and reset passwords, the changed password, the device list and the device picker page,
// each made over the account service (the account client with the session admission), the device
// client, the session owner's admit as the page's way into the session, and the router's moves.
// The sign-in page learns every signed-out state the session owner publishes while it stands; the
// device list learns whether a sign-out is under way.
//
// Main thread. The parts must outlive every page the directory makes.

#include <functional>
#include <memory>

#include "app/router_pages.h"
#include "core/base/clock.h"

namespace ravok {
namespace auth {
class AuthBloc;
}
namespace design {
class OverlayPresenter;
class UrlLauncher;
}  // namespace design
namespace l10n {
class Translations;
}
namespace network {
class AuthApi;
class DeviceApi;
}  // namespace network
namespace session {
class SessionAdmitter;
}
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::settings_screens {
class SettingsBodies;
}

namespace ravok::app {

struct AccountPagesParts {
  Clock* clock = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  auth::AuthBloc* session = nullptr;
  network::AuthApi* authApi = nullptr;
  network::DeviceApi* deviceApi = nullptr;
  session::SessionAdmitter* admitter = nullptr;
  design::UrlLauncher* launcher = nullptr;
  // Sets the explicit theme (true: dark).
  std::function<void(bool dark)> chooseDarkTheme;
};

// Adds the account screens to `directory`; the returned object holds what they share and must
// outlive the directory's pages.
std::shared_ptr<void> addAccountPages(PageDirectory& directory, AccountPagesParts parts);

// The account's bodies in the settings workspace, over what `addAccountPages` returned: "devices"
// and "password", whose "Manage your devices" selects Devices beside it.
void addAccountSettingsBodies(const std::shared_ptr<void>& accountPages, settings_screens::SettingsBodies& bodies);

}  // namespace ravok::app
