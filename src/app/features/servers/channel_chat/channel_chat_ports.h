#pragma once
// What a text channel's state holder needs of the world, as ports that the composition fills: the
// channel's history, the socket (its events, its connection and the channel frames it writes),
// the server's members, roles and channels, the role cache, the command menu, the read-position
// client, the channel's stored media, the upload manager and which channel is on screen. Tests
// give fakes; the adapters over the real services are in app/channel_chat_adapters.h.
//
// Main thread only. A subscription stops its listener when it is cancelled or destroyed. Reads
// throw what their clients throw (ApiException, the HTTP client's errors); the socket's frames
// throw network::WsStateError while it is not connected; the upload port throws
// sync::AttachmentTransferFailure for a refused or failed transfer.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/base/broadcast.h"
#include "core/network/channel_message_records.h"
#include "core/network/server_records.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/sync/attachment_ports.h"
#include "core/values/bot_command.h"

namespace ravok::servers {

class ChannelHistory {
 public:
  virtual ~ChannelHistory() = default;
  // Newest first; at most one cursor.
  virtual QCoro::Task<QList<network::ChannelMessage>> history(QString channelId, int limit,
                                                              std::optional<qint64> before, std::optional<qint64> after,
                                                              std::optional<qint64> around) = 0;
};

class ChannelSocket {
 public:
  virtual ~ChannelSocket() = default;
  [[nodiscard]] virtual Subscription onEvent(std::function<void(const network::WsEvent&)> listener) = 0;
  // Every state the socket sets, repeats included.
  [[nodiscard]] virtual Subscription onConnectionState(std::function<void(network::WsConnectionState)> listener) = 0;
  virtual void sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                                  const std::optional<QJsonObject>& attachment, std::optional<qint64> replyTo) = 0;
  virtual void sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text) = 0;
  virtual void sendChannelDelete(const QString& channelId, qint64 messageId) = 0;
  virtual void sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on) = 0;
  virtual void sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                              const QString& clientCmdId, const QString& command) = 0;
};

// The server's roster, roles, read-all bots and channels.
class ChannelServerReads {
 public:
  virtual ~ChannelServerReads() = default;
  virtual QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) = 0;
  virtual QCoro::Task<QList<network::Role>> listRoles(QString serverId) = 0;
  virtual QCoro::Task<QStringList> channelReadAllBots(QString channelId) = 0;
  virtual QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) = 0;
};

// The device's copy of a server's roles.
class RoleCache {
 public:
  virtual ~RoleCache() = default;
  virtual QCoro::Task<QList<network::Role>> read(QString serverId) = 0;
  virtual QCoro::Task<void> write(QString serverId, QList<network::Role> roles) = 0;
};

// The role cache in the app's database.
class DatabaseRoleCache final : public RoleCache {
 public:
  explicit DatabaseRoleCache(storage::AppDatabase& database) : database_(database) {}
  QCoro::Task<QList<network::Role>> read(QString serverId) override;
  QCoro::Task<void> write(QString serverId, QList<network::Role> roles) override;

 private:
  storage::AppDatabase& database_;
};

class ChannelCommands {
 public:
  virtual ~ChannelCommands() = default;
  virtual QCoro::Task<QList<CommandBot>> menu(QString channelId) = 0;
};

class ReadPositions {
 public:
  virtual ~ReadPositions() = default;
  virtual QCoro::Task<void> setReadPosition(QString channelId, qint64 messageId) = 0;
};

// The channel's files in the media store.
class ChannelMedia {
 public:
  virtual ~ChannelMedia() = default;
  virtual QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) = 0;
  // Only with `complete`: removes the channel's files that no key of the set names.
  virtual QCoro::Task<void> reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete) = 0;
  virtual QCoro::Task<void> channelMessageStored(QString channelId, QString clientMsgId, QString messageId) = 0;
};

// An uploaded file: its record with the final storage keys, and the "attachment" object of the
// "channel_send" frame that carries it.
struct CarriedUpload {
  chat::v1::Attachment attachment;
  QJsonObject wire;
};

// The upload manager on the community surface.
class ChannelUploads {
 public:
  virtual ~ChannelUploads() = default;
  virtual QCoro::Task<void> requireRoomFor(qint64 size) = 0;
  // Encrypts and stages the bytes for the channel's message; the upload's id.
  virtual QCoro::Task<QString> stage(QString channelId, chat::v1::Attachment described, QString clientMsgId,
                                     QByteArray bytes, QString serverId) = 0;
  // Uploads in its turn (one upload at a time, in the order asked).
  virtual QCoro::Task<CarriedUpload> carry(QString uploadId) = 0;
  virtual bool isCancelled(const QString& uploadId) const = 0;
  virtual QCoro::Task<void> complete(QString uploadId) = 0;
  virtual QCoro::Task<void> cancel(QString uploadId) = 0;
};

// Which channel the screens show.
class ChannelsOnScreen {
 public:
  virtual ~ChannelsOnScreen() = default;
  // False for an empty id.
  virtual bool isViewingChannel(const QString& channelId) const = 0;
  // Every change of the route or the content panes.
  [[nodiscard]] virtual Subscription onScreenChanges(std::function<void()> listener) = 0;
};

}  // namespace ravok::servers
