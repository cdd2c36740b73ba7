#pragma once
// The one permission vocabulary of servers. A set of permissions travels as an array of wire
// names in the fixed order below, and is cached as the same names joined by ",".

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <set>

namespace ravok::network {

enum class Permission {
  administrator,
  manageServer,
  manageChannels,
  manageRoles,
  kickMembers,
  banMembers,
  manageMessages,
  viewChannel,
  sendMessages,
  attachFiles,
  addReactions,
  mentionEveryone,
  connect,
  muteMembers,
  moveMembers,
};

inline constexpr std::array<Permission, 15> kAllPermissions = {
    Permission::administrator, Permission::manageServer, Permission::manageChannels, Permission::manageRoles,
    Permission::kickMembers,   Permission::banMembers,   Permission::manageMessages, Permission::viewChannel,
    Permission::sendMessages,  Permission::attachFiles,  Permission::addReactions,   Permission::mentionEveryone,
    Permission::connect,       Permission::muteMembers,  Permission::moveMembers,
};

QString wireName(Permission permission);
// Exact, case-sensitive; any other name gives none.
std::optional<Permission> parsePermission(const QString& wireName);

class Permissions {
 public:
  Permissions() = default;
  Permissions(std::initializer_list<Permission> members) : members_(members) {}

  // Names that are not texts or not known are skipped; repeats collapse.
  static Permissions fromWire(const QJsonValue& list);
  static Permissions fromWire(const QStringList& names);
  // fromWire for an array; none for anything else.
  static std::optional<Permissions> maybeFrom(const QJsonValue& value);
  // None stays none; "" is the empty set.
  static std::optional<Permissions> fromCache(const std::optional<QString>& cached);

  // The wire names in the fixed order: what every request sends.
  QStringList wire() const;
  QString toCache() const { return wire().join(QLatin1Char(',')); }
  bool has(Permission permission) const { return members_.contains(permission); }
  bool isEmpty() const { return members_.empty(); }
  int size() const { return static_cast<int>(members_.size()); }

  Permissions with(Permission p) const;
  Permissions without(Permission p) const;

  QString toString() const;
  bool operator==(const Permissions& other) const { return members_ == other.members_; }

 private:
  std::set<Permission> members_;
};

size_t qHash(const Permissions& permissions, size_t seed = 0);

// False for no set at all.
bool permits(const std::optional<Permissions>& permissions, Permission permission);

}  // namespace ravok::network
