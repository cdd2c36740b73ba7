// Calls and voice keys on the loopback service's socket. A sealed seed ("call_invite", "call_key",
// "voice_key") reaches each device it names in the inbound form: the service stamps who sent it
// ("from_user", "from_device"), when ("sent_at", the service's time) and a "message_id". Seeds go
// only to devices of the conversation's members (a call) or of members who see the channel (a
// voice key), and only from a sender who belongs there; anything else is refused with an "error".
// A call control reaches every device of "to_user", a member of the conversation, with
// "from_user". No call frame passes between two users of whom one blocked the other: it is
// refused with "PEER_BLOCKED" (and its call id). A test may have a device's next
// invite refused with "try_again" and its call id.
// A voice channel that goes away tells its viewers and occupants "voice_channel_closed" and its
// SFU room is deleted.

#include <QJsonArray>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <limits>
#include <map>

#include "relay.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

ApiError notHere(const QString& what) {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this %1").arg(what)};
}

QString nonEmpty(const QJsonObject& o, const QString& key) {
  const QString text = body::requiredString(o, key);
  if (text.isEmpty()) throw body::invalid(key, QStringLiteral("must not be empty"));
  return text;
}

struct SealedSeed {
  QString userId;
  qint64 deviceId = 0;
  QString ciphertext;
  qint64 msgType = 0;
};

// The recipients of a sealed seed, each device once, each to a member allowed to receive it.
QList<SealedSeed> recipientsOf(ServiceCore& core, const QJsonObject& payload, const QStringList& allowedUsers,
                               const QString& where) {
  const QJsonValue list = payload.value("recipients");
  if (!list.isArray() || list.toArray().isEmpty()) {
    throw body::invalid(QStringLiteral("recipients"), QStringLiteral("required non-empty list"));
  }
  QList<SealedSeed> out;
  std::map<qint64, bool> seen;
  for (const QJsonValue& entry : list.toArray()) {
    if (!entry.isObject()) throw body::invalid(QStringLiteral("recipients"), QStringLiteral("entries are objects"));
    const QJsonObject o = entry.toObject();
    SealedSeed seed{nonEmpty(o, QStringLiteral("user_id")),
                    body::requiredInteger(o, QStringLiteral("device_id"), 1, std::numeric_limits<qint64>::max()),
                    nonEmpty(o, QStringLiteral("ciphertext")),
                    body::requiredInteger(o, QStringLiteral("msg_type"), 0, std::numeric_limits<int>::max())};
    if (seen[seed.deviceId])
      throw body::invalid(QStringLiteral("recipients"), QStringLiteral("a device is named twice"));
    seen[seed.deviceId] = true;
    if (!allowedUsers.contains(seed.userId) || !core.activeDevices(seed.userId).contains(seed.deviceId)) {
      throw notHere(where);
    }
    out.append(seed);
  }
  return out;
}

// True when `from` or another member of the direct conversation blocked the other.
bool blockedBetween(ServiceCore& core, const QString& conversationId, const QString& from, const QStringList& members) {
  if (core.conversationType(conversationId) != QLatin1String("direct")) return false;
  return std::any_of(members.begin(), members.end(), [&](const QString& other) {
    return other != from && (core.blocks(other, from) || core.blocks(from, other));
  });
}

QJsonObject peerBlocked(const QString& callId) {
  QJsonObject error{{"code", "PEER_BLOCKED"}, {"message", "one of you blocked the other"}};
  if (!callId.isEmpty()) error.insert("call_id", callId);
  return error;
}

}  // namespace

