// The relay's receipts held for devices that are away, friends' presence and voice rosters.

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include "relay.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

bool Relay::hasDeliverySocket(const QString& userId) const {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().userId == userId && !it.value().ackOnly) return true;
  }
  return false;
}

void Relay::sendReceipt(const QString& userId, const QString& key, const QJsonObject& receipt, qint64 atMs) {
  SqliteDb& db = core_.db();
  const QString text = compact(receipt);
  for (qint64 device : core_.activeDevices(userId)) {
    bool open = false;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
      if (it.value().deviceId == device && !it.value().ackOnly) {
        it.key()->sendTextMessage(text);
        open = true;
      }
    }
    if (open) continue;
    db.prepare(
          "INSERT INTO held_receipts (device_id, key, frame, at_ms) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (device_id, key) DO UPDATE SET frame = excluded.frame, at_ms = excluded.at_ms "
          "WHERE excluded.at_ms >= held_receipts.at_ms")
        .bind(1, device)
        .bind(2, key)
        .bind(3, text)
        .bind(4, atMs)
        .run();
  }
}

void Relay::handOverReceipts(QWebSocket* socket, qint64 deviceId) {
  SqliteDb& db = core_.db();
  auto q = db.prepare("SELECT frame FROM held_receipts WHERE device_id = ? ORDER BY at_ms, key");
  q.bind(1, deviceId);
  while (q.next()) socket->sendTextMessage(q.text(0));
  db.prepare("DELETE FROM held_receipts WHERE device_id = ?").bind(1, deviceId).run();
}

void Relay::relayPresence(const Peer& peer, const QJsonObject& payload) {
  const QString state = body::requiredString(payload, QStringLiteral("state"));
  if (state != QLatin1String("active") && state != QLatin1String("idle")) {
    throw body::invalid(QStringLiteral("state"), QStringLiteral("\"active\" or \"idle\""));
  }
  const QString word = state == QLatin1String("active") ? QStringLiteral("online") : QStringLiteral("away");
  if (presence_.value(peer.userId) == word) return;
  presence_.insert(peer.userId, word);
  if (!core_.appearsOffline(peer.userId)) tellFriendsOf(peer.userId, word);
}

QString Relay::shownPresence(const QString& userId) {
  return core_.appearsOffline(userId) ? QString() : presence_.value(userId);
}

void Relay::retellPresence(const QString& userId) {
  const QString shown = shownPresence(userId);
  if (!presence_.value(userId).isEmpty()) tellFriendsOf(userId, shown.isEmpty() ? QStringLiteral("offline") : shown);
}

void Relay::friendshipChanged(const QString& a, const QString& b, bool ended) {
  const bool friends = core_.areFriends(a, b);
  if (!friends && !ended) return;
  for (const auto& [hearer, other] : {std::pair(a, b), std::pair(b, a)}) {
    const QString shown = friends ? shownPresence(other) : QStringLiteral("offline");
    if (shown.isEmpty()) continue;
    sendToUser(hearer, frame(QStringLiteral("friend_presence"), QJsonObject{{"user_id", other}, {"state", shown}}));
  }
}

void Relay::tellFriendsOf(const QString& userId, const QString& state) {
  auto q = core_.db().prepare("SELECT friend_id FROM friendships WHERE user_id = ?");
  q.bind(1, userId);
  const QJsonObject told = frame(QStringLiteral("friend_presence"), QJsonObject{{"user_id", userId}, {"state", state}});
  while (q.next()) sendToUser(q.text(0), told);
}

void Relay::sendKnownPresence(QWebSocket* socket, const QString& userId) {
  auto q = core_.db().prepare("SELECT friend_id FROM friendships WHERE user_id = ?");
  q.bind(1, userId);
  while (q.next()) {
    const QString state = shownPresence(q.text(0));
    if (state.isEmpty()) continue;
    send(socket, frame(QStringLiteral("friend_presence"), QJsonObject{{"user_id", q.text(0)}, {"state", state}}));
  }
}

void Relay::relayVoice(const Peer& peer, const QString& type, const QJsonObject& payload) {
  const QString channelId = body::requiredString(payload, QStringLiteral("channel_id"));
  const std::optional<ServiceCore::Channel> channel = core_.channel(channelId);
  if (!channel || channel->kind != QLatin1String("voice") || !core_.isServerMember(channel->serverId, peer.userId)) {
    throw ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such voice channel")};
  }
  QStringList& room = voiceRooms_[channelId];
  const bool joining = type == QLatin1String("voice_join");
  if (joining == room.contains(peer.userId)) return;
  if (joining) {
    room.append(peer.userId);
  } else {
    room.removeAll(peer.userId);
  }
  tellVoiceRoster(channelId);
}

void Relay::tellVoiceRoster(const QString& channelId) {
  const std::optional<ServiceCore::Channel> channel = core_.channel(channelId);
  if (!channel) return;
  QJsonArray occupants;
  for (const QString& user : voiceRooms_.value(channelId)) {
    occupants.append(QJsonObject{{"user_id", user}, {"username", core_.usernameOf(user)}});
  }
  if (occupants.isEmpty()) voiceRooms_.remove(channelId);
  const QJsonObject told =
      frame(QStringLiteral("voice_presence"), QJsonObject{{"channel_id", channelId}, {"occupants", occupants}});
  auto q = core_.db().prepare("SELECT user_id FROM server_members WHERE server_id = ?");
  q.bind(1, channel->serverId);
  while (q.next()) sendToUser(q.text(0), told);
}

void Relay::userWentAway(const QString& userId) {
  const bool shown = !shownPresence(userId).isEmpty();
  if (presence_.remove(userId) > 0 && shown) tellFriendsOf(userId, QStringLiteral("offline"));
  const QStringList channels = voiceRooms_.keys();
  for (const QString& channelId : channels) {
    if (voiceRooms_[channelId].removeAll(userId) > 0) tellVoiceRoster(channelId);
  }
}

void Relay::tellPermissionsChanged(const QString& serverId) {
  auto q = core_.db().prepare("SELECT user_id FROM server_members WHERE server_id = ?");
  q.bind(1, serverId);
  const QJsonObject told = frame(QStringLiteral("server_permissions_changed"), QJsonObject{{"server_id", serverId}});
  while (q.next()) sendToUser(q.text(0), told);
}

void Relay::shuffleDeliveries(qint64 deviceId, std::optional<quint32> seed) {
  if (seed) {
    shuffles_.insert(deviceId, *seed);
  } else {
    shuffles_.remove(deviceId);
  }
}

}  // namespace ravok::devservice
