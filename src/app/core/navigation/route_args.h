#pragma once
// The values that travel with a navigation as its extra, handed over in memory by whoever
// navigates (never written into the location). The router checks an extra's type to choose a page
// or a fallback; the screens read the fields. Values only; any thread.

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <optional>

#include "core/network/auth_api.h"
#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "core/values/channel_kind.h"

namespace ravok::navigation {

// What the create-account form starts with.
struct CreateAccountPrefill {
  QString email;
  QString username;
  QString password;
  bool operator==(const CreateAccountPrefill&) const = default;
};

// A sign-up the service accepted: the e-mail code page's argument. Holds the password: never log it.
struct RegisterSuccess {
  QString email;
  QString username;
  QString password;
  qint64 expiresInSeconds = 0;
  qint64 resendAfterSeconds = 0;
  bool operator==(const RegisterSuccess&) const = default;
};

// A password reset the service mailed a code for.
struct ResetArgs {
  QString email;
  qint64 expiresInSeconds = 0;
  qint64 resendAfterSeconds = 0;
  bool operator==(const ResetArgs&) const = default;
};

// A sign-in refused at the device limit. Holds the password: never log it.
struct DevicePickerArgs {
  QString email;
  QString password;
  qint64 limit = 0;
  QList<network::DeviceRow> devices;
};

// One server, for a route or a selection.
struct ServerRouteArgs {
  QString serverId;
  QString name;
  network::ServerRole role = network::ServerRole::member;
  std::optional<network::Permissions> permissions;
  bool operator==(const ServerRouteArgs&) const = default;
};

// One channel of one server.
struct ChannelRouteArgs {
  QString serverId;
  QString channelId;
  QString channelName;
  network::ServerRole role = network::ServerRole::member;
  ChannelKind kind = ChannelKind::text;
  std::optional<network::Permissions> permissions;
  std::optional<QString> serverName;
  bool operator==(const ChannelRouteArgs&) const = default;

  // True only when the channel permissions are known and hold manage messages.
  bool mayManageMessages() const { return permissions && permissions->has(network::Permission::manageMessages); }
  ChannelRouteArgs withChannelName(const QString& name) const {
    ChannelRouteArgs copy = *this;
    copy.channelName = name;
    return copy;
  }
};

// Over all seven fields, an absent permission set or server name apart from an empty one.
inline size_t qHash(const ChannelRouteArgs& args, size_t seed = 0) {
  return qHashMulti(seed, args.serverId, args.channelId, args.channelName, static_cast<int>(args.role),
                    static_cast<int>(args.kind), args.permissions.has_value(),
                    args.permissions ? network::qHash(*args.permissions) : size_t(0), args.serverName.has_value(),
                    args.serverName.value_or(QString()));
}

// A channel pushed from its server page, with the server's members state holder.
struct ChannelPush {
  ChannelRouteArgs args;
  QPointer<QObject> members;
};

// Where a profile was opened from a server: the server and what the viewer knows of the member.
struct ProfileServerContext {
  QString serverId;
  QString serverName;
  std::optional<network::ServerMember> member;
  QList<network::Role> roles;
};

struct UserProfileArgs {
  QString userId;
  std::optional<ProfileServerContext> server;
  bool fromConversation = false;
};

}  // namespace ravok::navigation

Q_DECLARE_METATYPE(ravok::navigation::CreateAccountPrefill)
Q_DECLARE_METATYPE(ravok::navigation::RegisterSuccess)
Q_DECLARE_METATYPE(ravok::navigation::ResetArgs)
Q_DECLARE_METATYPE(ravok::navigation::DevicePickerArgs)
Q_DECLARE_METATYPE(ravok::navigation::ServerRouteArgs)
Q_DECLARE_METATYPE(ravok::navigation::ChannelRouteArgs)
Q_DECLARE_METATYPE(ravok::navigation::ChannelPush)
Q_DECLARE_METATYPE(ravok::navigation::UserProfileArgs)
