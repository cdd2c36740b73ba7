/*
 * Turns the events of one server into service calls and folds the answers into one published
 * state. A load reads the stored user id, then the roles, then the roster; a member action is
 * packed into a closure that act sends, and its success leads to reload, which fetches members and
 * bans together. Because handlers overlap, each copies state() only after its last wait, changes
 * its own fields and publishes without waiting again. Reloads are numbered so that an older answer
 * cannot replace a newer one. The caller's rank and roles are worked out from the state on demand.
 */
#include "features/servers/bloc/server_members_bloc.h"

#include <QPointer>
#include <utility>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "features/servers/servers_log.h"
#include "shared/design/links/settled_refresh.h"

namespace ravok::servers {

using network::Role;
using network::ServerBan;
using network::ServerMember;

// Takes the first match, while memberById takes the last, so the two can differ if the roster
// holds an id twice.
std::optional<ServerMember> ServerMembersState::self() const {
  for (const ServerMember& member : members) {
    if (member.userId == selfUserId) return member;
  }
  return std::nullopt;
}

network::ServerRole ServerMembersState::callerRole() const {
  const std::optional<ServerMember> me = self();
  return me ? me->role : network::ServerRole::member;
}

Rank ServerMembersState::callerRank() const {
  const std::optional<ServerMember> me = self();
  // Ownership is judged by the member's server role, not by the role ids. Until the roster holds
  // the caller, the rank is worked out from no role ids and no ownership.
  return rankOf(me ? me->roleIds : std::nullopt, callerRole() == network::ServerRole::owner, roles);
}

QList<Role> ServerMembersState::assignable() const { return assignableRoles(roles, callerRank()); }

QList<Role> ServerMembersState::rolesOf(const ServerMember& member) const { return heldRoles(member.roleIds, roles); }

std::optional<ServerMember> ServerMembersState::memberById(const QString& userId) const {
  // Searches from the back, so the last of several entries with one id wins.
  for (auto it = members.crbegin(); it != members.crend(); ++it) {
    if (it->userId == userId) return *it;
  }
  return std::nullopt;
}

ServerMembersBloc::ServerMembersBloc(ServerMembersServices services, std::optional<network::Permissions> permissions,
                                     QString serverId, QObject* parent)
    : Bloc(QStringLiteral("ServerMembersBloc"), ServerMembersState{}, parent),
      services_(services),
      permissions_(std::move(permissions)),
      serverId_(std::move(serverId)) {
  nudges_ = services_.nudge.about(serverId_, [this] { add(ServerMembersPermissionsNudged{}); });
  // The doorbells pass the id of whichever server rang, so both listeners filter by id themselves;
  // the nudge above is subscribed for this server's id.
  botCommandsChanged_ = services_.doorbells.onBotCommandsChanged([this](const QString& id) {
    if (id == serverId_) add(ServerMembersDoorbellRang{});
  });
  membersChanged_ = services_.doorbells.onMembersChanged([this](const QString& id) {
    if (id == serverId_) add(ServerMembersDoorbellRang{});
  });
}

void ServerMembersBloc::close() {
  // The listeners capture this and add events, so they go before the base closes.
  nudges_ = Subscription();
  botCommandsChanged_ = Subscription();
  membersChanged_ = Subscription();
  Bloc::close();
}

QCoro::Task<ServerMembersState> ServerMembersBloc::refresh() {
  // Both ready and error count as settled. A failed refresh of a ready roster publishes ready
  // again with a raised actionErrorSerial, which ends the wait too.
  const auto settled = [](const ServerMembersState& s) { return s.status != ServerMembersStatus::loading; };
  co_return co_await design::refreshUntilSettled<ServerMembersState, ServerMembersEvent>(
      *this, ServerMembersRefreshRequested{}, settled);
}

QCoro::Task<network::BotAsk> ServerMembersBloc::readBotAsk(QString botHandle) {
  const QJsonObject screen = co_await services_.api.botAddScreen(std::move(botHandle));
  // If "ask" is missing or is no object, toObject gives an empty object, and fromJson works from
  // that.
  co_return network::BotAsk::fromJson(screen.value(QLatin1String("ask")).toObject());
}

QCoro::Task<void> ServerMembersBloc::handle(ServerMembersEvent event) {
  ServerMembersService& api = services_.api;
  // Copied so that the closures below carry the id themselves and do not reach through this.
  const QString server = serverId_;
  if (std::holds_alternative<ServerMembersLoadRequested>(event)) co_return co_await load();
  if (std::holds_alternative<ServerMembersRefreshRequested>(event)) co_return co_await reload(true);
  if (std::holds_alternative<ServerMembersPermissionsNudged>(event)) {
    QPointer<ServerMembersBloc> self(this);
    // Roles come first, so the roster that follows is shown against the new ladder. The status is
    // not set to loading, and the present list stays visible meanwhile.
    co_await readRoles();
    if (!self) co_return;
    co_return co_await reload(false);
  }
  if (std::holds_alternative<ServerMembersDoorbellRang>(event)) {
    // In the error status a ring does nothing; the next load or refresh reads the roster anyway.
    if (state().status == ServerMembersStatus::ready) {
      co_await reload(false);
    } else if (state().status == ServerMembersStatus::loading) {
      // The load's roster may have been read before this change: the load reads it again.
      rangWhileLoading_ = reloadsStarted_;
    }
    co_return;
  }
  if (std::holds_alternative<ServerLeaveRequested>(event)) co_return co_await leave();

  // The member actions differ only in the call they make, so each becomes a closure and act gives
  // them all the same ending. The ids are copied into it, which leaves the closure independent of
  // the event.
  std::function<QCoro::Task<void>()> request;
  if (auto* e = std::get_if<ServerMemberKickRequested>(&event)) {
    request = [&api, server, user = e->userId] { return api.kickMember(server, user); };
  } else if (auto* e = std::get_if<ServerMemberBanRequested>(&event)) {
    request = [&api, server, user = e->userId] { return api.banMember(server, user); };
  } else if (auto* e = std::get_if<ServerMemberUnbanRequested>(&event)) {
    request = [&api, server, user = e->userId] { return api.unbanMember(server, user); };
  } else if (auto* e = std::get_if<ServerMemberVoiceMuteRequested>(&event)) {
    if (e->muted) {
      request = [&api, server, user = e->userId] { return api.voiceMuteMember(server, user); };
    } else {
      request = [&api, server, user = e->userId] { return api.voiceUnmuteMember(server, user); };
    }
  } else if (auto* e = std::get_if<ServerMemberVoiceDisconnectRequested>(&event)) {
    request = [&api, server, user = e->userId] { return api.voiceDisconnectMember(server, user); };
  } else if (auto* e = std::get_if<ServerMemberVoiceMoveRequested>(&event)) {
    request = [&api, server, user = e->userId, channel = e->channelId] {
      return api.voiceMoveMember(server, user, channel);
    };
  } else if (auto* e = std::get_if<ServerMemberRoleAssigned>(&event)) {
    request = [&api, server, user = e->userId, role = e->roleId] { return api.assignRole(server, user, role); };
  } else if (auto* e = std::get_if<ServerMemberRoleRemoved>(&event)) {
    request = [&api, server, user = e->userId, role = e->roleId] { return api.removeRole(server, user, role); };
  } else if (auto* e = std::get_if<ServerBotReadAllRequested>(&event)) {
    request = [&api, server, bot = e->botUserId, on = e->on] { return api.setBotReadAll(server, bot, on); };
  } else if (auto* e = std::get_if<ServerOwnershipTransferRequested>(&event)) {
    request = [&api, server, user = e->userId] { return api.transferOwnership(server, user); };
  }
  // Stays empty when no branch matched, and then nothing is sent.
  if (request) co_await act(std::move(request));
}

QCoro::Task<void> ServerMembersBloc::load() {
  QPointer<ServerMembersBloc> self(this);
  std::optional<QString> me;
  // A failed read does not stop the load: selfUserId becomes empty and the caller counts as a
  // plain member.
  try {
    me = co_await services_.tokens.getUserId();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("reading the signed-in user"),
                 describeException(std::current_exception()));
  }
  if (!self) co_return;
  // Copied after the wait. Lists from an earlier load stay in the loading state, and
  // actionErrorSerial is kept so that it only ever rises.
  ServerMembersState loading = state();
  loading.status = ServerMembersStatus::loading;
  loading.selfUserId = me.value_or(QString());
  loading.actionError = {};
  publishState(std::move(loading));
  co_await readRoles();
  if (!self) co_return;
  co_await reload(false);
  if (!self) co_return;
  // A doorbell that rang before the shown roster's read started is in it already.
  const std::optional<quint64> rang = std::exchange(rangWhileLoading_, std::nullopt);
  // Say the load's roster read is number 1. A ring before it started stored 0, and 0 >= 1 fails,
  // so nothing more is read. A ring while it was under way stored 1, and 1 >= 1 reads once more.
  // If a read numbered 2 has been shown since, 1 >= 2 fails again.
  if (rang && *rang >= newestShown_ && state().status == ServerMembersStatus::ready) co_await reload(false);
}

