// Plain channel messages on the loopback service's socket: a text (or a forwarded attachment) sent
// into a channel of a server the sender is in, stored once per client message id and answered
// with "channel_ack"; a forward of a channel attachment copies it under a new storage key.

#include <QJsonDocument>
#include <QUuid>
#include <QWebSocket>

#include "relay.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

QString nonEmpty(const QJsonObject& o, const QString& key) {
  const QString text = body::requiredString(o, key);
  if (text.isEmpty()) throw body::invalid(key, QStringLiteral("must not be empty"));
  return text;
}

// The channel as the sender may write to it: it exists, is a plain text channel, and the sender
// is in its server.
void checkWritable(ServiceCore& core, const QString& channelId, const QString& userId) {
  const std::optional<ServiceCore::Channel> channel = core.channel(channelId);
  if (!channel) throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such channel")};
  if (!core.isServerMember(channel->serverId, userId)) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this server")};
  }
  if (channel->kind != QLatin1String("text")) {
    throw ApiError{400, QStringLiteral("CHANNEL_KIND"), QStringLiteral("not a text channel")};
  }
}

}  // namespace

void Relay::relayChannelSend(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientMsgId = nonEmpty(payload, QStringLiteral("client_msg_id"));
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const QString text = body::requiredString(payload, QStringLiteral("text"));
  std::optional<QJsonObject> attachment;
  if (payload.contains("attachment")) {
    if (!payload.value("attachment").isObject()) {
      throw body::invalid(QStringLiteral("attachment"), QStringLiteral("must be an object"));
    }
    attachment = payload.value("attachment").toObject();
  }
  checkWritable(core_, channelId, peer.userId);
  storeChannelMessage(socket, peer, channelId, clientMsgId, text, attachment,
                      payload.value("forwarded") == QJsonValue(true));
}

void Relay::relayChannelForward(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientMsgId = nonEmpty(payload, QStringLiteral("client_msg_id"));
  const QString source = nonEmpty(payload, QStringLiteral("source_channel_id"));
  const QString storageKey = nonEmpty(payload, QStringLiteral("source_storage_key"));
  const QString destination = nonEmpty(payload, QStringLiteral("dest_channel_id"));
  const QString caption = body::requiredString(payload, QStringLiteral("caption"));
  checkWritable(core_, source, peer.userId);
  checkWritable(core_, destination, peer.userId);
  // The stored blob is copied: the new message names the copy.
  const QJsonObject copy{{"storage_key", QStringLiteral("com/%1").arg(QUuid::createUuid().toString(QUuid::Id128))},
                         {"copied_from", storageKey}};
  storeChannelMessage(socket, peer, destination, clientMsgId, caption, copy, true);
}

void Relay::storeChannelMessage(QWebSocket* socket, const Peer& peer, const QString& channelId,
                                const QString& clientMsgId, const QString& text,
                                const std::optional<QJsonObject>& attachment, bool forwarded) {
  SqliteDb& db = core_.db();
  // A repeat of the same client message id is acknowledged again with the message it stored.
  db.prepare(
        "INSERT OR IGNORE INTO channel_messages (channel_id, client_msg_id, sender_user, sender_device, text, "
        "attachment, forwarded, server_ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, channelId)
      .bind(2, clientMsgId)
      .bind(3, peer.userId)
      .bind(4, peer.deviceId)
      .bind(5, text)
      .bind(6, attachment ? std::optional<QString>(
                                QString::fromUtf8(QJsonDocument(*attachment).toJson(QJsonDocument::Compact)))
                          : std::nullopt)
      .bind(7, qint64(forwarded ? 1 : 0))
      .bind(8, core_.clock().nowMs())
      .run();
  auto stored = db.prepare(
      "SELECT id, server_ts FROM channel_messages WHERE client_msg_id = ? AND sender_user = ? AND sender_device = ?");
  stored.bind(1, clientMsgId).bind(2, peer.userId).bind(3, peer.deviceId).next();
  send(socket, frame(QStringLiteral("channel_ack"), QJsonObject{{"client_msg_id", clientMsgId},
                                                                {"message_id", stored.integer(0)},
                                                                {"server_ts", stored.integer(1)}}));
}

}  // namespace ravok::devservice
