#pragma once
// Servers as the service describes them: servers, channels, reader lists of secret channels,
// roles, members, bans and channel permission overrides. Readers fail with ReplyFormatError on a
// broken required key; what a reader may drop instead, it drops silently.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/base/json_read.h"
#include "core/network/server_permissions.h"
#include "core/values/channel_kind.h"

namespace ravok::network {

enum class ServerRole { owner, member };
// "owner" exactly gives owner; anything else member.
ServerRole parseServerRole(const QString& text);

struct TakenDown {
  QDateTime since;
  QString reason;
  // An object with a parsable "since"; anything else is no marker.
  static std::optional<TakenDown> maybeFrom(const QJsonValue& value);
};

struct ServerSummary {
  QString id;
  ServerRole role = ServerRole::member;
  QDateTime createdAt;
  QString name;
  std::optional<QString> icon;
  std::optional<Permissions> permissions;
  std::optional<TakenDown> takenDown;

  static ServerSummary fromJson(const QJsonObject& o);
};

// The servers without a taken-down marker, in order.
QList<ServerSummary> openable(const QList<ServerSummary>& servers);

struct ReaderList {
  QStringList readers;
  qint64 revision = 0;
  bool isReader = false;
  QStringList manageMessages;

  // Read from the channel object itself; none unless it holds a "readers" array.
  static std::optional<ReaderList> maybeFrom(const QJsonValue& channel);
  // The readers the owner chose: everyone but the owner.
  int chosenCount() const { return readers.isEmpty() ? 0 : static_cast<int>(readers.size()) - 1; }
  bool operator==(const ReaderList& other) const;
};
size_t qHash(const ReaderList& list, size_t seed = 0);

struct ChannelSummary {
  ChannelKind kind = ChannelKind::text;
  QString id;
  qint64 position = 0;
  QString name;
  std::optional<Permissions> permissions;
  std::optional<ReaderList> readers;

  // None when the kind is none of the three (nothing else is read then).
  static std::optional<ChannelSummary> fromJson(const QJsonObject& o);
};

struct Role {
  QString id;
  QString name;
  std::optional<qint64> color;  // 0xRRGGBB
  qint64 position = 0;
  Permissions permissions;
  bool displaySeparately = false;
  bool mentionable = false;
  bool isEveryone = false;
  std::optional<QString> botId;

  static Role fromJson(const QJsonObject& o);
};

struct ServerMember {
  QString userId;
  ServerRole role = ServerRole::member;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QDateTime> joinedAt;
  std::optional<QString> avatar;
  std::optional<QStringList> roleIds;
  bool isBot = false;
  bool deleted = false;
  bool readAll = false;
  bool switchedOff = false;
  std::optional<QDateTime> readAllSince;
  bool asksReadAll = false;
  std::optional<QString> addedBy;
  std::optional<QString> addedByUsername;
  bool addedByDeleted = false;
  std::optional<QString> readAllBy;
  std::optional<QString> readAllByUsername;
  bool readAllByDeleted = false;
  std::optional<QString> botRoleId;
  qint64 commandCount = 0;

  static ServerMember fromJson(const QJsonObject& o);
  bool isDeletedUser() const { return deleted && !isBot; }
};

struct ServerBan {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> bannedByUsername;
  bool bannedByDeleted = false;
  bool isBot = false;

  static ServerBan fromJson(const QJsonObject& o);
};

enum class OverrideTarget { role, member };
QString wireName(OverrideTarget target);
enum class OverrideSetting { allow, inherit, deny };

struct ChannelOverride {
  OverrideTarget targetKind = OverrideTarget::role;
  QString targetId;
  Permissions allow;
  Permissions deny;

  // None unless an object with a known target kind and a non-empty target id.
  static std::optional<ChannelOverride> maybeFrom(const QJsonValue& value);
  ChannelOverride withSetting(Permission permission, OverrideSetting setting) const;
  bool operator==(const ChannelOverride&) const = default;
};

// A requested change of a role's colour; none removes the colour. No ColorEdit leaves it alone.
struct ColorEdit {
  std::optional<qint64> color;
  bool operator==(const ColorEdit&) const = default;
};

}  // namespace ravok::network
