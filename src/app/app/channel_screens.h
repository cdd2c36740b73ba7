#pragma once
// A text channel on screen over the app's services: its body (the channel view's model over the
// channel's holder, with the media preview, the picker, drafts, the command blanks' channels, the
// clipboard, forwarding through the forward picker, who reacted, and the attachment tiles' store,
// downloader and "Save as…"), the paste door that hands it a pasted picture while it is on screen,
// and the "ChannelPage" of the page directory. The workspace's text-channel pane asks for bodies
// through `ServerBlocs::channelBodyFor`; the page makes its holder through the registry's maker.
//
// Main thread. Services are looked up when the first body is made.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>

#include "app/router_pages.h"
#include "app/service_registry.h"
#include "core/navigation/route_args.h"
#include "features/servers/notification_levels.h"
#include "features/servers/people_doors.h"
#include "features/servers/server_blocs.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/server_user_cards.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {

struct ChannelScreensParts {
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  ServiceRegistry* registry = nullptr;
  navigation::Router* router = nullptr;
  std::function<void(const QString&)> copyToClipboard;
  // The window's size now: compact windows take pages instead of dialogs.
  std::function<QSizeF()> windowSize;
  // The people screens' report sheets, reached once they are made.
  servers::ServerPeopleDoors people;
};

class ChannelScreens final {
 public:
  explicit ChannelScreens(ChannelScreensParts parts);
  ~ChannelScreens();

  std::unique_ptr<servers::ChannelBody> body(std::shared_ptr<servers::ChannelChatBloc> chat,
                                             const navigation::ChannelRouteArgs& args, bool wide);
  bool compactWindow() const;
  const ChannelScreensParts& parts() const { return parts_; }

  struct Services;

 private:
  Services& services();

  ChannelScreensParts parts_;
  std::unique_ptr<Services> services_;
};

// "ChannelPage" in the directory: a channel's route page over its own holder, its texts and
// overlays from `env`, its bell over `levels` and its people's cards over the servers' card ports
// and members factory from `cards` (each asked when a page is made).
// A channel route's data: a push from the server's page with its members holder, or bare arguments
// (a push without one).
navigation::ChannelPush channelPushOf(const QVariant& extra);

struct ChannelPageCards {
  servers::UserCardPorts ports;
  servers::ServerBlocs::MembersFactory membersFor;
};
void addChannelPage(PageDirectory& directory, std::shared_ptr<ChannelScreens> screens,
                    std::function<servers::ServersEnv()> env, std::function<servers::NotificationLevels*()> levels,
                    std::function<ChannelPageCards()> cards);

}  // namespace ravok::app
