#pragma once
// What is chosen in the servers workspace of wide windows: the server, its channel, the context
// pane (members, or a channel's permission overrides) and a channel the channel list is asked to
// scroll to. One holder for the app's run, so that the shell, the voice bar and the openers can
// choose from anywhere and the choice survives leaving the servers branch. The workspace screen
// reports what the server list and the channel list hold, so that the choice never points at a
// server or channel that is gone: one that disappears after it was seen is dropped and raises a
// lost flag, which the screen lowers once it told the user.
//
// A reconciled channel takes its listed name and its listed permissions, so that an open channel's
// gates follow what the service now allows; a rename alone changes only the name.
//
// Main thread. The state compares by value: an equal state is not published again.

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/base/state_holder.h"
#include "core/navigation/route_args.h"
#include "shared/design/widgets/selection_controller.h"

namespace ravok::servers {

enum class ContextKind { members, permissions };

// One input of `copyWith` for a field that may become absent: a function that yields the new
// value (absent included); an empty function keeps the field.
template <typename T>
using Replacement = std::function<std::optional<T>()>;

template <typename T>
Replacement<T> replacedBy(std::optional<T> value) {
  return [value] { return value; };
}
template <typename T>
Replacement<T> cleared() {
  return [] { return std::optional<T>(); };
}

struct ServerWorkspaceEdit {
  Replacement<navigation::ServerRouteArgs> server = {};
  Replacement<navigation::ChannelRouteArgs> channel = {};
  std::optional<bool> contextOpen = {};
  std::optional<ContextKind> contextKind = {};
  Replacement<navigation::ChannelRouteArgs> permissionsChannel = {};
  Replacement<QString> revealChannelId = {};
  std::optional<bool> lostChannel = {};
  std::optional<bool> lostServer = {};
};

struct ServerWorkspaceState {
  std::optional<navigation::ServerRouteArgs> server;
  std::optional<navigation::ChannelRouteArgs> channel;
  bool contextOpen = false;
  ContextKind contextKind = ContextKind::members;
  std::optional<navigation::ChannelRouteArgs> permissionsChannel;
  std::optional<QString> revealChannelId;
  bool lostChannel = false;
  bool lostServer = false;

  bool operator==(const ServerWorkspaceState&) const = default;
  ServerWorkspaceState copyWith(const ServerWorkspaceEdit& edit) const;
};

size_t qHash(const ServerWorkspaceState& state, size_t seed = 0);

// What a ready channel list says of one channel.
struct ListedChannel {
  QString name;
  std::optional<network::Permissions> permissions;  // none: unknown, the chosen ones stay
  bool operator==(const ListedChannel&) const = default;
};

class ServerWorkspaceCubit : public Cubit<ServerWorkspaceState> {
 public:
  explicit ServerWorkspaceCubit(QObject* parent = nullptr);

  // The same server: its fresher record, the rest kept. Another: a fresh choice of that server,
  // the pane as open as it was, showing members.
  void selectServer(const navigation::ServerRouteArgs& server);
  void selectChannel(const navigation::ChannelRouteArgs& channel);
  void clearChannel();
  void clearServer();
  // Asks the channel list to show the channel; another server is chosen afresh first.
  void revealChannel(const navigation::ServerRouteArgs& server, const QString& channelId);
  void clearReveal();
  void showMembers();
  void showPermissions(const navigation::ChannelRouteArgs& channel);
  // Open and showing members: closes; otherwise opens on members.
  void toggleContext();
  void closeContext();
  void clearLostServer();
  void clearLostChannel();

  // The ids of a ready server list: a chosen server that was listed once and is gone now is
  // dropped with the lost flag; one not listed yet (just made or joined) stays.
  void reconcile(const QSet<QString>& serverIds);
  // A ready channel list of one server: the chosen channel and the permissions channel take
  // their listed name and permissions, or go when unlisted (a channel that was dropped from the
  // list while shown raises the lost flag; one missing from the first list, a stale link, goes
  // silently). A pane whose permissions channel went stays open and shows members.
  void reconcileChannels(const QString& serverId, const QHash<QString, ListedChannel>& listed,
                         const QSet<QString>& droppedIds);

 private:
  void deselect(bool lost);
  void emitState(ServerWorkspaceState next);

  design::ListBackedSelection seen_;
};

}  // namespace ravok::servers
