// Roles of a server on their ladder, who holds them, and the channels' exceptions. Whoever holds
// manage_roles makes, edits, deletes, reorders and hands out roles, but only those strictly below
// their own highest role (the owner: all of them), and never grants a permission they do not hold
// themselves. @everyone takes permissions and nothing else and is held by every member; a bot's own
// role keeps its name and holder. Exceptions belong to whoever holds manage_channels in the
// channel; a secret channel has none. A change that alters what members may do or see rings the
// doorbells of exactly those members.

#include <QJsonArray>
#include <QUuid>

#include "server_refusals.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

ApiError roleGone() { return ApiError{404, QStringLiteral("ROLE_NOT_FOUND"), QStringLiteral("no such role")}; }
ApiError everyoneFixed() {
  return ApiError{400, QStringLiteral("EVERYONE_ROLE_FIXED"), QStringLiteral("@everyone takes permissions only")};
}
// Refuses if any granted bit is missing from held. With held 0b0110, granting 0b0011 leaves 0b0001
// and is refused, while 0b0010 leaves nothing and passes. An empty grant passes whatever is held.
void requireGrantable(PermissionMask held, PermissionMask granted) {
  if (granted & ~held) {
    throw ApiError{403, QStringLiteral("GRANT_REFUSED"), QStringLiteral("you can't grant what you don't hold")};
  }
}

// A role's name: 1 to 32 code points once trimmed, and not "everyone" in any case.
QString roleName(const QJsonObject& body) {
  const QString name = body::requiredString(body, QStringLiteral("name")).trimmed();
  // Counting UTF-32 units makes a character outside the basic plane, such as most emoji, count
  // once; QString's own size would count it as two.
  const qsizetype points = name.toUcs4().size();
  if (points == 0 || points > 32 || name.toLower() == QLatin1String("everyone")) {
    throw ApiError{400, QStringLiteral("ROLE_NAME_INVALID"), QStringLiteral("role names are 1 to 32 characters")};
  }
  return name;
}

// "color": none or a 24-bit RGB number.
std::optional<qint64> colorOf(const QJsonObject& body) {
  return body::optionalInteger(body, QStringLiteral("color"), 0, 0xFFFFFF);
}

// A missing key reads as false, but an explicit null is refused because it is neither undefined
// nor a boolean. editRole therefore checks that the key is present before calling this, or leaving
// a flag out would clear it.
bool flag(const QJsonObject& body, const char* key) {
  const QJsonValue v = body.value(QLatin1String(key));
  if (!v.isUndefined() && !v.isBool()) throw body::invalid(QLatin1String(key), QStringLiteral("true or false"));
  return v.toBool();
}

// The ordinary roles (all but @everyone) numbered 1 (bottom) to n (top), in the given order, top first.
void renumber(SqliteDb& db, const QStringList& topFirst) {
  // Of three roles, the first gets 3, the second 2 and the last 1. Each is an update of its own,
  // so callers wrap this in a transaction to keep a half-numbered ladder from being stored.
  for (qsizetype i = 0; i < topFirst.size(); ++i) {
    db.prepare("UPDATE roles SET position = ? WHERE id = ?")
        .bind(1, qint64(topFirst.size() - i))
        .bind(2, topFirst[i])
        .run();
  }
}

// Keeps the order of server.roles(). createRole and deleteRole pass the result to renumber, which
// takes it as top first, so they depend on roles() coming in that order.
QStringList ordinaryIds(const ServerModel& server) {
  QStringList ids;
  for (const RoleRow& role : server.roles()) {
    if (!role.isEveryone) ids << role.id;
  }
  return ids;
}

QJsonObject rolesReply(const ServerModel& server) {
  QJsonArray roles;
  for (const RoleRow& role : server.roles()) roles.append(role.json());
  return QJsonObject{{"roles", roles}};
}

}  // namespace

ApiReply ServiceCore::listRoles(const Request& r) {
  return ApiReply{200, rolesReply(memberView(r.params[0], r.caller->userId))};
}

