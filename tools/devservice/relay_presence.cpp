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

// Peers marked ackOnly don't count, so a user whose open sockets are all of that kind gets false.
bool Relay::hasDeliverySocket(const QString& userId) const {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().userId == userId && !it.value().ackOnly) return true;
  }
  return false;
}

// The choice between sending and holding is made per device, not per user. With one device
// connected and another away, the first gets the frame on each of its sockets that isn't ackOnly,
// and the second gets a row in held_receipts that handOverReceipts sends later.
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
    // One row is kept per device and key, and an older receipt can't overwrite a newer one. With a
    // row held at 200, a receipt from 150 leaves it as it is, while one from 200 or 250 replaces
    // both frame and time.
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

// Receipts go out oldest first, with the key settling equal times so that the order is fixed. The
// rows are deleted after the loop has passed them to the socket; deleting them first would leave
// nothing to read.
void Relay::handOverReceipts(QWebSocket* socket, qint64 deviceId) {
  SqliteDb& db = core_.db();
  auto q = db.prepare("SELECT frame FROM held_receipts WHERE device_id = ? ORDER BY at_ms, key");
  q.bind(1, deviceId);
  while (q.next()) socket->sendTextMessage(q.text(0));
  db.prepare("DELETE FROM held_receipts WHERE device_id = ?").bind(1, deviceId).run();
}

// Turns the client's "active" or "idle" into the word friends are told, "online" or "away"; other
// values are refused. The word is stored even for a user who appears offline, so that
// retellPresence has something to announce once they show themselves again.
void Relay::relayPresence(const Peer& peer, const QJsonObject& payload) {
  const QString state = body::requiredString(payload, QStringLiteral("state"));
  if (state != QLatin1String("active") && state != QLatin1String("idle")) {
    throw body::invalid(QStringLiteral("state"), QStringLiteral("\"active\" or \"idle\""));
  }
  const QString word = state == QLatin1String("active") ? QStringLiteral("online") : QStringLiteral("away");
  // A repeated state stops here, so a client may send "active" as often as it likes without its
  // friends hearing it again.
  if (presence_.value(peer.userId) == word) return;
  presence_.insert(peer.userId, word);
  if (!core_.appearsOffline(peer.userId)) tellFriendsOf(peer.userId, word);
}

// An empty result covers two cases, a user who appears offline and one with no stored presence.
// Callers can't tell them apart and treat both as nothing to show.
QString Relay::shownPresence(const QString& userId) {
  return core_.appearsOffline(userId) ? QString() : presence_.value(userId);
}

// Tells friends again after a change in what may be shown. The stored word is tested, not the
// shown one: a user stored as "away" who now appears offline is announced as "offline", and as
// "away" once visible again, while a user with no stored word causes no message.
void Relay::retellPresence(const QString& userId) {
  const QString shown = shownPresence(userId);
  if (!presence_.value(userId).isEmpty()) tellFriendsOf(userId, shown.isEmpty() ? QStringLiteral("offline") : shown);
}

