/*
 * Turns role events into service calls and publishes the resulting states. handle() sends loads
 * and nudges to the inherited load(), while creating, editing, deleting and reordering each wrap
 * their request in a closure for the inherited write(). read() gathers the user id, roles, members
 * and permissions one after another and publishes them together, so rank and holder counts match
 * the roles beside them. The bloc may be destroyed during a wait, so the reading code checks a
 * QPointer to itself before it touches members again.
 */
#include "features/servers/bloc/server_roles_bloc.h"

#include <QPointer>

#include "core/network/api_exception.h"
#include "features/servers/role_texts.h"

namespace ravok::servers {

using network::Role;
using network::ServerMember;

QList<Role> ServerRolesState::ordinary() const {
  QList<Role> out;
  for (const Role& role : roles) {
    if (!role.isEveryone) out.append(role);
  }
  return out;
}

std::optional<Role> ServerRolesState::everyone() const {
  for (const Role& role : roles) {
    if (role.isEveryone) return role;
  }
  return std::nullopt;
}

TextLine ServerRolesState::reorderRefusal(const QStringList& topFirst) const {
  // An empty line stands for allowed: reorder() tests the result as a condition and sends only
  // when it is empty.
  if (reorderAllowed(topFirst, roles, rank)) return {};
  return [](const l10n::AppLocalizations& texts) { return reorderRefusedLine(texts); };
}

RoleDraft ServerRolesState::newRoleDraft() const {
  QList<std::optional<qint64>> colors;
  for (const Role& role : roles) colors.append(role.color);
  return RoleDraft{QString(), nextRoleColor(colors), {}, false, false};
}

ServerRolesBloc::ServerRolesBloc(network::ServerApi& api, storage::SignedInDevice& tokens,
                                 sync::ServerPermissionsNudge& nudge,
                                 std::optional<network::Permissions> routePermissions, network::ServerRole routeRole,
                                 QString serverId, QObject* parent)
    : LadderListBloc(QStringLiteral("ServerRolesBloc"), ServerRolesState{}, nudge, serverId,
                     ServerRolesPermissionsNudged{}, parent),
      api_(api),
      tokens_(tokens),
      routeOwner_(routeRole == network::ServerRole::owner),
      serverId_(std::move(serverId)) {
  // The base starts from a default state, so the route's permissions need a second publish. They
  // answer mayGrant() until a read finds listed ones; the status stays loading.
  ServerRolesState initial;
  initial.actorPermissions = std::move(routePermissions);
  publishState(std::move(initial));
}

QCoro::Task<void> ServerRolesBloc::handle(ServerRolesEvent event) {
  if (std::holds_alternative<ServerRolesLoadRequested>(event) ||
      std::holds_alternative<ServerRolesPermissionsNudged>(event)) {
    co_await load();
  } else if (auto* create = std::get_if<ServerRoleCreateRequested>(&event)) {
    // The local pointer hides the method of the same name, hence the explicit this.
    co_await this->create(create->draft);
  } else if (auto* edit = std::get_if<ServerRoleEditRequested>(&event)) {
    // Which role it is, as the list stands when the event arrives.
    const std::optional<Role> everyone = state().everyone();
    // Stays false for an id the list does not hold, so such an edit is sent in full, like one of
    // an ordinary role.
    bool botRole = false;
    for (const Role& role : state().roles) {
      if (role.id == edit->roleId && role.botId) botRole = true;
    }
    co_await this->edit(edit->roleId, edit->draft, everyone && everyone->id == edit->roleId, botRole);
  } else if (auto* remove = std::get_if<ServerRoleDeleteRequested>(&event)) {
    co_await this->remove(remove->roleId);
  } else if (auto* reorder = std::get_if<ServerRolesReorderRequested>(&event)) {
    co_await this->reorder(reorder->roleIds);
  }
}

QCoro::Task<void> ServerRolesBloc::read() {
  QPointer<ServerRolesBloc> self(this);
  // Carries the exception out of the catch block, so that a failure of any wait above ends in the
  // one readFailed() call, skipped when the holder is gone.
  std::exception_ptr failure;
  try {
    // Each read resumes only while the holder stands: its services and ids go with it.
    const std::optional<QString> me = co_await tokens_.getUserId();
    if (!self) co_return;
    const QList<Role> roles = co_await api_.listRoles(serverId_);
    if (!self) co_return;
    const QList<ServerMember> members = co_await api_.listMembers(serverId_);
    if (!self) co_return;
    const Rank rank = callerRank(members, me.value_or(QString()), routeOwner_, roles);
    const QHash<QString, int> holders = roleHolderCounts(members, roles);
    // Catches its own failures, so a server list that cannot be read does not spoil the roles
    // already fetched.
    const std::optional<network::Permissions> listed = co_await listedPermissions();
    if (!self) co_return;
    // Copied after the last wait, so that what concurrent handlers published meanwhile, such as
    // `saving`, is not overwritten with older values.
    ServerRolesState next = state();
    next.status = ServerRolesStatus::ready;
    next.roles = roles;
    next.rank = rank;
    next.holders = holders;
    if (listed) next.actorPermissions = listed;
    next.actionError = {};
    publishState(std::move(next));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) readFailed(failure);
}

QCoro::Task<std::optional<network::Permissions>> ServerRolesBloc::listedPermissions() {
  QPointer<ServerRolesBloc> self(this);
  try {
    const QList<network::ServerSummary> servers = co_await api_.listServers();
    if (!self) co_return std::nullopt;
    for (const network::ServerSummary& server : network::openable(servers)) {
      if (server.id == serverId_) co_return server.permissions;
    }
  } catch (...) {
    // The permissions the holder has stay.
  }
  // Reached after a failure and also when the server is not among the openable ones.
  co_return std::nullopt;
}

QCoro::Task<void> ServerRolesBloc::create(RoleDraft draft) {
  // The closure is a plain function returning the task of sendCreate(), which takes the draft by
  // value into its own coroutine frame; the running request therefore does not depend on the
  // closure's captures.
  const auto request = [this, draft] { return sendCreate(draft); };
  co_await write(request);
}

QCoro::Task<void> ServerRolesBloc::sendCreate(RoleDraft draft) {
  co_await api_.createRole(serverId_, draft.name.trimmed(), draft.color, draft.permissions, draft.displaySeparately,
                           draft.mentionable);
}

QCoro::Task<void> ServerRolesBloc::edit(QString roleId, RoleDraft draft, bool everyone, bool botRole) {
  // @everyone takes permissions alone; a bot's own role keeps its name.
  RoleEdit change{roleId, std::nullopt, std::nullopt, draft.permissions, std::nullopt, std::nullopt};
  if (!everyone && !botRole) change.name = draft.name.trimmed();
  if (!everyone) {
    // Two levels of optional: a draft without a colour still yields a ColorEdit, holding none,
    // whereas an unset change.color means the edit carries no colour at all.
    change.color = network::ColorEdit{draft.color};
    change.displaySeparately = draft.displaySeparately;
    change.mentionable = draft.mentionable;
  }
  const auto request = [this, change] { return sendEdit(change); };
  co_await write(request);
}

QCoro::Task<void> ServerRolesBloc::sendEdit(RoleEdit change) {
  co_await api_.editRole(serverId_, change.roleId, change.name, change.color, change.permissions,
                         change.displaySeparately, change.mentionable);
}

QCoro::Task<void> ServerRolesBloc::remove(QString roleId) {
  const auto request = [this, roleId] { return api_.deleteRole(serverId_, roleId); };
  co_await write(request);
}

QCoro::Task<void> ServerRolesBloc::reorder(QStringList roleIds) {
  // Checked against the roles and rank held now, before any wait.
  if (TextLine refusal = state().reorderRefusal(roleIds)) {
    // Nothing is sent, and `saving` stays as it is.
    ServerRolesState refused = state();
    refused.actionError = std::move(refusal);
    publishState(std::move(refused));
    co_return;
  }
  const auto request = [this, roleIds] { return sendReorder(roleIds); };
  co_await write(request);
}

QCoro::Task<void> ServerRolesBloc::sendReorder(QStringList roleIds) { co_await api_.reorderRoles(serverId_, roleIds); }

}  // namespace ravok::servers
