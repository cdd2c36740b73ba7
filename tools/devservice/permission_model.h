#pragma once
// Who may do what on a server of the loopback service. A server's roles stand on a ladder (a
// higher position above a lower one, @everyone at 0 under all of them, the owner above every
// role); a member's server permissions are @everyone's and those of every role held, and the
// owner and anyone holding administrator hold all fifteen. In a channel, @everyone's exception
// applies first, then the exceptions of the roles held, then the member's own, each taking its
// denies away before adding its allows. A channel without view_channel does not exist for that
// member: it is left out of lists, its history is refused and its frames do not reach them.
//
// A ServerModel is one server read at once (roles, roster, held roles, channels, readers,
// exceptions) so that a request, or a doorbell comparing everyone's standing before and after a
// write, asks the database a handful of queries rather than one per member. It is a snapshot:
// read it again after a write. Service thread only.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "sqlite_db.h"

namespace ravok::devservice {

using PermissionMask = quint32;

// The fifteen permissions as bits, in their fixed order.
namespace perm {
enum : PermissionMask {
  administrator = 1u << 0,
  manageServer = 1u << 1,
  manageChannels = 1u << 2,
  manageRoles = 1u << 3,
  kickMembers = 1u << 4,
  banMembers = 1u << 5,
  manageMessages = 1u << 6,
  viewChannel = 1u << 7,
  sendMessages = 1u << 8,
  attachFiles = 1u << 9,
  addReactions = 1u << 10,
  mentionEveryone = 1u << 11,
  connect = 1u << 12,
  muteMembers = 1u << 13,
  moveMembers = 1u << 14,
};
inline constexpr PermissionMask all = (1u << 15) - 1;
// The ten a channel's exception may allow or deny; the other five hold server-wide only.
inline constexpr PermissionMask channelScoped = manageChannels | manageMessages | viewChannel | sendMessages |
                                                attachFiles | addReactions | mentionEveryone | connect | muteMembers |
                                                moveMembers;
// What @everyone of a new server holds.
inline constexpr PermissionMask everyoneDefault = viewChannel | sendMessages | attachFiles | addReactions | connect;
}  // namespace perm

// The wire names of the set bits, in the fixed order.
QJsonArray wireOf(PermissionMask mask);
// A list of wire names; anything else, or a name that is no permission, is a 400 naming `field`.
PermissionMask maskOf(const QJsonValue& list, const QString& field);

// The tables of roles, held roles, exceptions, bans and bots; created with the service's schema.
void createServerTables(SqliteDb& db);

struct RoleRow {
  QString id;
  QString name;
  std::optional<qint64> color;
  qint64 position = 0;
  PermissionMask permissions = 0;
  bool displaySeparately = false;
  bool mentionable = false;
  bool isEveryone = false;
  QString botId;  // empty: not a bot's own role

  QJsonObject json() const;
};

struct OverrideRow {
  QString targetKind;  // "role" or "member"
  QString targetId;
  PermissionMask allow = 0;
  PermissionMask deny = 0;

  QJsonObject json() const;
};

struct ChannelRow {
  QString id;
  QString kind;  // "text", "voice", "secret"
  QString name;
  qint64 position = 0;
  qint64 readerRevision = 0;
  QStringList readers;  // secret channels only, in the order they were added
  QList<OverrideRow> overrides;
};

class ServerModel {
 public:
  // The whole server, or none when there is no such server. A server made before roles existed
  // gets its @everyone here.
  static std::optional<ServerModel> load(SqliteDb& db, const QString& serverId);

  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  const QString& ownerId() const { return ownerId_; }
  qint64 createdAt() const { return createdAt_; }
  bool takenDown() const { return takenDown_; }

  // Highest first; @everyone last.
  const QList<RoleRow>& roles() const { return roles_; }
  const RoleRow* role(const QString& roleId) const;
  const RoleRow& everyone() const;
  // By position.
  const QList<ChannelRow>& channels() const { return channels_; }
  const ChannelRow* channel(const QString& channelId) const;
  // In roster order (joined first).
  const QStringList& members() const { return members_; }
  bool isMember(const QString& userId) const { return memberSet_.contains(userId); }
  bool isOwner(const QString& userId) const { return userId == ownerId_; }
  // The ordinary roles a member holds (never @everyone).
  QStringList heldRoles(const QString& userId) const { return held_.value(userId); }

  // The highest position among the roles held; 0 without any.
  qint64 rankOf(const QString& userId) const;
  // The owner may act on every role; anyone else only on roles strictly below their own rank.
  bool mayTouchRole(const QString& callerId, const RoleRow& role) const;
  // The caller stands above the target: the owner above everyone; nobody above the owner;
  // otherwise by rank, strictly.
  bool outranks(const QString& callerId, const QString& targetId) const;

  // Nothing for someone who is not a member.
  PermissionMask serverPermissions(const QString& userId) const;
  PermissionMask channelPermissions(const ChannelRow& channel, const QString& userId) const;
  bool sees(const ChannelRow& channel, const QString& userId) const;
  // The members who see a channel, in roster order.
  QStringList viewers(const ChannelRow& channel) const;
  // The readers of a secret channel who hold manage_messages there.
  QStringList moderators(const ChannelRow& channel) const;
  // What a member's screens hold of the server in one text: it changes exactly when their
  // permissions, the channels they see or the secret channels they read change.
  QString standing(const QString& userId) const;

 private:
  QString id_;
  QString name_;
  QString ownerId_;
  qint64 createdAt_ = 0;
  bool takenDown_ = false;
  QList<RoleRow> roles_;
  QList<ChannelRow> channels_;
  QStringList members_;
  QSet<QString> memberSet_;
  QHash<QString, QStringList> held_;
};

}  // namespace ravok::devservice
