/*
 * Moves the app to a server or a channel, choosing between routes and the workspace by window
 * size. The other openers end in `openServer` when they have a server to show, except the channel
 * one, which builds a server page with the channel above it on the router. Without a router no
 * move is made.
 */
#include "features/servers/server_openers.h"

#include "core/deeplink/app_links.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/bloc/server_workspace_cubit.h"

namespace ravok::servers {

namespace {

// The listed row of that id, when the list is ready and has it.
std::optional<ServerRow> listedRow(const ServerOpeners& openers, const QString& serverId) {
  const ServerListReady* ready = openers.list ? openers.list->ready() : nullptr;
  if (!ready) return std::nullopt;
  for (const ServerRow& row : ready->servers) {
    // Returned as a copy, so the caller's row does not depend on the list's state staying as it
    // is.
    if (row.id == serverId) return row;
  }
  return std::nullopt;
}

}  // namespace

QString serverLocation(const QString& serverId) {
  return QStringLiteral("/servers/") + deeplink::escapeComponent(serverId);
}

void openServer(const ServerOpeners& openers, const navigation::ServerRouteArgs& server) {
  if (!openers.router) return;
  if (openers.isCompact()) {
    openers.router->go(serverLocation(server.serverId), QVariant::fromValue(server));
    return;
  }
  // The location "/servers" names no server, so the choice goes to the workspace before the move.
  if (openers.workspace) openers.workspace->selectServer(server);
  openers.router->go(QStringLiteral("/servers"));
}

void openChannelOverServer(const ServerOpeners& openers, const navigation::ChannelRouteArgs& channel,
                           const navigation::ServerRouteArgs& server) {
  if (!openers.router) return;
  const QString location = serverLocation(server.serverId);
  if (navigation::topLocationOf(*openers.router) != location) {
    const std::optional<ServerRow> row = listedRow(openers, server.serverId);
    openers.router->go(location, QVariant::fromValue(row ? serverArgsOf(*row) : server));
  }
  openers.router->push(location + QStringLiteral("/channels/") + deeplink::escapeComponent(channel.channelId),
                       QVariant::fromValue(channel));
}

void openJoinedServer(const ServerOpeners& openers, const network::ServerJoinResult& joined) {
  // Opening uses the summary from the join answer, so it does not wait for the refresh to bring
  // the new row.
  if (openers.list) openers.list->add(ServerListRefreshRequested{});
  openServer(openers, serverArgsOfSummary(joined.server));
}

void openServerAfterAdd(const ServerOpeners& openers, const QString& serverId) {
  // Only an id is given here; the name, role and permissions that the route arguments need come
  // from the listed row.
  if (const std::optional<ServerRow> row = listedRow(openers, serverId)) {
    openServer(openers, serverArgsOf(*row));
    return;
  }
  if (openers.router && openers.router->canPop()) openers.router->pop();
}

}  // namespace ravok::servers
