#pragma once
// The settings screens in the app: the settings branch's page ("/settings") with its categories'
// bodies (the settings room's own, the account's devices and password, the own profile; a stand-in
// for a room still to come), the routed page of each preference category, account deletion (a
// dialog on wide windows, "/settings/delete-account" on compact ones), the feedback sheet, and
// what's new: the registry's `WhatsNew`, which learns from the session how the run started, and
// the watcher that lives as long as each signed-in shell.
//
// Main thread. The services are looked up when first needed (a signed-out start needs none); the
// returned object must outlive the directory's pages.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>

#include "app/registrations.h"
#include "app/router_pages.h"
#include "app/service_registry.h"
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
namespace lifecycle {
class CallHolder;
class VoiceRoomHolder;
}  // namespace lifecycle
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::app {

class BotPages;
class PeoplePages;

// The registry's maker of `WhatsNew`.
void addSettingsMakers(Makers& makers);

struct SettingsPagesParts {
  Clock* clock = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  auth::AuthBloc* session = nullptr;
  ServiceRegistry* registry = nullptr;
  design::UrlLauncher* launcher = nullptr;
  std::function<QSizeF()> windowSize;
  // Whether a call or voice room is going on (what's new waits for both to end).
  lifecycle::CallHolder* call = nullptr;
  lifecycle::VoiceRoomHolder* voice = nullptr;
  // The bodies of the other rooms.
  std::shared_ptr<void> accountPages;
  std::shared_ptr<PeoplePages> peoplePages;
  std::shared_ptr<BotPages> botPages;
  // The server list after a server was deleted or handed over.
  std::function<void()> refreshServerList;
};

class SettingsPages {
 public:
  virtual ~SettingsPages() = default;
  // Before the session restores the stored one: what's new learns how the run starts.
  virtual void watchStart() = 0;
  virtual void openFeedback(QObject* context) = 0;
  // The what's-new watcher for the shell `shell` (its child).
  virtual void afterShell(QObject* shell) = 0;
  // True while the window is compact (below the desktop surfaces' width).
  virtual bool compactWindow() const = 0;
};

std::shared_ptr<SettingsPages> addSettingsPages(PageDirectory& directory, SettingsPagesParts parts);

}  // namespace ravok::app
