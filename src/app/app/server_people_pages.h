#pragma once
// The pages of a server's people: "ServerMembersPage" and "ServerRolesPage" from the route's
// `ServerRouteArgs`, each over a holder of its own made from the service registry when the page is
// made and closed with it. Below 720 pixels a role opens in a sheet of its own form; the socket's
// "server_members_changed" and "bot_commands_changed" ring the members holder.
//
// Main thread.

#include <memory>

#include "app/router_pages.h"
#include "app/server_screens.h"

namespace ravok::app {

// Adds the two pages, and "ChannelPlaceholderPage" for a channel route without its channel, to
// `directory`; what it returns holds what they share and must outlive them.
std::shared_ptr<void> addServerPeoplePages(PageDirectory& directory, ServerScreensParts parts);

}  // namespace ravok::app
