#pragma once
// Builds the command menu's index from what the shell can see: every conversation of the list
// (groups as chats, the rest as people), every server with its cached channels (kinds the app does
// not know are left out), and the members of the server selected in the workspace, each person
// once (a member who is also the other side of a direct chat is listed as the chat). A failing
// channel or member read gives an empty list for it and the load goes on; nothing is shown.
//
// Main thread. The cached channels are read one server after another; the only network call is one
// member listing, and only while a server is selected.

#include <QList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/home/command_search.h"
#include "features/home/shell_sources.h"

namespace ravok::home {

struct CommandIndexSources {
  QList<ConversationRow> conversations;
  QList<navigation::ServerRouteArgs> servers;
  std::optional<navigation::ServerRouteArgs> selectedServer;
  CommandIndexReads* reads = nullptr;  // none: no channels and no members
};

QCoro::Task<CommandIndex> loadCommandIndex(CommandIndexSources sources);

// The sources as the shell's holders stand now (each may be missing).
CommandIndexSources commandIndexSources(const ShellSources& shell);

}  // namespace ravok::home