ApiReply ServiceCore::createRole(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const PermissionMask held = server.serverPermissions(r.caller->userId);
  require(held, perm::manageRoles);
  const QString name = roleName(r.body);
  const std::optional<qint64> color = colorOf(r.body);
  const PermissionMask permissions =
      r.body.contains("permissions") ? maskOf(r.body.value("permissions"), QStringLiteral("permissions")) : 0;
  requireGrantable(held, permissions);
  const int most = options_.serverLimits.rolesPerServer;
  // server.roles() includes @everyone, so it counts toward the limit: with a limit of 10, nine
  // ordinary roles already fill it.
  if (server.roles().size() >= most) {
    throw ApiError{403, QStringLiteral("ROLE_CAP_REACHED"), QStringLiteral("too many roles"),
                   QJsonObject{{"max", most}}};
  }
  // A new role starts at the bottom of the ladder, just above @everyone.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  db_->transaction([&] {
    // The new id goes last in the list, which moves the existing roles up by one and frees
    // position 1. With two roles they become 3 and 2; the update for the new id matches no row
    // yet, and the insert below then takes position 1.
    renumber(*db_, ordinaryIds(server) << id);
    db_->prepare(
           "INSERT INTO roles (id, server_id, name, color, position, permissions, display_separately, mentionable) "
           "VALUES (?, ?, ?, ?, 1, ?, ?, ?)")
        .bind(1, id)
        .bind(2, server.id())
        .bind(3, name)
        .bind(4, color)
        .bind(5, qint64(permissions))
        .bind(6, qint64(flag(r.body, "display_separately")))
        .bind(7, qint64(flag(r.body, "mentionable")))
        .run();
  });
  // The model is loaded again because server was read before the insert and doesn't contain the
  // new role.
  return ApiReply{201, serverModel(server.id()).role(id)->json()};
}

// Edits only the fields present in the body: the stored row is copied, the given fields are
// replaced in the copy, and the whole copy is written back. All checks come before the write, so a
// refused field leaves the role as it was.
ApiReply ServiceCore::editRole(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const RoleRow* role = server.role(r.params[1]);
  if (!role) throw roleGone();
  const PermissionMask held = server.serverPermissions(r.caller->userId);
  require(held, perm::manageRoles);
  if (!server.mayTouchRole(r.caller->userId, *role)) throw ladderRefused();
  const QJsonObject& b = r.body;
  const bool styled =
      b.contains("name") || b.contains("color") || b.contains("display_separately") || b.contains("mentionable");
  if (role->isEveryone && styled) throw everyoneFixed();
  // Only the name of a bot's role is fixed here; its colour, flags and permissions can still be
  // edited.
  if (!role->botId.isEmpty() && b.contains("name")) throw forbidden();
  RoleRow next = *role;
  if (b.contains("name")) next.name = roleName(b);
  if (b.contains("color")) next.color = colorOf(b);
  if (b.contains("display_separately")) next.displaySeparately = flag(b, "display_separately");
  if (b.contains("mentionable")) next.mentionable = flag(b, "mentionable");
  if (b.contains("permissions")) {
    // If the role holds 0b011 and 0b110 is sent, only the added 0b100 is checked against the
    // caller's permissions. This lets a caller edit a role that already has a permission they
    // lack.
    next.permissions = maskOf(b.value("permissions"), QStringLiteral("permissions"));
    // What the role held may stay or go; only what is added must be the caller's to give.
    requireGrantable(held, next.permissions & ~role->permissions);
  }
  db_->prepare(
         "UPDATE roles SET name = ?, color = ?, permissions = ?, display_separately = ?, mentionable = ? WHERE id = ?")
      .bind(1, next.name)
      .bind(2, next.color)
      .bind(3, qint64(next.permissions))
      .bind(4, qint64(next.displaySeparately))
      .bind(5, qint64(next.mentionable))
      .bind(6, next.id)
      .run();
  // The model passed on is the one loaded before the update, while the reply below reads the role
  // afresh.
  ringDoorbells(server);
  return ApiReply{200, serverModel(server.id()).role(next.id)->json()};
}

