/*
 * Converts permission sets between the enum, the service's words and a comma-separated cache
 * string. wireName is the single source of those words, and the parsing table is built from it, so
 * both directions stay in step. Unknown words are dropped on reading, and writing follows the
 * order of kAllPermissions.
 */
#include "core/network/server_permissions.h"

#include <QHash>
#include <QJsonArray>

namespace ravok::network {

QString wireName(Permission permission) {
  switch (permission) {
    case Permission::administrator:
      return QStringLiteral("administrator");
    case Permission::manageServer:
      return QStringLiteral("manage_server");
    case Permission::manageChannels:
      return QStringLiteral("manage_channels");
    case Permission::manageRoles:
      return QStringLiteral("manage_roles");
    case Permission::kickMembers:
      return QStringLiteral("kick_members");
    case Permission::banMembers:
      return QStringLiteral("ban_members");
    case Permission::manageMessages:
      return QStringLiteral("manage_messages");
    case Permission::viewChannel:
      return QStringLiteral("view_channel");
    case Permission::sendMessages:
      return QStringLiteral("send_messages");
    case Permission::attachFiles:
      return QStringLiteral("attach_files");
    case Permission::addReactions:
      return QStringLiteral("add_reactions");
    case Permission::mentionEveryone:
      return QStringLiteral("mention_everyone");
    case Permission::connect:
      return QStringLiteral("connect");
    case Permission::muteMembers:
      return QStringLiteral("mute_members");
    case Permission::moveMembers:
      return QStringLiteral("move_members");
  }
  return {};
}

std::optional<Permission> parsePermission(const QString& name) {
  // Built once, on the first call. It covers just what kAllPermissions lists, so a new enumerator
  // must be added there as well as to wireName, or it is neither parsed nor written.
  static const QHash<QString, Permission> byName = [] {
    QHash<QString, Permission> map;
    for (Permission p : kAllPermissions) map.insert(wireName(p), p);
    return map;
  }();
  const auto it = byName.constFind(name);
  if (it == byName.constEnd()) return std::nullopt;
  return *it;
}

// A value that is not an array yields an empty set, the same as an empty list. Use maybeFrom where
// the two must be told apart.
Permissions Permissions::fromWire(const QJsonValue& list) {
  Permissions out;
  for (const QJsonValue& e : list.toArray()) {
    if (!e.isString()) continue;
    if (auto p = parsePermission(e.toString())) out.members_.insert(*p);
  }
  return out;
}

Permissions Permissions::fromWire(const QStringList& names) {
  Permissions out;
  for (const QString& n : names) {
    if (auto p = parsePermission(n)) out.members_.insert(*p);
  }
  return out;
}

std::optional<Permissions> Permissions::maybeFrom(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  return fromWire(value);
}

// Nothing cached stays distinct from a cached empty set: an empty string splits into one empty
// name, which matches no permission. "connect,view_channel" gives a set of two.
std::optional<Permissions> Permissions::fromCache(const std::optional<QString>& cached) {
  if (!cached) return std::nullopt;
  return fromWire(cached->split(QLatin1Char(',')));
}

// Walking kAllPermissions rather than the set makes the order independent of how the set was
// built, so equal sets give equal lists.
QStringList Permissions::wire() const {
  QStringList out;
  for (Permission p : kAllPermissions) {
    if (members_.contains(p)) out << wireName(p);
  }
  return out;
}

Permissions Permissions::with(Permission p) const {
  Permissions out = *this;
  out.members_.insert(p);
  return out;
}

Permissions Permissions::without(Permission p) const {
  Permissions out = *this;
  out.members_.erase(p);
  return out;
}

QString Permissions::toString() const {
  return QStringLiteral("Permissions(") + wire().join(QStringLiteral(", ")) + QLatin1Char(')');
}

size_t qHash(const Permissions& permissions, size_t seed) {
  // Members are kept ordered, so the wire list hashes the same for equal sets.
  return qHash(permissions.toCache(), seed);
}

// Permissions that are not known, an empty optional, count as not granted.
bool permits(const std::optional<Permissions>& permissions, Permission permission) {
  return permissions && permissions->has(permission);
}

}  // namespace ravok::network
