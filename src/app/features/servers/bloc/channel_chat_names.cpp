// Names, roles and bots of the server as the thread needs them: the roster (members with their
// names, handles, name colours, roles and bots), the roles with the role cache standing in, the
// bots that read the channel, and what the sender profiles of messages teach. Every failure here
// is silent: the roster falls back to empty, the roles to the cache, and a failed refresh keeps
// the state.

#include "core/identity/user_label.h"
#include "features/servers/bloc/channel_chat_bloc.h"
#include "features/servers/role_ladder.h"

namespace ravok::servers {

namespace {

sync::StampedFace faceOf(const QString& userId, const std::optional<QString>& avatar,
                         const std::optional<QString>& displayName, const std::optional<QString>& username) {
  return sync::StampedFace{userId, avatar, displayName, username};
}

}  // namespace

// Members are read first and roles after them, because a name colour and a member's roles need
// both lists. A throw from the member read, the directory write or the role fallback leaves an
// empty roster, and refreshNames() takes empty names as the sign to keep what it has.
QCoro::Task<ChannelChatBloc::Roster> ChannelChatBloc::roster() {
  Self self(this);
  Roster out;
  if (!ports_.servers) co_return out;
  ChannelServerReads& servers = *ports_.servers;
  sync::FaceDirectory* faces = ports_.faces;
  const QString serverId = serverId_;
  QList<network::ServerMember> members;
  QList<network::Role> roles;
  bool failed = false;
  try {
    members = co_await servers.listMembers(serverId);
    if (gone(self)) co_return out;
    if (faces) {
      std::vector<sync::StampedFace> stamps;
      stamps.reserve(members.size());
      for (const network::ServerMember& m : members) {
        if (!m.userId.trimmed().isEmpty()) stamps.push_back(faceOf(m.userId, m.avatar, m.displayName, m.username));
      }
      co_await faces->upsertManyStamped(network::FaceKind::user, std::move(stamps), std::nullopt);
      if (gone(self)) co_return out;
    }
    roles = co_await this->roles();
  } catch (...) {
    failed = true;
  }
  if (failed || gone(self)) co_return Roster();
  out.roles = roles;
  for (const network::ServerMember& m : members) {
    out.names.insert(m.userId, identity::resolveUserName(m.displayName, m.userId, m.username));
    if (m.username && !m.username->isEmpty()) out.handles.insert(m.userId, *m.username);
    // A member whose held roles give no colour gets no entry, so a missing key means no name
    // colour of their own.
    if (const std::optional<qint64> color = nameColorValueOf(heldRoles(m.roleIds, roles))) {
      out.nameColors.insert(m.userId, *color);
    }
    // open() sets myUserId_ before it starts the roster; with the id unset, the user's own roles
    // would not be collected.
    if (m.userId == myUserId_ && m.roleIds) {
      for (const QString& id : *m.roleIds) out.myRoleIds.insert(id);
    }
    if (m.isBot) {
      out.seatedBots.insert(m.userId);
      if (m.readAll) out.readAllBots.append(m.userId);
    }
  }
  co_return out;
}

QCoro::Task<QList<network::Role>> ChannelChatBloc::roles() {
  Self self(this);
  if (!ports_.servers) co_return QList<network::Role>();
  ChannelServerReads& servers = *ports_.servers;
  RoleCache* cache = ports_.cache;
  // Copied before the first await, since the bloc may be destroyed while the read is under way.
  const QString serverId = serverId_;
  bool failed = false;
  QList<network::Role> listed;
  try {
    listed = co_await servers.listRoles(serverId);
    if (!self) co_return listed;
    if (cache) co_await cache->write(serverId, listed);
  } catch (...) {
    // Only a flag is set here because a coroutine cannot co_await inside a catch handler, and the
    // cache read below has to be awaited.
    failed = true;
  }
  if (!failed) co_return listed;
  if (!self || !cache) co_return QList<network::Role>();
  // This read stands outside the try, so a throw goes to the caller; roster() catches it and comes
  // back empty.
  co_return co_await cache->read(serverId);
}

// With no read-all bot in the roster the server is not asked at all. If the roster has A and B and
// the channel answers A, the result is A; if that request fails, it is both A and B.
QCoro::Task<QStringList> ChannelChatBloc::readAllHere(Roster known) {
  if (!ports_.servers || known.readAllBots.isEmpty()) co_return QStringList();
  ChannelServerReads& servers = *ports_.servers;
  try {
    const QStringList bots = co_await servers.channelReadAllBots(channelId_);
    co_return bots;
  } catch (...) {
  }
  co_return known.readAllBots;
}

QCoro::Task<ChannelChatBloc::Senders> ChannelChatBloc::senders(QList<network::ChannelMessage> messages) {
  Self self(this);
  QHash<QString, network::ChannelSender> profiles;
  QStringList order;
  // The last profile kept for an id wins, while order lists the id once, at its first place.
  // Someone who is the sender of one message and the usedBy of another ends with the usedByUser
  // profile, as that pass runs last.
  const auto keep = [&](const QString& userId, const std::optional<network::ChannelSender>& profile) {
    if (userId.isEmpty() || !profile) return;
    if (!profiles.contains(userId)) order.append(userId);
    profiles.insert(userId, *profile);
  };
  for (const network::ChannelMessage& m : messages) keep(m.fromUser, m.sender);
  for (const network::ChannelMessage& m : messages) keep(m.botId.value_or(QString()), m.bot);
  for (const network::ChannelMessage& m : messages) keep(m.usedBy.value_or(QString()), m.usedByUser);
  sync::FaceDirectory* faces = ports_.faces;
  // A deleted person's profile is never published as a name: the directory marks them deleted.
  QStringList deletedPeople;
  for (const QString& id : order) {
    const network::ChannelSender& p = profiles.value(id);
    // Deleted bots are left in: their names are still published and they are reported through
    // deletedBots.
    if (p.deleted && !p.isBot) deletedPeople.append(id);
  }
  // Taken out before the directory is called, so a failing markDeleted() cannot let these names
  // through. The ids stay in order, which is why the stamping loop checks profiles again.
  for (const QString& id : deletedPeople) profiles.remove(id);
  if (faces) {
    try {
      for (const QString& id : deletedPeople) {
        co_await faces->markDeleted(id);
        if (!self) co_return Senders();
      }
    } catch (...) {
    }
  }
  Senders out;
  if (profiles.isEmpty()) co_return out;
  if (faces && self) {
    std::vector<sync::StampedFace> stamps;
    for (const QString& id : order) {
      if (!profiles.contains(id)) continue;
      const network::ChannelSender& p = profiles.value(id);
      stamps.push_back(faceOf(id, p.avatar, p.displayName, p.username));
    }
    try {
      co_await faces->upsertManyStamped(network::FaceKind::user, std::move(stamps), std::nullopt);
    } catch (...) {
    }
  }
  // Built from locals alone, so no check of self is needed after the last await.
  for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
    out.names.insert(it.key(), identity::resolveUserName(it->displayName, it.key(), it->username));
    if (it->isBot) out.bots.insert(it.key());
    if (it->isBot && it->deleted) out.deletedBots.insert(it.key());
  }
  co_return out;
}