QCoro::Task<void> ServerMembersBloc::readRoles() {
  QPointer<ServerMembersBloc> self(this);
  std::optional<QList<Role>> read;
  try {
    QList<Role> listed = co_await services_.api.listRoles(serverId_);
    // The screen may have gone while the roles came: its services and id went with it.
    if (!self) co_return;
    co_await services_.roleCache.write(serverId_, listed);
    read = std::move(listed);
  } catch (...) {
    // The cache below stands in; a failed roles read never fails the load.
  }
  if (!self) co_return;
  if (!read) {
    try {
      QList<Role> cached = co_await services_.roleCache.read(serverId_);
      // An empty cache counts as no answer and leaves the roles held as they are, whereas an empty
      // list from the service replaces them.
      if (!cached.isEmpty()) read = std::move(cached);
    } catch (...) {
      log::failure(logCategory(), QStringLiteral("reading the cached roles"),
                   describeException(std::current_exception()));
    }
    if (!self) co_return;
  }
  // Copied only now, so a roster published by another handler during the waits is not overwritten.
  ServerMembersState next = state();
  if (read) next.roles = std::move(*read);
  publishState(std::move(next));
}

// permissions_ is fixed at construction; a permission nudge re-reads roles and roster but does not
// change this answer.
bool ServerMembersBloc::mayBan() const { return network::permits(permissions_, network::Permission::banMembers); }