ApiReply ServiceCore::deleteRole(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const RoleRow* role = server.role(r.params[1]);
  if (!role) throw roleGone();
  // These two refusals come before the permission check, so @everyone and bot roles give the same
  // answer to every member who asks.
  if (role->isEveryone) throw everyoneFixed();
  if (!role->botId.isEmpty()) throw forbidden();
  require(server.serverPermissions(r.caller->userId), perm::manageRoles);
  if (!server.mayTouchRole(r.caller->userId, *role)) throw ladderRefused();
  const QString id = role->id;
  QStringList remaining = ordinaryIds(server);
  remaining.removeAll(id);
  db_->transaction([&] {
    // Assignments and channel exceptions go together with the role, so none is left pointing at an
    // id that no longer exists. The target_kind condition matters because member exceptions share
    // the same target_id column.
    db_->prepare("DELETE FROM member_roles WHERE role_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM channel_overrides WHERE target_kind = 'role' AND target_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM roles WHERE id = ?").bind(1, id).run();
    // Closes the gap the deleted role leaves: with positions 4, 3, 2, 1 and the role at 2 removed,
    // the others become 3, 2, 1.
    renumber(*db_, remaining);
  });
  ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

// Takes the complete new order of the ordinary roles, top first. A list that sameIdsOnce doesn't
// accept against the current roles gets a 409, so the client can reload and try again.
ApiReply ServiceCore::reorderRoles(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString& caller = r.caller->userId;
  require(server.serverPermissions(caller), perm::manageRoles);
  const std::optional<QStringList> ordered = sameIdsOnce(r.body, QStringLiteral("role_ids"), ordinaryIds(server));
  if (!ordered) throw ApiError{409, QStringLiteral("ROLE_ORDER_STALE"), QStringLiteral("the roles changed meanwhile")};
  const QStringList& wanted = *ordered;
  // Below the owner, only roles under the caller's own may move, and only to places under it.
  if (!server.isOwner(caller)) {
    const qint64 rank = server.rankOf(caller);
    for (qsizetype i = 0; i < wanted.size(); ++i) {
      const qint64 now = server.role(wanted[i])->position;
      const qint64 next = wanted.size() - i;
      // Roles that keep their place pass at any height. For a caller of rank 3, swapping the roles
      // at 2 and 1 is fine, but moving the role at 2 up to 3 fails on its new place, and the role
      // at 3 coming down fails on its old one.
      if (now != next && (now >= rank || next >= rank)) throw ladderRefused();
    }
  }
  db_->transaction([&] { renumber(*db_, wanted); });
  ringDoorbells(server);
  return ApiReply{200, rolesReply(serverModel(server.id()))};
}

namespace {

// The three ids that identify one row of member_roles, in the order in which both statements of
// assignRole bind them.
struct HeldRoleChange {
  QString serverId;
  QString userId;
  QString roleId;
};

}  // namespace

// Serves both giving and taking a role: PUT inserts the row and any other method deletes it. Both
// directions pass the same checks, so a role the caller may not hand out can't be taken away by
// them either.
ApiReply ServiceCore::assignRole(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const HeldRoleChange change{server.id(), r.params[1], r.params[2]};
  const RoleRow* role = server.role(change.roleId);
  if (!role) throw roleGone();
  if (!server.isMember(change.userId)) throw memberGone();
  if (role->isEveryone) {
    throw ApiError{400, QStringLiteral("EVERYONE_ROLE_NOT_ASSIGNABLE"), QStringLiteral("every member holds it")};
  }
  // A bot's role can be neither given to someone else nor taken from its bot.
  if (!role->botId.isEmpty()) throw forbidden();
  require(server.serverPermissions(r.caller->userId), perm::manageRoles);
  if (!server.mayTouchRole(r.caller->userId, *role)) throw ladderRefused();
  const bool give = r.method == "PUT";
  // OR IGNORE turns giving a role that is already held into a write without changes instead of an
  // error.
  auto write = give ? db_->prepare("INSERT OR IGNORE INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)")
                    : db_->prepare("DELETE FROM member_roles WHERE server_id = ? AND user_id = ? AND role_id = ?");
  write.bind(1, change.serverId).bind(2, change.userId).bind(3, change.roleId).run();
  // Repeating a request changes no row, so it rings no doorbells and still answers 200.
  if (write.changes() > 0) ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

// assignRole reads r.method itself, so the request is passed on as it is and takes the delete path
// there.
ApiReply ServiceCore::removeRole(const Request& r) { return assignRole(r); }

ApiReply ServiceCore::listOverrides(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  // The permission is checked in this channel, so the channel's own exceptions count toward it.
  require(server.channelPermissions(channel, r.caller->userId), perm::manageChannels);
  QJsonArray overrides;
  for (const OverrideRow& o : channel.overrides) overrides.append(o.json());
  return ApiReply{200, QJsonObject{{"overrides", overrides}}};
}

// Sets or clears the exception of one role or member in a channel. PUT reads the masks from the
// body; with any other method they stay 0, which ends in the delete below after the same checks on
// channel, caller and target.
ApiReply ServiceCore::setOverride(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  const QString& caller = r.caller->userId;
  const QString kind = r.params[1];
  const QString target = r.params[2];
  if (kind != QLatin1String("role") && kind != QLatin1String("member")) {
    throw body::invalid(QStringLiteral("kind"), QStringLiteral("role or member"));
  }
  if (channel.kind == QLatin1String("secret")) {
    throw ApiError{400, QStringLiteral("SECRET_CHANNEL_NO_OVERRIDES"), QStringLiteral("edit the readers instead")};
  }
  const PermissionMask held = server.channelPermissions(channel, caller);
  require(held, perm::manageChannels);
  if (kind == QLatin1String("role")) {
    const RoleRow* role = server.role(target);
    if (!role) throw roleGone();
    if (!server.mayTouchRole(caller, *role)) throw ladderRefused();
  } else {
    if (!server.isMember(target)) throw memberGone();
    // Only the owner sets their own: a manager's own exception would outlive the role that let
    // them set it.
    if (!server.outranks(caller, target)) throw ladderRefused();
  }
  PermissionMask allow = 0;
  PermissionMask deny = 0;
  if (r.method == "PUT") {
    allow = maskOf(r.body.value("allow"), QStringLiteral("allow"));
    deny = maskOf(r.body.value("deny"), QStringLiteral("deny"));
    const auto channelOnly = [](PermissionMask mask, const QString& field) {
      // Whatever remains after taking out the channel-scoped bits is server-wide and can't be set
      // on a channel. The error names the first such permission, and the initialiser makes sure
      // there is at least one to name.
      if (const PermissionMask wide = mask & ~perm::channelScoped) {
        throw body::invalid(field, QStringLiteral("%1 holds server-wide only").arg(wireOf(wide).first().toString()));
      }
    };
    channelOnly(allow, QStringLiteral("allow"));
    channelOnly(deny, QStringLiteral("deny"));
    // A bit in both masks is refused: allow 0b011 with deny 0b010 share 0b010.
    if (allow & deny) {
      throw ApiError{400, QStringLiteral("OVERRIDE_MASK_CONFLICT"), QStringLiteral("allowed and denied at once")};
    }
    // Denying is held to the same rule as allowing, so callers can't take from others a permission
    // they lack in this channel.
    requireGrantable(held, allow | deny);
  }
  // An exception that neither allows nor denies anything is not stored, so a PUT with two empty
  // masks has the same effect as a delete.
  if (allow == 0 && deny == 0) {
    db_->prepare("DELETE FROM channel_overrides WHERE channel_id = ? AND target_kind = ? AND target_id = ?")
        .bind(1, channel.id)
        .bind(2, kind)
        .bind(3, target)
        .run();
  } else {
    // The new masks replace the old ones as a whole and are not merged with them, so a PUT must
    // carry every bit that is to remain.
    db_->prepare(
           "INSERT OR REPLACE INTO channel_overrides (channel_id, target_kind, target_id, allow, deny) VALUES (?, ?, "
           "?, ?, ?)")
        .bind(1, channel.id)
        .bind(2, kind)
        .bind(3, target)
        .bind(4, qint64(allow))
        .bind(5, qint64(deny))
        .run();
  }
  ringDoorbells(server);
  return ApiReply{200, QJsonObject{}};
}

// Passes the request on unchanged; setOverride takes the clearing path because the method isn't
// PUT.
ApiReply ServiceCore::deleteOverride(const Request& r) { return setOverride(r); }

}  // namespace ravok::devservice
