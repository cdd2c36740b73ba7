/*
 * Derives the rows of a channel's permission editor from the loaded overrides, roles and members,
 * and runs the loads and writes behind them. handle() sends load requests and nudges to load(),
 * and passes everything else to write() with send() as the request. read() fetches the parts one
 * after another and publishes them together with the caller's rank, so the rows never mix an old
 * list with a new one. The state's queries compute their rows anew on each call, and all ladder
 * checks compare against that rank.
 */
#include "features/servers/bloc/channel_overrides_bloc.h"

#include <QPointer>

#include "core/identity/user_label.h"

namespace ravok::servers {

using network::ChannelOverride;
using network::OverrideTarget;
using network::Role;
using network::ServerMember;

// The pointer leads into `members`, so it holds only while this state lives and the list is
// unchanged; null when the id is not listed.
const ServerMember* ChannelOverridesState::memberById(const QString& userId) const {
  for (const ServerMember& member : members) {
    if (member.userId == userId) return &member;
  }
  return nullptr;
}

const Role* ChannelOverridesState::roleById(const QString& roleId) const {
  for (const Role& role : roles) {
    if (role.id == roleId) return &role;
  }
  return nullptr;
}

Rank ChannelOverridesState::rankOfMember(const ServerMember& member) const {
  return rankOf(member.roleIds, member.role == network::ServerRole::owner, roles);
}

// Strictly below: a caller at position 5 may act on a role at 4, but not on another at 5. Only the
// owner is free of the comparison.
bool ChannelOverridesState::mayActOnRole(const Role& role) const {
  return rank.isOwner || role.position < rank.position;
}

bool ChannelOverridesState::mayActOnMember(const ServerMember& member) const {
  if (rank.isOwner) return true;
  // Positions compare strictly, and the owner stands above every position.
  return member.role != network::ServerRole::owner && rankOfMember(member).position < rank.position;
}

// Two passes put the everyone role first and leave the others in list order, without sorting by
// position.
QList<Role> ChannelOverridesState::rolesInEditorOrder() const {
  QList<Role> out;
  for (const Role& role : roles) {
    if (role.isEveryone) out.append(role);
  }
  for (const Role& role : roles) {
    if (!role.isEveryone) out.append(role);
  }
  return out;
}

// Goes through roles and members rather than through the overrides, which is why an override whose
// target is gone yields no row.
QList<OverrideTargetRow> ChannelOverridesState::walk(bool withOverride) const {
  const auto find = [this](OverrideTarget kind, const QString& id) -> const ChannelOverride* {
    for (const ChannelOverride& stored : overrides) {
      if (stored.targetKind == kind && stored.targetId == id) return &stored;
    }
    return nullptr;
  };
  QList<OverrideTargetRow> out;
  for (const Role& role : rolesInEditorOrder()) {
    const ChannelOverride* stored = find(OverrideTarget::role, role.id);
    // Keeps a target when having an override matches what was asked: with `withOverride` true
    // those that have one pass, with false those that have none.
    if ((stored != nullptr) != withOverride) continue;
    // The ladder filters only new targets. Existing overrides are listed even when the caller may
    // not change them; mayEdit() tells those apart.
    if (!withOverride && !mayActOnRole(role)) continue;
    // "Everyone" reads the same in both languages here.
    out.append(OverrideTargetRow{OverrideTarget::role, role.id,
                                 role.isEveryone ? QStringLiteral("Everyone") : role.name, role.color,
                                 stored ? *stored : ChannelOverride{OverrideTarget::role, role.id, {}, {}}});
  }
  for (const ServerMember& member : members) {
    const ChannelOverride* stored = find(OverrideTarget::member, member.userId);
    if ((stored != nullptr) != withOverride) continue;
    if (!withOverride && !mayActOnMember(member)) continue;
    out.append(OverrideTargetRow{OverrideTarget::member, member.userId,
                                 identity::resolveUserName(member.displayName, member.userId, member.username),
                                 std::nullopt,
                                 stored ? *stored : ChannelOverride{OverrideTarget::member, member.userId, {}, {}}});
  }
  return out;
}

QList<OverrideTargetRow> ChannelOverridesState::targets() const { return walk(true); }

QList<OverrideTargetRow> ChannelOverridesState::addable() const { return walk(false); }

// A member who is no longer listed cannot be edited, not even by the owner, because the member is
// looked up before any rank is compared.
bool ChannelOverridesState::mayEdit(const OverrideTargetRow& row) const {
  if (row.kind == OverrideTarget::member) {
    const ServerMember* member = memberById(row.targetId);
    return member && mayActOnMember(*member);
  }
  if (rank.isOwner) return true;
  const Role* role = roleById(row.targetId);
  // A role missing from the list counts as position 0, so a caller at position 3 may edit its row
  // and a caller at 0 may not.
  return (role ? role->position : 0) < rank.position;
}

// The base is initialised before the members, so it receives `serverId` intact before the last
// initialiser moves it away.
ChannelOverridesBloc::ChannelOverridesBloc(network::ServerApi& api, storage::SignedInDevice& tokens, QString channelId,
                                           sync::ServerPermissionsNudge& nudge, network::ServerRole routeRole,
                                           QString serverId, QObject* parent)
    : LadderListBloc(QStringLiteral("ChannelOverridesBloc"), ChannelOverridesState{}, nudge, serverId,
                     ChannelOverridesPermissionsNudged{}, parent),
      api_(api),
      tokens_(tokens),
      channelId_(std::move(channelId)),
      routeOwner_(routeRole == network::ServerRole::owner),
      serverId_(std::move(serverId)) {}

QCoro::Task<void> ChannelOverridesBloc::handle(ChannelOverridesEvent event) {
  if (std::holds_alternative<ChannelOverridesLoadRequested>(event) ||
      std::holds_alternative<ChannelOverridesPermissionsNudged>(event)) {
    co_await load();
  } else {
    // The request holds its own copy of the event and stays in this coroutine's frame until
    // write() has finished with it.
    const auto request = [this, event] { return send(event); };
    co_await write(request);
  }
}

// Any failing call abandons the whole read: nothing is published from the parts that did arrive,
// and the failure goes to readFailed().
QCoro::Task<void> ChannelOverridesBloc::read() {
  QPointer<ChannelOverridesBloc> self(this);
  std::exception_ptr failure;
  try {
    // Each read resumes only while the holder stands: its services and ids go with it.
    const QString me = (co_await tokens_.getUserId()).value_or(QString());
    if (!self) co_return;
    const QList<ChannelOverride> overrides = co_await api_.listChannelOverrides(channelId_);
    if (!self) co_return;
    const QList<Role> roles = co_await api_.listRoles(serverId_);
    if (!self) co_return;
    const QList<ServerMember> members = co_await api_.listMembers(serverId_);
    if (!self) co_return;
    // Copied only after the last wait, so that whatever other events changed meanwhile, such as
    // `saving`, is carried on rather than overwritten with old values.
    ChannelOverridesState next = state();
    next.status = ChannelOverridesStatus::ready;
    next.overrides = overrides;
    next.roles = roles;
    next.members = members;
    next.rank = callerRank(members, me, routeOwner_, roles);
    next.actionError = {};
    publishState(std::move(next));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The holder may have gone while the failing call was pending; then there is nobody left to
  // tell.
  if (self) readFailed(failure);
}

// Catches nothing, so a failed call reaches write() as an exception. The event is taken by value
// because it must outlive the wait.
QCoro::Task<void> ChannelOverridesBloc::send(ChannelOverridesEvent event) {
  if (auto* set = std::get_if<ChannelOverrideSetRequested>(&event)) {
    co_await api_.setChannelOverride(channelId_, set->override_);
  } else if (auto* remove = std::get_if<ChannelOverrideRemoveRequested>(&event)) {
    co_await api_.deleteChannelOverride(channelId_, remove->kind, remove->targetId);
  }
}

}  // namespace ravok::servers