QCoro::Task<QList<ServerBan>> ServerMembersBloc::readBans() {
  // Without the permission the request is not sent at all.
  if (!mayBan()) co_return QList<ServerBan>();
  try {
    co_return co_await services_.api.listBans(serverId_);
  } catch (...) {
    // A 403 means the bans are not ours to see: no bans, and the roster still loads.
    const std::optional<network::ApiException> refused = network::apiExceptionOf(std::current_exception());
    // Any other failure, including one that is no ApiException, is rethrown and fails the whole
    // reload.
    if (!refused || refused->statusCode() != 403) throw;
  }
  co_return QList<ServerBan>();
}

// Takes its own copy of the list, because reload moves the original into the state afterwards.
// Members with a blank id get no stamp.
QCoro::Task<void> ServerMembersBloc::writeFaces(QList<ServerMember> members) {
  if (!services_.faces) co_return;
  std::vector<sync::StampedFace> stamps;
  stamps.reserve(members.size());
  for (const ServerMember& m : members) {
    if (!m.userId.trimmed().isEmpty())
      stamps.push_back(sync::StampedFace{m.userId, m.avatar, m.displayName, m.username});
  }
  try {
    co_await services_.faces->upsertManyStamped(network::FaceKind::user, std::move(stamps), std::nullopt);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("storing the faces of a server's members"),
                 describeException(std::current_exception()));
  }
}

QCoro::Task<void> ServerMembersBloc::reload(bool keepOnFailure) {
  QPointer<ServerMembersBloc> self(this);
  // Numbered before the first wait, so the numbers follow the order of starting, not of answering.
  const quint64 number = ++reloadsStarted_;
  QList<ServerMember> members;
  QList<ServerBan> bans;
  std::exception_ptr failure;
  try {
    members = co_await services_.api.listMembers(serverId_);
    if (!self) co_return;
    co_await writeFaces(members);
    if (!self) co_return;
    // A failure here discards the members just read as well: the state takes both lists or
    // neither.
    bans = co_await readBans();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // A re-read that started later has been shown already: this answer is older than what the
  // screen holds.
  if (number < newestShown_) co_return;
  newestShown_ = number;
  ServerMembersState next = state();
  if (failure) {
    // A refresh keeps status and lists and only reports the failure. The other callers switch to
    // error, though the old lists remain in the state.
    if (keepOnFailure) {
      next.actionError = failureLine(failure);
      ++next.actionErrorSerial;
    } else {
      next.status = ServerMembersStatus::error;
      next.error = failureLine(failure);
    }
  } else {
    next.status = ServerMembersStatus::ready;
    next.members = std::move(members);
    next.bans = std::move(bans);
  }
  publishState(std::move(next));
}

QCoro::Task<void> ServerMembersBloc::act(std::function<QCoro::Task<void>()> request) {
  QPointer<ServerMembersBloc> self(this);
  std::exception_ptr failure;
  try {
    // request is a parameter held by this coroutine, so its captures live until the service has
    // answered.
    co_await request();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    ServerMembersState next = state();
    next.actionError = failureLine(failure);
    // Two identical refusals in a row take the serial from 3 to 4 to 5, which tells them apart
    // even when the text is the same.
    ++next.actionErrorSerial;
    publishState(std::move(next));
    co_return;
  }
  // The action has already succeeded, so a failure of this read shows as the error status and not
  // as the action's error.
  co_await reload(false);
}

QCoro::Task<void> ServerMembersBloc::leave() {
  QPointer<ServerMembersBloc> self(this);
  std::exception_ptr failure;
  try {
    co_await services_.api.leaveServer(serverId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  ServerMembersState next = state();
  if (failure) {
    next.actionError = failureLine(failure);
    ++next.actionErrorSerial;
  } else {
    // No re-read follows, unlike after the other actions: only the flag is raised, and the lists
    // stay as they were.
    next.left = true;
  }
  publishState(std::move(next));
}

}  // namespace ravok::servers
