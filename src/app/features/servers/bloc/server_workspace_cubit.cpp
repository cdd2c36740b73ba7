/*
 * Keeps the whole selection as one value and replaces it on each change. Small edits go through
 * copyWith(), while choosing another server, or losing one, starts from a default state that
 * carries over only whether the pane is open. Every copyWith() call here except the one in
 * clearLostServer() also lowers lostChannel. The two reconcile methods correct the choice against
 * fresh lists, and seen_ is restarted whenever the server changes, so that one server's history is
 * not applied to the next.
 */
#include "features/servers/bloc/server_workspace_cubit.h"

#include <QHashFunctions>

namespace ravok::servers {

using navigation::ChannelRouteArgs;
using navigation::ServerRouteArgs;

namespace {

// The leading flag separates an absent server from a present one, and the has_value() flag
// separates unknown permissions from known ones that happen to hash to 0.
size_t hashOf(const std::optional<ServerRouteArgs>& server, size_t seed) {
  if (!server) return qHashMulti(seed, false);
  return qHashMulti(seed, true, server->serverId, server->name, static_cast<int>(server->role),
                    server->permissions.has_value(),
                    server->permissions ? network::qHash(*server->permissions) : size_t(0));
}

size_t hashOf(const std::optional<ChannelRouteArgs>& channel, size_t seed) {
  return channel ? qHashMulti(seed, true, navigation::qHash(*channel)) : qHashMulti(seed, false);
}

// The channel as the list now names it and what it now allows.
ChannelRouteArgs refreshed(const ChannelRouteArgs& chosen, const ListedChannel& listed) {
  ChannelRouteArgs next = chosen.withChannelName(listed.name);
  // Unknown listed permissions must not erase the known ones; the name has no such case and is
  // taken as it comes.
  if (listed.permissions) next.permissions = listed.permissions;
  return next;
}

// The channel after a list of `serverId`: refreshed, gone (none), or kept when of another server.
std::optional<ChannelRouteArgs> reconciled(const std::optional<ChannelRouteArgs>& chosen, const QString& serverId,
                                           const QHash<QString, ListedChannel>& listed) {
  // With a channel of server A chosen, a list of server B says nothing about it, so it comes back
  // untouched; so does an empty choice.
  if (!chosen || chosen->serverId != serverId) return chosen;
  const auto it = listed.constFind(chosen->channelId);
  if (it == listed.cend()) return std::nullopt;
  return refreshed(*chosen, *it);
}

}  // namespace

ServerWorkspaceState ServerWorkspaceState::copyWith(const ServerWorkspaceEdit& edit) const {
  ServerWorkspaceState next = *this;
  // The test asks whether a function was given, the call yields its value. So cleared() empties
  // the field, while a default, empty Replacement leaves it alone.
  if (edit.server) next.server = edit.server();
  if (edit.channel) next.channel = edit.channel();
  if (edit.contextOpen) next.contextOpen = *edit.contextOpen;
  if (edit.contextKind) next.contextKind = *edit.contextKind;
  if (edit.permissionsChannel) next.permissionsChannel = edit.permissionsChannel();
  if (edit.revealChannelId) next.revealChannelId = edit.revealChannelId();
  if (edit.lostChannel) next.lostChannel = *edit.lostChannel;
  if (edit.lostServer) next.lostServer = *edit.lostServer;
  return next;
}

size_t qHash(const ServerWorkspaceState& state, size_t seed) {
  // Each step seeds the next, so the position of a value counts: the same channel hashed as the
  // chosen one or as the permissions one takes a different path.
  size_t h = hashOf(state.server, seed);
  h = hashOf(state.channel, h);
  h = qHashMulti(h, state.contextOpen, static_cast<int>(state.contextKind));
  h = hashOf(state.permissionsChannel, h);
  h = qHashMulti(h, state.revealChannelId.has_value(), state.revealChannelId.value_or(QString()), state.lostChannel,
                 state.lostServer);
  return h;
}

ServerWorkspaceCubit::ServerWorkspaceCubit(QObject* parent)
    : Cubit(QStringLiteral("ServerWorkspaceCubit"), ServerWorkspaceState{}, parent) {}

void ServerWorkspaceCubit::emitState(ServerWorkspaceState next) { setState(std::move(next)); }

void ServerWorkspaceCubit::selectServer(const ServerRouteArgs& server) {
  // seen_ is left running here: the server may already have been listed, and restarting would
  // forget that.
  if (state().server && state().server->serverId == server.serverId) {
    emitState(state().copyWith({.server = replacedBy<ServerRouteArgs>(server), .lostChannel = false}));
    return;
  }
  // Must come with every new server. Otherwise a server just joined could be dropped as lost
  // because the previous one had been listed.
  seen_.restart();
  ServerWorkspaceState fresh;
  fresh.server = server;
  fresh.contextOpen = state().contextOpen;
  emitState(fresh);
}

void ServerWorkspaceCubit::selectChannel(const ChannelRouteArgs& channel) {
  emitState(state().copyWith({.channel = replacedBy<ChannelRouteArgs>(channel), .lostChannel = false}));
}

void ServerWorkspaceCubit::clearChannel() {
  emitState(state().copyWith({.channel = cleared<ChannelRouteArgs>(), .lostChannel = false}));
}

void ServerWorkspaceCubit::clearServer() { deselect(false); }

void ServerWorkspaceCubit::revealChannel(const ServerRouteArgs& server, const QString& channelId) {
  if (state().server && state().server->serverId == server.serverId) {
    // The open channel stays chosen; only the request to scroll is added.
    emitState(state().copyWith({.server = replacedBy<ServerRouteArgs>(server),
                                .revealChannelId = replacedBy<QString>(channelId),
                                .lostChannel = false}));
    return;
  }
  seen_.restart();
  ServerWorkspaceState fresh;
  fresh.server = server;
  fresh.contextOpen = state().contextOpen;
  fresh.revealChannelId = channelId;
  emitState(fresh);
}

void ServerWorkspaceCubit::clearReveal() {
  // With nothing to clear it stops here, which also leaves a raised lostChannel standing.
  if (!state().revealChannelId) return;
  emitState(state().copyWith({.revealChannelId = cleared<QString>(), .lostChannel = false}));
}

void ServerWorkspaceCubit::showMembers() {
  // Clearing permissionsChannel keeps a rule of this class: it is set only while contextKind is
  // permissions.
  emitState(state().copyWith({.contextOpen = true,
                              .contextKind = ContextKind::members,
                              .permissionsChannel = cleared<ChannelRouteArgs>(),
                              .lostChannel = false}));
}

void ServerWorkspaceCubit::showPermissions(const ChannelRouteArgs& channel) {
  emitState(state().copyWith({.contextOpen = true,
                              .contextKind = ContextKind::permissions,
                              .permissionsChannel = replacedBy<ChannelRouteArgs>(channel),
                              .lostChannel = false}));
}

void ServerWorkspaceCubit::toggleContext() {
  // A pane open on permissions gives false here, so it stays open and switches to members; one
  // open on members gives true and closes.
  const bool showingMembers = state().contextOpen && state().contextKind == ContextKind::members;
  emitState(state().copyWith({.contextOpen = !showingMembers,
                              .contextKind = ContextKind::members,
                              .permissionsChannel = cleared<ChannelRouteArgs>(),
                              .lostChannel = false}));
}

void ServerWorkspaceCubit::closeContext() {
  if (!state().contextOpen) return;
  emitState(state().copyWith({.contextOpen = false,
                              .contextKind = ContextKind::members,
                              .permissionsChannel = cleared<ChannelRouteArgs>(),
                              .lostChannel = false}));
}

void ServerWorkspaceCubit::clearLostServer() {
  if (state().lostServer) emitState(state().copyWith({.lostServer = false}));
}

void ServerWorkspaceCubit::clearLostChannel() {
  if (state().lostChannel) emitState(state().copyWith({.lostChannel = false}));
}

void ServerWorkspaceCubit::deselect(bool lost) {
  seen_.restart();
  // Server, channel, permissions channel and pending reveal all go by starting from the default
  // state.
  ServerWorkspaceState next;
  next.contextOpen = state().contextOpen;
  next.lostServer = lost;
  emitState(next);
}

void ServerWorkspaceCubit::reconcile(const QSet<QString>& serverIds) {
  if (isClosed() || !state().server) return;
  // seen_ is told about lists that contain the server too, since it must learn of the listing
  // before a later absence can count as a loss.
  if (seen_.forgets(serverIds.contains(state().server->serverId))) deselect(true);
}

void ServerWorkspaceCubit::reconcileChannels(const QString& serverId, const QHash<QString, ListedChannel>& listed,
                                             const QSet<QString>& droppedIds) {
  // A reference to the held state, so everything needed is read from it before emitState()
  // replaces it.
  const ServerWorkspaceState& now = state();
  const std::optional<ChannelRouteArgs> permissions = reconciled(now.permissionsChannel, serverId, listed);
  const bool permissionsLost = now.permissionsChannel && !permissions;
  const std::optional<ChannelRouteArgs> channel = reconciled(now.channel, serverId, listed);
  const ContextKind kind = permissionsLost ? ContextKind::members : now.contextKind;
  // Passes when no channel was chosen or the chosen one survived. Copying the current state keeps
  // the pending reveal and both lost flags.
  if (!now.channel || channel) {
    ServerWorkspaceState next = now;
    next.channel = channel;
    next.permissionsChannel = permissions;
    next.contextKind = kind;
    emitState(next);
    return;
  }
  // The chosen channel is gone.
  ServerWorkspaceState next;
  // Built from a default state, so a pending reveal is dropped along with the channel; the server,
  // the pane and a surviving permissions channel are carried over.
  next.server = now.server;
  next.contextOpen = now.contextOpen;
  next.contextKind = kind;
  next.permissionsChannel = permissions;
  next.lostChannel = droppedIds.contains(now.channel->channelId);
  emitState(next);
}

}  // namespace ravok::servers