// Only adds or overwrites, so what earlier pages taught stays. It changes the passed state and
// leaves emitting to the caller.
void ChannelChatBloc::teach(ChannelChatReady& ready, const Senders& senders) {
  ready.bots.unite(senders.bots);
  ready.deletedBots.unite(senders.deletedBots);
  for (auto it = senders.names.constBegin(); it != senders.names.constEnd(); ++it) {
    ready.senderNames.insert(it.key(), it.value());
  }
}

// Not a plain query: a true answer also notes the id. Of two messages from the same unknown
// sender, the first asks for a refresh and the second does not while the id stays noted.
bool ChannelChatBloc::needsNamesOf(const QString& userId, const ChannelChatReady& ready) {
  if (ready.names.contains(userId) || namesAsked_.contains(userId)) return false;
  namesAsked_.insert(userId);
  return true;
}

QCoro::Task<void> ChannelChatBloc::refreshNames() {
  Self self(this);
  const Roster known = co_await roster();
  if (gone(self)) co_return;
  const QStringList readAll = co_await readAllHere(known);
  if (gone(self) || !ready() || known.names.isEmpty()) co_return;
  // The state is copied after both awaits and emitted without another, so messages that arrived
  // during the reads are not lost.
  ChannelChatReady next = *ready();
  // Must run before takeRoster() replaces names. With names {a, b} and a new roster {a, c}, b
  // moves to senderNames, so the old messages of someone who left keep their name.
  for (auto it = next.names.constBegin(); it != next.names.constEnd(); ++it) {
    if (!known.names.contains(it.key())) next.senderNames.insert(it.key(), it.value());
  }
  takeRoster(next, known, readAll);
  emitReady(std::move(next));
}

void ChannelChatBloc::takeRoster(ChannelChatReady& ready, const Roster& roster, const QStringList& readAll) {
  ready.names = roster.names;
  ready.handles = roster.handles;
  ready.nameColors = roster.nameColors;
  ready.roles = roster.roles;
  ready.myRoleIds = roster.myRoleIds;
  ready.seatedBots = roster.seatedBots;
  ready.readAllHere = readAll;
  // United rather than replaced, unlike the fields above: a bot that has left the server must
  // still count as a bot on its old messages.
  ready.bots.unite(roster.seatedBots);
}

}  // namespace ravok::servers