void Relay::friendshipChanged(const QString& a, const QString& b, bool ended) {
  // The friendship is read as it stands now, so the change must already be stored when this is
  // called.
  const bool friends = core_.areFriends(a, b);
  if (!friends && !ended) return;
  // Each of the two hears about the other, so the pair is run through in both directions.
  for (const auto& [hearer, other] : {std::pair(a, b), std::pair(b, a)}) {
    const QString shown = friends ? shownPresence(other) : QStringLiteral("offline");
    // This can only skip while they are friends, when the other has nothing to show. After an
    // ended friendship the state is "offline", which hides whatever was shown before.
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

// The reverse of tellFriendsOf: one socket learns the state of the user's friends. Friends with
// nothing to show are left out rather than sent as "offline".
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
  const bool joining = type == QLatin1String("voice_join");
  // Leaving is always allowed, even a channel one no longer sees.
  if (!joining) {
    // Using find keeps a leave for an unknown channel from creating an empty room. The roster is
    // told only if the user really was in the room, so a second leave is silent.
    const auto room = voiceRooms_.find(channelId);
    seated_.remove(channelId + QLatin1Char(':') + peer.userId);
    if (room != voiceRooms_.end() && room->removeAll(peer.userId) > 0) tellVoiceRoster(channelId);
    return;
  }
  const std::optional<ServerModel> server = core_.serverOfChannel(channelId);
  const ChannelRow* channel = server ? server->channel(channelId) : nullptr;
  // A missing channel, one of another kind and one the user can't see all get the same 404, so the
  // answer doesn't reveal that a hidden channel exists.
  if (!channel || channel->kind != QLatin1String("voice") || !server->sees(*channel, peer.userId)) {
    throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such voice channel")};
  }
  if (!(server->channelPermissions(*channel, peer.userId) & perm::connect)) {
    throw ApiError{403, QStringLiteral("CANNOT_CONNECT"), QStringLiteral("you can't join that channel")};
  }
  // The lookup creates the room for its first occupant. Someone already in it is not added twice,
  // and the roster is not told again.
  QStringList& room = voiceRooms_[channelId];
  if (room.contains(peer.userId)) return;
  room.append(peer.userId);
  tellVoiceRoster(channelId);
}

// With no room and no roster told before, the channel was empty and still is, so the server need
// not be loaded to find that out.
void Relay::retellVoiceRosterIfChanged(const QString& channelId) {
  if (!voiceRooms_.contains(channelId) && !toldOccupants_.contains(channelId)) return;
  tellVoiceRoster(channelId, true);
}

QStringList Relay::voiceChannelsOf(const QString& userId) const {
  QStringList channels;
  for (auto it = voiceRooms_.cbegin(); it != voiceRooms_.cend(); ++it) {
    if (it.value().contains(userId)) channels.append(it.key());
  }
  return channels;
}

void Relay::tellVoiceRoster(const QString& channelId) { tellVoiceRoster(channelId, false); }

void Relay::tellVoiceRoster(const QString& channelId, bool onlyChanges) {
  const std::optional<ServerModel> server = core_.serverOfChannel(channelId);
  const ChannelRow* channel = server ? server->channel(channelId) : nullptr;
  if (!channel) return;
  const QJsonArray occupants = voiceOccupants(*server, channelId);
  // A channel without an entry yields an empty array here, so an empty roster that was never
  // announced counts as unchanged.
  if (onlyChanges && toldOccupants_.value(channelId) == occupants) return;
  // Both entries go once the last occupant has left, which lets retellVoiceRosterIfChanged stop
  // early. The empty roster is still sent below, or viewers would keep seeing that last occupant.
  if (occupants.isEmpty()) {
    voiceRooms_.remove(channelId);
    toldOccupants_.remove(channelId);
  } else {
    toldOccupants_.insert(channelId, occupants);
  }
  const QJsonObject told =
      frame(QStringLiteral("voice_presence"), QJsonObject{{"channel_id", channelId}, {"occupants", occupants}});
  // The roster goes to everyone who can see the channel, not just to those in it.
  for (const QString& viewer : server->viewers(*channel)) sendToUser(viewer, told);
}

void Relay::sendVoiceRosters(QWebSocket* socket, const QString& userId) {
  auto q = core_.db().prepare("SELECT server_id FROM server_members WHERE user_id = ? ORDER BY joined_at, server_id");
  q.bind(1, userId);
  // The ids are gathered first so that this query has been read to its end before
  // ServerModel::load uses the same database.
  QStringList serverIds;
  while (q.next()) serverIds.append(q.text(0));
  for (const QString& serverId : serverIds) {
    const std::optional<ServerModel> server = ServerModel::load(core_.db(), serverId);
    if (!server) continue;
    for (const ChannelRow& channel : server->channels()) {
      if (channel.kind != QLatin1String("voice") || !server->sees(channel, userId)) continue;
      // Empty voice channels are sent too, with an empty occupants list.
      send(socket, frame(QStringLiteral("voice_presence"),
                         QJsonObject{{"channel_id", channel.id}, {"occupants", voiceOccupants(*server, channel.id)}}));
    }
  }
}

// Builds the roster in the order users entered the room. Each flag is true if either the stored
// seat or the live source says so, which means a seat can switch a flag on but never hide one that
// the database or voicePublishing reports.
QJsonArray Relay::voiceOccupants(const ServerModel& server, const QString& channelId) {
  QJsonArray occupants;
  for (const QString& user : voiceRooms_.value(channelId)) {
    // The left joins keep the user's row when there is no bot or mute entry; the two IS NOT NULL
    // columns then read 0. The mute is looked up for this server only.
    auto q = core_.db().prepare(
        "SELECT u.username, u.display_name, b.user_id IS NOT NULL, m.user_id IS NOT NULL FROM users u "
        "LEFT JOIN bots b ON b.user_id = u.id LEFT JOIN voice_mutes m ON m.user_id = u.id AND m.server_id = ? "
        "WHERE u.id = ?");
    q.bind(1, server.id()).bind(2, user).next();
    const VoiceSeat seat = seated_.value(channelId + QLatin1Char(':') + user);
    // The voicePublishing callback may be unset, in which case only the seat can report sharing or
    // a camera.
    const auto [sharing, camera] = voicePublishing ? voicePublishing(channelId, user) : std::pair(false, false);
    occupants.append(QJsonObject{{"user_id", user},
                                 {"username", q.text(0)},
                                 {"display_name", q.isNull(1) ? QJsonValue(QJsonValue::Null) : QJsonValue(q.text(1))},
                                 {"is_sharing", seat.sharing || sharing},
                                 {"is_camera_on", seat.camera || camera},
                                 {"is_server_muted", seat.serverMuted || q.integer(3) != 0},
                                 {"is_bot", seat.bot || q.integer(2) != 0}});
  }
  return occupants;
}

bool Relay::seatInVoice(const QString& channelId, const QList<VoiceSeat>& seats) {
  const std::optional<ServerModel> server = core_.serverOfChannel(channelId);
  const ChannelRow* channel = server ? server->channel(channelId) : nullptr;
  if (!channel || channel->kind != QLatin1String("voice")) return false;
  // All seats are checked before the room is touched, so a single non-member makes the call return
  // false with nothing changed.
  for (const VoiceSeat& seat : seats) {
    if (!server->isMember(seat.userId)) return false;
  }
  QStringList& room = voiceRooms_[channelId];
  for (const VoiceSeat& seat : seats) {
    // Someone already in the room keeps their place in the list, but their seat is replaced by the
    // new one.
    if (!room.contains(seat.userId)) room.append(seat.userId);
    // The key is the channel id, a colon and the user id; relayVoice and voiceOccupants build the
    // same string, so the three must change together.
    seated_.insert(channelId + QLatin1Char(':') + seat.userId, seat);
  }
  tellVoiceRoster(channelId);
  return true;
}

// Rooms don't record their server, so each room holding the user is matched to its server through
// core_.channel.
std::optional<QString> Relay::voiceChannelOf(const QString& serverId, const QString& userId) const {
  for (auto it = voiceRooms_.cbegin(); it != voiceRooms_.cend(); ++it) {
    if (!it.value().contains(userId)) continue;
    const std::optional<ServiceCore::Channel> channel = core_.channel(it.key());
    if (channel && channel->serverId == serverId) return it.key();
  }
  return std::nullopt;
}

namespace {

// Who did it, as the moved or disconnected member reads it; nobody for the service itself.
QJsonObject byModerator(ServiceCore& core, const QString& byUserId, QJsonObject payload) {
  if (byUserId.isEmpty()) return payload;
  auto q = core.db().prepare("SELECT username, display_name FROM users WHERE id = ?");
  q.bind(1, byUserId).next();
  payload.insert("by_user_id", byUserId);
  payload.insert("by_username", q.text(0));
  // Without a display name the key is left out altogether, whereas voiceOccupants sends it as
  // null.
  if (!q.isNull(1)) payload.insert("by_display_name", q.text(1));
  return payload;
}

}  // namespace

void Relay::moveVoice(const QString& userId, const QString& toChannelId, const QString& byUserId) {
  const std::optional<ServiceCore::Channel> to = core_.channel(toChannelId);
  // The user is looked for only in the target channel's server. If they are in no voice channel
  // there, or the target doesn't exist, nothing is changed or sent.
  const std::optional<QString> from = to ? voiceChannelOf(to->serverId, userId) : std::nullopt;
  if (!from) return;
  voiceRooms_[*from].removeAll(userId);
  voiceRooms_[toChannelId].append(userId);
  // Both rooms are updated before either roster goes out, so neither message shows the user in the
  // two channels at once.
  tellVoiceRoster(*from);
  tellVoiceRoster(toChannelId);
  sendToUser(userId, frame(QStringLiteral("voice_moved"),
                           byModerator(core_, byUserId,
                                       QJsonObject{{"from_channel_id", *from}, {"to_channel_id", toChannelId}})));
}

void Relay::disconnectVoice(const QString& userId, const QString& byUserId) {
  // This walks a copy of the keys because tellVoiceRoster removes a room that has become empty. A
  // user found in several rooms gets one voice_disconnected for each.
  for (const QString& channelId : voiceRooms_.keys()) {
    if (voiceRooms_[channelId].removeAll(userId) == 0) continue;
    tellVoiceRoster(channelId);
    sendToUser(userId, frame(QStringLiteral("voice_disconnected"),
                             byModerator(core_, byUserId, QJsonObject{{"channel_id", channelId}})));
  }
}

void Relay::userWentAway(const QString& userId) {
  // What friends could see must be read before the removal below, since shownPresence looks in
  // presence_.
  const bool shown = !shownPresence(userId).isEmpty();
  // The removal stands first in the condition so that it also happens for a user who appears
  // offline; their friends already see them as offline and are told nothing.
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

// A seed sets or replaces the device's entry in shuffles_, and no seed removes it.
void Relay::shuffleDeliveries(qint64 deviceId, std::optional<quint32> seed) {
  if (seed) {
    shuffles_.insert(deviceId, *seed);
  } else {
    shuffles_.remove(deviceId);
  }
}

}  // namespace ravok::devservice
