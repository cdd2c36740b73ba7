#pragma once
// A secret channel on screen over the app's services: its holder (the send pipeline, the store, the
// signed-in device, the server's members, the window and the screen), and its body (the view's
// model with the media preview, the picker, drafts, the channel's outbox view, the clipboard,
// forwarding of stored messages through the forward picker, reports, and the bubbles' store,
// downloader and thumbnails), with the paste door that hands it a pasted picture while it is on
// screen; and the "SecretChannelPage" of the page directory. The workspace's secret-channel pane
// asks for holders and bodies through `ServerBlocs`.
//
// Main thread. Services are looked up when the first body is made.

#include <QSizeF>
#include <functional>
#include <memory>

#include "app/channel_screens.h"
#include "app/router_pages.h"
#include "app/service_registry.h"
#include "core/lifecycle/idle_inhibitor.h"
#include "features/servers/notification_levels.h"
#include "features/servers/people_doors.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "features/servers/server_blocs.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {

// The holder of a secret channel over the registry's services; the channel counts as viewed by
// the channel notifications.
std::shared_ptr<servers::SecretChannelBloc> makeSecretChannelBloc(ServiceRegistry& registry,
                                                                  const navigation::ChannelRouteArgs& args);

struct SecretChannelScreensParts {
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  ServiceRegistry* registry = nullptr;
  Clock* clock = nullptr;
  // Holds the screen awake while a video plays; none keeps nothing awake.
  std::function<lifecycle::IdleInhibitor*()> awake;
  std::function<void(const QString&)> copyToClipboard;
  // The window's size now: compact windows take pages instead of dialogs.
  std::function<QSizeF()> windowSize;
  servers::ServerPeopleDoors people;
  navigation::Router* router = nullptr;
};

class SecretChannelScreens final {
 public:
  explicit SecretChannelScreens(SecretChannelScreensParts parts);
  ~SecretChannelScreens();

  std::unique_ptr<servers::SecretChannelBody> body(std::shared_ptr<servers::SecretChannelBloc> secret,
                                                   const navigation::ChannelRouteArgs& args, bool wide);
  bool compactWindow() const;
  const SecretChannelScreensParts& parts() const { return parts_; }

  struct Services;

 private:
  Services& services();

  SecretChannelScreensParts parts_;
  std::unique_ptr<Services> services_;
};

// "SecretChannelPage" in the directory: a secret channel's route page over its own holder, its
// texts and overlays from `env`, its bell over `levels` and its info over `readerCalls` (each asked
// when a page is made), its people's cards over `cards` as a text channel page's.
void addSecretChannelPage(PageDirectory& directory, std::shared_ptr<SecretChannelScreens> screens,
                          std::function<servers::ServersEnv()> env,
                          std::function<servers::NotificationLevels*()> levels,
                          std::function<servers::SecretReaderCalls*()> readerCalls,
                          std::function<ChannelPageCards()> cards);

}  // namespace ravok::app
