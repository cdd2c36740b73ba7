#pragma once
// Opening a server or a channel from anywhere in the app (the shell, notifications, the join,
// create and bot-add flows): on a compact window by route ("/servers/<id>", the channel route
// pushed above the server page), on a wide one by choosing in the workspace holder and going to
// "/servers".
//
// Main thread. The router, the workspace holder and the list are the app's; an opener without a
// workspace holder or list does what it can without it.

#include <QPointer>
#include <QString>
#include <functional>

#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/network/server_invite_api.h"

namespace ravok::servers {

class ServerListBloc;
class ServerWorkspaceCubit;

struct ServerOpeners {
  QPointer<navigation::Router> router;
  QPointer<ServerWorkspaceCubit> workspace;
  QPointer<ServerListBloc> list;
  // The window's size class now: compact below 720 wide or 480 on the shortest side.
  std::function<bool()> compact;

  bool isCompact() const { return compact && compact(); }
};

// "/servers/" and the escaped id.
QString serverLocation(const QString& serverId);

void openServer(const ServerOpeners& openers, const navigation::ServerRouteArgs& server);
// The server page first unless it is on top already (with the listed row's record when the list
// has one, else the given one), then the channel pushed above it.
void openChannelOverServer(const ServerOpeners& openers, const navigation::ChannelRouteArgs& channel,
                           const navigation::ServerRouteArgs& server);
// A refresh of the list, then the joined server opened.
void openJoinedServer(const ServerOpeners& openers, const network::ServerJoinResult& joined);
// After a bot was added to a server: the listed server opened, else one page back when there is one.
void openServerAfterAdd(const ServerOpeners& openers, const QString& serverId);

}  // namespace ravok::servers
