#pragma once
// REST clients of everything that shapes a server (ServerApi) and of channel message history
// (ChannelApi). They hold no state: a refusal reaches the caller as the client's ApiException, a
// malformed reply as a ReplyFormatError.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"
#include "core/network/channel_message_records.h"
#include "core/network/server_records.h"

namespace ravok::network {

class ServerApi {
 public:
  explicit ServerApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<ServerSummary>> listServers();
  QCoro::Task<ServerSummary> createServer(QString name);
  QCoro::Task<void> deleteServer(QString serverId);
  QCoro::Task<void> leaveServer(QString serverId);

  QCoro::Task<QList<ChannelSummary>> listChannels(QString serverId);
  // Reader ids are sent only for a secret channel.
  QCoro::Task<std::optional<ChannelSummary>> createChannel(QString serverId, ChannelKind kind, QString name,
                                                           QStringList readerIds);
  QCoro::Task<std::optional<ChannelSummary>> renameChannel(QString channelId, QString name);
  QCoro::Task<void> deleteChannel(QString channelId);
  QCoro::Task<QList<ChannelSummary>> reorderChannels(QString serverId, QStringList channelIds);

  QCoro::Task<QList<Role>> listRoles(QString serverId);
  QCoro::Task<Role> createRole(QString serverId, QString name, std::optional<qint64> color, Permissions permissions,
                               bool displaySeparately, bool mentionable);
  // Only what is given is sent, but the permissions always.
  QCoro::Task<Role> editRole(QString serverId, QString roleId, std::optional<QString> name,
                             std::optional<ColorEdit> color, Permissions permissions,
                             std::optional<bool> displaySeparately, std::optional<bool> mentionable);
  QCoro::Task<void> deleteRole(QString serverId, QString roleId);
  QCoro::Task<QList<Role>> reorderRoles(QString serverId, QStringList roleIds);

  // The whole roster, page after page, every member once.
  QCoro::Task<QList<ServerMember>> listMembers(QString serverId);
  QCoro::Task<void> kickMember(QString serverId, QString userId);
  QCoro::Task<void> banMember(QString serverId, QString userId);
  QCoro::Task<void> unbanMember(QString serverId, QString userId);
  QCoro::Task<QList<ServerBan>> listBans(QString serverId);
  QCoro::Task<void> assignRole(QString serverId, QString userId, QString roleId);
  QCoro::Task<void> removeRole(QString serverId, QString userId, QString roleId);
  QCoro::Task<void> transferOwnership(QString serverId, QString newOwnerId);

  QCoro::Task<void> voiceMuteMember(QString serverId, QString userId);
  QCoro::Task<void> voiceUnmuteMember(QString serverId, QString userId);
  QCoro::Task<void> voiceDisconnectMember(QString serverId, QString userId);
  QCoro::Task<void> voiceMoveMember(QString serverId, QString userId, QString channelId);

  // The reply object of the bot's add screen, read by the bots' own reader.
  QCoro::Task<QJsonObject> botAddScreen(QString botName);
  QCoro::Task<void> addBot(QString serverId, QString botId, Permissions permissions, std::optional<bool> readAll);
  QCoro::Task<void> setBotReadAll(QString serverId, QString botId, bool readAll);
  QCoro::Task<QStringList> channelReadAllBots(QString channelId);

  QCoro::Task<QList<ChannelOverride>> listChannelOverrides(QString channelId);
  QCoro::Task<void> setChannelOverride(QString channelId, ChannelOverride override_);
  QCoro::Task<void> deleteChannelOverride(QString channelId, OverrideTarget targetKind, QString targetId);

  QCoro::Task<ReaderList> addChannelReaders(QString channelId, QStringList userIds);
  // "me" as the user id: the signed-in reader leaves.
  QCoro::Task<ReaderList> removeChannelReader(QString channelId, QString userId);

 private:
  ApiClient& api_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

class ChannelApi {
 public:
  explicit ChannelApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<ChannelMessage>> history(QString channelId, int limit, std::optional<qint64> before = std::nullopt,
                                             std::optional<qint64> after = std::nullopt,
                                             std::optional<qint64> around = std::nullopt);
  QCoro::Task<QList<ChannelReactors>> reactors(QString channelId, qint64 messageId);

 private:
  ApiClient& api_;
};

// The roster stops after this many pages or at a repeated cursor.
inline constexpr int kRosterPageLimit = 500;
inline constexpr int kRosterPageSize = 500;

}  // namespace ravok::network