void Relay::relayCallSignal(QWebSocket* socket, const Peer& peer, const QString& type, const QJsonObject& payload) {
  const QString conversationId = nonEmpty(payload, QStringLiteral("conversation_id"));
  const QString callId = payload.value("call_id").toString();
  const QStringList members = core_.conversationMembers(conversationId);
  if (!members.contains(peer.userId)) throw notHere(QStringLiteral("conversation"));
  const QList<SealedSeed> seeds = recipientsOf(core_, payload, members, QStringLiteral("conversation"));
  if (blockedBetween(core_, conversationId, peer.userId, members)) {
    send(socket, frame(QStringLiteral("error"), peerBlocked(callId)));
    return;
  }
  if (type == QLatin1String("call_invite") && refusedInvites_.remove(peer.deviceId)) {
    send(socket, frame(QStringLiteral("error"),
                       QJsonObject{{"code", "try_again"}, {"message", "refused by the test"}, {"call_id", callId}}));
    return;
  }
  const qint64 sentAt = stamp();
  for (const SealedSeed& seed : seeds) {
    QJsonObject inbound{{"from_user", peer.userId},
                        {"from_device", peer.deviceId},
                        {"conversation_id", conversationId},
                        {"ciphertext", seed.ciphertext},
                        {"msg_type", seed.msgType},
                        {"sent_at", sentAt},
                        {"message_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    if (!callId.isEmpty()) inbound.insert("call_id", callId);
    if (payload.value("video") == QJsonValue(true)) inbound.insert("video", true);
    if (payload.contains("key_version")) inbound.insert("key_version", payload.value("key_version"));
    sendToDevice(seed.deviceId, frame(type, inbound));
  }
}

void Relay::relayCallControl(QWebSocket* socket, const Peer& peer, const QString& type, const QJsonObject& payload) {
  const QString conversationId = nonEmpty(payload, QStringLiteral("conversation_id"));
  const QString toUser = nonEmpty(payload, QStringLiteral("to_user"));
  const QStringList members = core_.conversationMembers(conversationId);
  if (!members.contains(peer.userId) || !members.contains(toUser)) throw notHere(QStringLiteral("conversation"));
  if (blockedBetween(core_, conversationId, peer.userId, members)) {
    send(socket, frame(QStringLiteral("error"), peerBlocked(payload.value("call_id").toString())));
    return;
  }
  QJsonObject inbound{{"from_user", peer.userId}, {"conversation_id", conversationId}};
  if (payload.value("call_id").isString()) inbound.insert("call_id", payload.value("call_id"));
  sendToUser(toUser, frame(type, inbound));
}

void Relay::relayVoiceKey(const Peer& peer, const QJsonObject& payload) {
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const qint64 keyVersion =
      body::requiredInteger(payload, QStringLiteral("key_version"), 0, std::numeric_limits<quint32>::max());
  const std::optional<ServerModel> server = core_.serverOfChannel(channelId);
  const ChannelRow* channel = server ? server->channel(channelId) : nullptr;
  if (!channel || channel->kind != QLatin1String("voice") || !server->sees(*channel, peer.userId)) {
    throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such voice channel")};
  }
  const QList<SealedSeed> seeds = recipientsOf(core_, payload, server->viewers(*channel), QStringLiteral("channel"));
  const qint64 sentAt = stamp();
  for (const SealedSeed& seed : seeds) {
    sendToDevice(seed.deviceId, frame(QStringLiteral("voice_key"),
                                      QJsonObject{{"channel_id", channelId},
                                                  {"from_user", peer.userId},
                                                  {"from_device", peer.deviceId},
                                                  {"key_version", keyVersion},
                                                  {"ciphertext", seed.ciphertext},
                                                  {"msg_type", seed.msgType},
                                                  {"sent_at", sentAt},
                                                  {"message_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}));
  }
}

void Relay::refuseNextInvite(qint64 deviceId) { refusedInvites_.insert(deviceId); }

void Relay::voiceChannelClosed(const QString& channelId, const QString& serverId, const QStringList& viewers) {
  QStringList told = viewers;
  for (const QString& occupant : voiceRooms_.take(channelId)) {
    if (!told.contains(occupant)) told.append(occupant);
  }
  const QJsonObject closed =
      frame(QStringLiteral("voice_channel_closed"), QJsonObject{{"channel_id", channelId}, {"server_id", serverId}});
  for (const QString& user : told) sendToUser(user, closed);
}

}  // namespace ravok::devservice
