#pragma once
// The servers' screens as the app composes them: the one server list and badge holders of the
// registry, the run's workspace holder, the join and create flows over the router and the
// window's size, their pages in the router's page directory ("JoinServerPage" on "/servers/join"
// and "/servers/join/:code", "CreateServerPage" on "/servers/create", "ServerPage" on
// "/servers/:serverId", "ServerInvitePage" and "ChannelOverridesPage" on their routes), and the
// screen that links
// open on: an invite link, from outside or tapped in a chat, opens the join dialog there (a page
// on compact windows) already looking its code up.
//
// Main thread. The registry's holders are looked up on first use (after start-up has built the
// registry); the parts must outlive every page the directory makes.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>

#include "app/router_pages.h"
#include "core/deeplink/app_links.h"
#include "core/lifecycle/app_quit.h"
#include "features/servers/pages/invite_view_model.h"
#include "features/servers/pages/server_workspace_view_model.h"
#include "features/servers/people_doors.h"
#include "features/servers/server_flows.h"

namespace ravok {
namespace design {
class OverlayPresenter;
}
namespace l10n {
class Translations;
}
namespace navigation {
class Router;
}
namespace servers {
class ServerBadgesCubit;
class ServerListBloc;
class ServerWorkspaceCubit;
}  // namespace servers
}  // namespace ravok

namespace ravok::app {

class BotPages;
class ServiceRegistry;
class ServerPeople;

struct ServerScreensParts {
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  ServiceRegistry* registry = nullptr;
  // The run's one workspace holder.
  servers::ServerWorkspaceCubit* workspace = nullptr;
  // The window's size now: compact windows take pages instead of dialogs.
  std::function<QSizeF()> windowSize;
  // The voice channel's holder as the server screens use it, and the voice rooms of the workspace.
  servers::VoiceChannels* voice = nullptr;
  // The bodies of text channels on screen; none: the workspace shows a stand-in.
  std::function<std::unique_ptr<servers::ChannelBody>(std::shared_ptr<servers::ChannelChatBloc>,
                                                      const navigation::ChannelRouteArgs&, bool)>
      channelBodies;
  // The bodies of secret channels on screen; none: the workspace shows a stand-in.
  std::function<std::unique_ptr<servers::SecretChannelBody>(std::shared_ptr<servers::SecretChannelBloc>,
                                                            const navigation::ChannelRouteArgs&, bool)>
      secretBodies;
  // The bots room's screens for the members pages (none: their plain bots list).
  std::shared_ptr<BotPages> bots;
  servers::VoicePanes voicePanes;
  // The people screens' profiles, reports and blocks.
  servers::ServerPeopleDoors people;
  // The members holders and the cards' ports (the server people pages make them); none in the
  // pages that make them.
  ServerPeople* serverPeople = nullptr;
  // The conversation screens' direct conversation with a user (its id), made when missing.
  std::function<QCoro::Task<QString>(QString userId)> ensureDirectConversation;
};

class ServerScreens final : public deeplink::LinkContext {
 public:
  explicit ServerScreens(ServerScreensParts parts);
  ~ServerScreens() override;

  servers::ServerListBloc& list();
  // The texts, overlays and surfaces of the server screens now.
  servers::ServersEnv env() { return flows().env; }
  // Channels' notification levels, made on first use.
  servers::NotificationLevels* levels();
  // The secret channels' reader calls, made on first use.
  servers::SecretReaderCalls* readerCalls();
  // Made on first use, held for the run.
  servers::ServerBadgesCubit& badges();
  servers::ServerWorkspaceCubit& workspace() { return *parts_.workspace; }
  servers::ServerFlows flows();
  // What the server menus and the workspace are given.
  servers::ServerMenuPorts menuPorts();
  servers::ServerWorkspaceParts workspaceParts();
  QPointer<navigation::Router> router() const { return parts_.router; }
  // What the invite reads and sends through, over the registry.
  servers::InvitePorts invitePorts(const servers::ServersEnv& env);

  // The flows from the shell's entries, over `context` (what follows a dialog happens only while it lives).
  void openJoinServer(QObject* context);
  void openCreateServer(QObject* context);

  // LinkContext: where links tapped or handed in open.
  void push(const QString& location) override;
  QCoro::Task<void> showJoinServer(std::optional<QString> code) override;

 private:
  struct Services;
  struct Channels;
  Services& services();
  Channels& channels();
  // The service's support mail address, a setting of the build.
  static QString supportAddress();
  static QCoro::Task<std::vector<storage::Friend>> readFriends(storage::AppDatabase& database);
  static QCoro::Task<QSet<QString>> memberIdsOf(network::ServerApi& api, QString serverId);
  static QCoro::Task<void> newSecretChannel(servers::ServersEnv env, ServerPeople* people, network::ServerApi& api,
                                            QPointer<servers::ServerChannelsBloc> channels, QString serverId,
                                            QPointer<navigation::Router> router);

  ServerScreensParts parts_;
  std::unique_ptr<Services> services_;
  QObject anchor_;  // what the link-opened dialogs live over
  design::SystemClipboard clipboard_;
  std::unique_ptr<servers::CopyingShareSheet> share_;
};

// Adds the join and create pages to `directory`; the returned screens hold what they share and must
// outlive the directory's pages.
std::shared_ptr<ServerScreens> addServerPages(PageDirectory& directory, ServerScreensParts parts);

}  // namespace ravok::app
