#pragma once
// The pages of a server's people: "ServerMembersPage" and "ServerRolesPage" from the route's
// `ServerRouteArgs`, each over a holder of its own made from the service registry when the page is
// made and closed with it. Below 720 pixels a role opens in a sheet of its own form; the socket's
// "server_members_changed" and "bot_commands_changed" ring the members holder. The same place makes
// the members holders of the workspace and the ports of every server's user cards: the profile
// route, the conversations' new-chat sheet, the window's friends holder as the friend verb's scope,
// the block list, the face directory, the local audio preferences, the voice channel holder and the
// voice channel directory.
//
// Main thread.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/router_pages.h"
#include "app/server_screens.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/views/server_user_cards.h"

namespace ravok {
namespace conversations {
class PresenceFacts;
}
namespace people {
class FriendsCubit;
}
}  // namespace ravok

namespace ravok::app {

// What the cards reach in screens made after the server screens, bound late.
struct ServerCardDoors {
  std::function<void(QObject* context, QString userId)> showNewChat;
  // The window's own friends holder; none before the services exist.
  std::function<people::FriendsCubit*()> rootFriends;
  std::function<conversations::PresenceFacts*()> presence;
};

class ServerPeople {
 public:
  virtual ~ServerPeople() = default;
  // A members holder of the server over the service registry; the caller owns and closes it.
  virtual std::unique_ptr<servers::ServerMembersBloc> membersFor(const QString& serverId,
                                                                 const std::optional<network::Permissions>& rights) = 0;
  virtual servers::UserCardPorts cardPorts() = 0;
};

// Adds the two pages, and "ChannelPlaceholderPage" for a channel route without its channel, to
// `directory`; what it returns holds what they share and must outlive them.
std::shared_ptr<ServerPeople> addServerPeoplePages(PageDirectory& directory, ServerScreensParts parts,
                                                   ServerCardDoors doors);

}  // namespace ravok::app
