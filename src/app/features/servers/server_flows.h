#pragma once
// Joining and creating a server: on desktop windows a form dialog (380 wide for joining, 560 for
// creating) whose result opens the server once the dialog has closed, while the screen that opened
// it is still there; on compact windows the pages "/servers/join" ("/servers/join/<code>" with a
// code) and "/servers/create", which open the server themselves. A code from a link is used in its
// normalised form (the raw text when it does not normalise, so the lookup reports it), and the
// dialog starts already looking it up. Closing a dialog opens nothing, even when an answer comes
// later.
//
// Main thread. Each flow completes when its dialog has closed (at once for a page).

#include <QObject>
#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/servers/bloc/join_server_bloc.h"
#include "features/servers/pages/create_server_view_model.h"
#include "features/servers/pages/join_server_view_model.h"
#include "features/servers/server_openers.h"
#include "features/servers/servers_env.h"

namespace ravok::servers {

struct ServerFlows {
  ServersEnv env;
  ServerOpeners openers;
  InviteLookups& invites;
};

// The list's membership check (none without a list: nobody counts as a member).
MemberOf memberOfList(QPointer<ServerListBloc> list);

QCoro::Task<void> showJoinServer(ServerFlows flows, QPointer<QObject> context, std::optional<QString> code);
QCoro::Task<void> showCreateServer(ServerFlows flows, QPointer<QObject> context);

// The bodies of the pages: each opens what it made on the next loop turn (the move leaves the page).
JoinServerViewModel* joinServerPageModel(const ServerFlows& flows, std::optional<QString> code, QObject* parent);
CreateServerViewModel* createServerPageModel(const ServerFlows& flows, QObject* parent);

}  // namespace ravok::servers
