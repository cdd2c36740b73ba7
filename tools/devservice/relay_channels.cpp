// Plain channel messages on the loopback service's socket: a text (or a forwarded attachment) sent
// into a channel of a server the sender is in, stored once per client message id, answered with
// "channel_ack" and handed to the server's members as "channel_message" (with the message it
// answers); a forward of a channel attachment copies it under a new storage key. Its author or
// the server's owner deletes a message, and the members learn it as "channel_message_deleted".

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
  const std::optional<qint64> replyTo =
      body::optionalInteger(payload, QStringLiteral("reply_to"), 1, std::numeric_limits<qint64>::max());
  checkWritable(core_, channelId, peer.userId);
  if (replyTo) {
    auto quoted = core_.db().prepare("SELECT 1 FROM channel_messages WHERE id = ? AND channel_id = ?");
    if (!quoted.bind(1, *replyTo).bind(2, channelId).next()) {
      throw body::invalid(QStringLiteral("reply_to"), QStringLiteral("a message of this channel"));
    }
  }
  storeChannelMessage(socket, peer, channelId, clientMsgId, text, attachment,
                      payload.value("forwarded") == QJsonValue(true), replyTo);
}

void Relay::relayChannelDelete(const Peer& peer, const QJsonObject& payload) {
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const qint64 messageId =
      body::requiredInteger(payload, QStringLiteral("message_id"), 1, std::numeric_limits<qint64>::max());
  const std::optional<ServiceCore::Channel> channel = core_.channel(channelId);
  if (!channel) throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such channel")};
  SqliteDb& db = core_.db();
  auto message = db.prepare("SELECT sender_user FROM channel_messages WHERE id = ? AND channel_id = ?");
  if (!message.bind(1, messageId).bind(2, channelId).next()) {
    throw ApiError{404, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("no such message")};
  }
  const bool own = message.text(0) == peer.userId;
  auto owner = db.prepare("SELECT 1 FROM servers WHERE id = ? AND owner_id = ?");
  const bool moderator = !own && owner.bind(1, channel->serverId).bind(2, peer.userId).next();
  if (!own && !moderator) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("only the author or the owner may delete it")};
  }
  auto mark = db.prepare("INSERT OR IGNORE INTO channel_message_deletions (message_id, by_moderator) VALUES (?, ?)");
  mark.bind(1, messageId).bind(2, qint64(moderator ? 1 : 0)).run();
  if (mark.changes() == 0) return;
  tellUsers(core_.serverMemberIds(channel->serverId), QStringLiteral("channel_message_deleted"),
            QJsonObject{{"channel_id", channelId}, {"message_id", messageId}, {"by_moderator", moderator}}, false);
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
                                const std::optional<QJsonObject>& attachment, bool forwarded,
                                std::optional<qint64> replyTo) {
  SqliteDb& db = core_.db();
  // A repeat of the same client message id is acknowledged again with the message it stored.
  auto insert = db.prepare(
      "INSERT OR IGNORE INTO channel_messages (channel_id, client_msg_id, sender_user, sender_device, text, "
      "attachment, forwarded, server_ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, channelId)
      .bind(2, clientMsgId)
      .bind(3, peer.userId)
      .bind(4, peer.deviceId)
      .bind(5, text)
      .bind(6, attachment ? std::optional<QString>(
                                QString::fromUtf8(QJsonDocument(*attachment).toJson(QJsonDocument::Compact)))
                          : std::nullopt)
      .bind(7, qint64(forwarded ? 1 : 0))
      .bind(8, core_.clock().nowMs());
  insert.run();
  const bool fresh = insert.changes() == 1;
  auto stored = db.prepare(
      "SELECT id, server_ts FROM channel_messages WHERE client_msg_id = ? AND sender_user = ? AND sender_device = ?");
  stored.bind(1, clientMsgId).bind(2, peer.userId).bind(3, peer.deviceId).next();
  const qint64 messageId = stored.integer(0);
  if (fresh && replyTo) {
    db.prepare("INSERT INTO channel_message_replies (message_id, reply_to) VALUES (?, ?)")
        .bind(1, messageId)
        .bind(2, *replyTo)
        .run();
  }
  send(socket,
       frame(QStringLiteral("channel_ack"),
             QJsonObject{{"client_msg_id", clientMsgId}, {"message_id", messageId}, {"server_ts", stored.integer(1)}}));
  if (!fresh) return;
  const std::optional<ServiceCore::Channel> channel = core_.channel(channelId);
  if (channel) {
    tellUsers(core_.serverMemberIds(channel->serverId), QStringLiteral("channel_message"),
              core_.channelMessageOf(messageId), false);
  }
}

}  // namespace ravok::devservice
