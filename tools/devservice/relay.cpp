/*
 * Accepts WebSocket connections from devices, routes their JSON frames to handlers and pushes the
 * results to other connected devices. A socket enters the peer table once its token is
 * authenticated and its user found not suspended, and the frame dispatcher ignores sockets outside
 * that table. The message handlers here check the payload, the membership and the addressed
 * devices before they write, then store one row per target device in a transaction and push the
 * new rows once it is done. A row stays pending until its device acknowledges it, and pending rows
 * are sent again on each new delivery connection, so a device must expect repeats.
 */
#include "relay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <map>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// 16 MiB, or 16,777,216 bytes, set on each accepted device socket before any frame of it is
// handled.
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;
// The refusal text in `acknowledge` spells out this number, so the two have to change together.
constexpr int kMaxAcksPerFrame = 100;

// The envelope used in both directions: `onText` demands the same two keys of whatever a client
// sends.
QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

// The refusal of a frame, naming the send or command it refuses under `idKey`.
QJsonObject errorPayload(const ApiError& e, const char* idKey, const QString& clientId) {
  QJsonObject payload{{"code", e.code}, {"message", e.message}};
  // With no usable id in the request the key is left out altogether, so the client does not see an
  // empty one.
  if (!clientId.isEmpty()) payload.insert(QLatin1String(idKey), clientId);
  return payload;
}

}  // namespace

// Neither server is told to listen here. Device connections reach `server_` as TCP sockets through
// `adopt` and come back as `newConnection` once the WebSocket handshake is done.
Relay::Relay(ServiceCore& core, QObject* parent)
    : QObject(parent),
      core_(core),
      server_(QStringLiteral("ravok-devservice"), QWebSocketServer::NonSecureMode),
      botServer_(QStringLiteral("ravok-devservice-bots"), QWebSocketServer::NonSecureMode) {
  connect(&server_, &QWebSocketServer::newConnection, this, &Relay::onConnection);
  connect(&botServer_, &QWebSocketServer::newConnection, this, &Relay::onBotConnection);
}

// The sockets' disconnected handlers use the peer table, so the sockets are aborted here, while
// the members still exist.
Relay::~Relay() { closeAll(); }

// Hands over a TCP socket on which the WebSocket handshake is still to be done; `server_` performs
// it and then reports the connection to `onConnection`.
void Relay::adopt(QTcpSocket* socket) { server_.handleConnection(socket); }

// Writes straight to one socket and stores nothing, so a frame sent this way is not repeated after
// a reconnect.
void Relay::send(QWebSocket* socket, const QJsonObject& frame) {
  socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// One signal may find several connections waiting, so the loop drains the queue. A refused socket
// is closed with a reason and skipped before it gets a peer entry or a text handler.
void Relay::onConnection() {
  while (QWebSocket* socket = server_.nextPendingConnection()) {
    // The server owns the sockets it hands out; from here the relay does, until the disconnected
    // handler releases them.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    // Connected ahead of the checks below so that a refused socket is released too. For such a
    // socket `take` returns an empty Peer, whose blank user id skips the away step.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      // The entry goes first, so the closing socket is no longer in the table when the remaining
      // ones are asked about. A user with a second delivery socket open therefore does not go
      // away.
      const Peer gone = peers_.take(socket);
      socket->deleteLater();
      if (!gone.userId.isEmpty() && !gone.ackOnly && !hasDeliverySocket(gone.userId)) userWentAway(gone.userId);
    });
    // The upgrade was admitted a moment ago; look the token up again rather than trust a pairing.
    const QUrlQuery query(socket->requestUrl());
    const auto who = core_.authenticate(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
    if (const auto* refusal = std::get_if<ApiError>(&who)) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, refusal->code);
      continue;
    }
    const Caller caller = std::get<Caller>(who);
    if (core_.isSuspended(caller.userId)) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("suspended"));
      continue;
    }
    // A URL with `purpose=ack` makes an acknowledgement-only socket; any other value, or none,
    // makes a delivery socket.
    const Peer peer{caller.userId, caller.deviceId,
                    query.queryItemValue(QStringLiteral("purpose")) == QLatin1String("ack")};
    // Must precede the first text frame, since `onText` drops frames from a socket that has no
    // entry.
    peers_.insert(socket, peer);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    // An acknowledgement socket gets none of this. On a delivery socket the stored backlog is sent
    // first, before receipts, presence and voice state.
    if (!peer.ackOnly) {
      deliverPending(socket, peer.deviceId);
      handOverReceipts(socket, peer.deviceId);
      sendKnownPresence(socket, peer.userId);
      sendVoiceRosters(socket, peer.userId);
    }
  }
}

// Sends what the device has not acknowledged, oldest first. Nothing is marked as sent here, so a
// connection lost before the acknowledgement only means the same frames come again next time.
void Relay::deliverPending(QWebSocket* socket, qint64 deviceId) {
  auto q = core_.db().prepare("SELECT frame FROM deliveries WHERE device_id = ? AND acked = 0 ORDER BY seq");
  q.bind(1, deviceId);
  QStringList frames;
  while (q.next()) frames.append(q.text(0));
  // A seed registered for the device replaces the stored order with a shuffled one. The same seed
  // and number of frames give the same order each time, so a run can be repeated.
  const auto shuffle = shuffles_.constFind(deviceId);
  if (shuffle != shuffles_.constEnd()) {
    QRandomGenerator random(*shuffle);
    // Swaps each place with a random one at or before it. With three frames, i is 2 and then 1,
    // and the partner comes from 0 to 2 and then 0 to 1; the bound is exclusive, hence i + 1.
    for (qsizetype i = frames.size() - 1; i > 0; --i) frames.swapItemsAt(i, random.bounded(i + 1));
  }
  for (const QString& frame : frames) socket->sendTextMessage(frame);
}

// Entry point for each text frame of an admitted socket. The handlers report a refusal by throwing
// ApiError, which is answered at the bottom, so a bad frame costs an error reply and not the
// connection.
void Relay::onText(QWebSocket* socket, const QString& text) {
  const auto found = peers_.constFind(socket);
  if (found == peers_.constEnd()) return;
  // A copy, so that it stays valid if the table changes while a handler runs.
  const Peer peer = *found;
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  const QJsonObject object = doc.object();
  // Text that fails to parse leaves an empty document and object, so these tests can run in any
  // order. A frame such as {"type":"read"} is refused too, because the payload must be present and
  // an object.
  if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !object.value("type").isString() ||
      !object.value("payload").isObject()) {
    send(socket,
         frame(QStringLiteral("error"),
               QJsonObject{{"code", "BAD_REQUEST"}, {"message", "a frame is an object of a type and a payload"}}));
    return;
  }
  const QString type = object.value("type").toString();
  const QJsonObject payload = object.value("payload").toObject();
  const bool byClientId = type == QLatin1String("secret_send") || type == QLatin1String("channel_send") ||
                          type == QLatin1String("channel_forward");
  const bool command = type == QLatin1String("command_use");
  // The name under which an error carries the client's id back. A `send_message` brings its id as
  // `message_id` yet is answered under `client_msg_id`, while `command_use` has `client_cmd_id`
  // both ways.
  const char* idKey = command ? "client_cmd_id" : "client_msg_id";
  const QJsonValue requestId = payload.value(QLatin1String(byClientId || command ? idKey : "message_id"));
  // An id that is missing or not a string becomes empty and is merely left out of the error;
  // refusing it is left to the handler.
  const QString answerId = requestId.isString() ? requestId.toString() : QString();
  try {
    // Tested ahead of the acknowledgement-only check, so both kinds of socket can acknowledge.
    if (type == QLatin1String("message_ack")) {
      acknowledge(peer, payload);
    } else if (peer.ackOnly) {
      return;  // the acknowledgement socket carries nothing else
    } else if (const auto refusal = byClientId || type == QLatin1String("send_message")
                                        ? core_.takeScriptedRefusal(peer.deviceId)
                                        : std::nullopt) {
      // Reached only by `secret_send`, `channel_send`, `channel_forward` and `send_message`; for
      // other types the core is not even asked. It comes before the handlers, so a scripted
      // refusal wins over any fault in the payload, and nothing is stored.
      QJsonObject error{{"code", refusal->code}, {"message", "refused by the test"}};
      if (!answerId.isEmpty()) error.insert("client_msg_id", answerId);
      if (refusal->retryAfterSeconds) error.insert("retry_after_seconds", *refusal->retryAfterSeconds);
      send(socket, frame(QStringLiteral("error"), error));
    } else if (type == QLatin1String("channel_send")) {
      relayChannelSend(socket, peer, payload);
    } else if (type == QLatin1String("channel_forward")) {
      relayChannelForward(socket, peer, payload);
    } else if (type == QLatin1String("channel_delete")) {
      relayChannelDelete(peer, payload);
    } else if (type == QLatin1String("channel_edit")) {
      relayChannelEdit(peer, payload);
    } else if (type == QLatin1String("channel_react")) {
      relayChannelReact(peer, payload);
    } else if (type == QLatin1String("command_use")) {
      relayCommandUse(socket, peer, payload);
    } else if (type == QLatin1String("send_message")) {
      relayMessage(socket, peer, payload);
    } else if (type == QLatin1String("secret_send")) {
      relaySecret(socket, peer, payload);
    } else if (type == QLatin1String("presence")) {
      relayPresence(peer, payload);
    } else if (type == QLatin1String("voice_join") || type == QLatin1String("voice_leave")) {
      relayVoice(peer, type, payload);
    } else if (type == QLatin1String("read")) {
      relayRead(socket, peer, payload);
    } else if (type == QLatin1String("call_invite") || type == QLatin1String("call_key")) {
      // Has to come before the `call_` prefix test, which would match these two as well and drop
      // them, as they are not in its list of controls.
      relayCallSignal(socket, peer, type, payload);
    } else if (type.startsWith(QLatin1String("call_"))) {
      const QStringList controls{"call_accept", "call_decline", "call_busy", "call_cancel", "call_hangup"};
      // A `call_` type outside the list is ignored without an answer.
      if (controls.contains(type)) relayCallControl(socket, peer, type, payload);
    } else if (type == QLatin1String("voice_key")) {
      relayVoiceKey(peer, payload);
    }
    // Other frames (presence and those of later features) need no answer.
  } catch (const ApiError& e) {
    send(socket, frame(QStringLiteral("error"), errorPayload(e, idKey, answerId)));
  } catch (const std::exception& e) {
    // The detail goes to the log only. The client gets a general message without the id of its
    // request.
    qWarning("devservice: %s frame failed: %s", qPrintable(type), e.what());
    send(socket, frame(QStringLiteral("error"), QJsonObject{{"code", "INTERNAL"}, {"message", "internal error"}}));
  }
}

namespace {

// Serves both a user outside the conversation and a message id already taken by another sender or
// conversation, so the answer does not tell the two apart.
ApiError forbidden() {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this conversation")};
}

// Checks the text by decoding it but returns it as it came, since the relay only passes it on.
// Empty text would decode without error and so has its own test; the URL variant of the alphabet,
// with - and _, is refused.
QString requiredBase64(const QJsonObject& o, const QString& key) {
  const QString text = body::requiredString(o, key);
  if (text.isEmpty() || !QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)) {
    throw body::invalid(key, QStringLiteral("must be standard Base64"));
  }
  return text;
}

// One device a sender-key frame goes to, with its sealed hand-out when it gets the key now.
struct KeyTarget {
  QString userId;
  qint64 deviceId = 0;
  std::optional<QString> keyHandOut;
};

// The users a frame of a split message covers: lower-cased ids after `after` and up to `through`.
struct Slice {
  std::optional<QString> after;
  std::optional<QString> through;
  bool covers(const QString& userId) const {
    const QString id = userId.toLower();
    // The lower bound is exclusive and the upper inclusive, so slices that meet at a bound neither
    // overlap nor leave a gap. With after "b" and through "f", "B1" is covered as "b1" and "f" is
    // covered, but "b" and "f1" are not.
    return (!after || id > *after) && (!through || id <= *through);
  }
};

Slice sliceOf(const QJsonObject& payload) {
  const QJsonValue value = payload.value("slice");
  // No slice means no bounds, which covers every user. An explicit null is not the same as absent
  // and is refused below as a non-object.
  if (value.isUndefined()) return {};
  if (!value.isObject()) throw body::invalid(QStringLiteral("slice"), QStringLiteral("must be an object"));
  const QJsonObject o = value.toObject();
  return Slice{body::optionalString(o, QStringLiteral("after")), body::optionalString(o, QStringLiteral("through"))};
}

// Reads the whole list before anything is returned, so one bad entry refuses the frame.
QList<KeyTarget> targetsOf(const QJsonObject& payload, const Slice& slice) {
  const QJsonValue list = payload.value("targets");
  if (!list.isArray() || list.toArray().isEmpty()) {
    throw body::invalid(QStringLiteral("targets"), QStringLiteral("required non-empty list"));
  }
  QList<KeyTarget> out;
  QSet<QPair<QString, qint64>> seen;
  for (const QJsonValue& entry : list.toArray()) {
    if (!entry.isObject()) throw body::invalid(QStringLiteral("targets"), QStringLiteral("entries are objects"));
    const QJsonObject o = entry.toObject();
    KeyTarget t{body::requiredString(o, QStringLiteral("user_id")),
                body::requiredInteger(o, QStringLiteral("device_id"), 1, std::numeric_limits<qint64>::max()),
                std::nullopt};
    if (o.contains("key_hand_out")) t.keyHandOut = requiredBase64(o, QStringLiteral("key_hand_out"));
    // `mismatchedDevices` skips members outside the slice, so a target out there would escape the
    // comparison with the user's active devices.
    if (!slice.covers(t.userId))
      throw body::invalid(QStringLiteral("targets"), QStringLiteral("a target outside the slice"));
    // The callers gather the targets into sets, where a repeat would vanish unnoticed, so it has
    // to be caught here.
    if (seen.contains({t.userId, t.deviceId})) {
      throw body::invalid(QStringLiteral("targets"), QStringLiteral("a device is addressed twice"));
    }
    seen.insert({t.userId, t.deviceId});
    out.append(t);
  }
  return out;
}

// Keeps a delivery of the message for the device until it acknowledges it; one the device was
// given before (a repeat) is not kept or pushed again.
void keep(SqliteDb& db, const QString& messageId, qint64 deviceId, const QJsonObject& delivery,
          QList<std::pair<qint64, QString>>& fresh) {
  const QString text = QString::fromUtf8(QJsonDocument(delivery).toJson(QJsonDocument::Compact));
  auto add = db.prepare("INSERT OR IGNORE INTO deliveries (message_id, device_id, frame) VALUES (?, ?, ?)");
  add.bind(1, messageId).bind(2, deviceId).bind(3, text).run();
  // An ignored insert changes no row, so only deliveries stored just now are listed for pushing.
  // The caller pushes them after its transaction.
  if (add.changes() == 1) fresh.append({deviceId, text});
}

// The members of the slice whose active devices (but the sender's) differ from those addressed.
QJsonArray mismatchedDevices(ServiceCore& core, const QStringList& members, const Slice& slice,
                             const std::map<QString, QSet<qint64>>& addressed, qint64 senderDevice) {
  QJsonArray mismatched;
  for (const QString& user : members) {
    // Members outside the slice are left to the other frames of the split message.
    if (!slice.covers(user)) continue;
    QSet<qint64> expected;
    for (qint64 id : core.activeDevices(user)) {
      // The sending device is left out of the expected set only. With active devices 3, 5 and 8
      // and a send from 5, the frame must address exactly 3 and 8; naming 5 as well is a mismatch.
      if (id != senderDevice) expected.insert(id);
    }
    const auto it = addressed.find(user);
    // A member who is not addressed counts as an empty set, which matches only if no device is
    // expected for them.
    const QSet<qint64> given = it == addressed.end() ? QSet<qint64>{} : it->second;
    if (given == expected) continue;
    QList<qint64> ids(expected.begin(), expected.end());
    // A QSet has no fixed order; sorting keeps the reported list stable.
    std::sort(ids.begin(), ids.end());
    QJsonArray active;
    for (qint64 id : ids) active.append(id);
    // Reports the full list of devices to address, not the difference, so the client can replace
    // what it knew.
    mismatched.append(QJsonObject{{"user_id", user}, {"active_device_ids", active}});
  }
  return mismatched;
}

}  // namespace

// Relays a conversation message in either of two forms. Shape, ownership of the id, membership,
// blocks and the device set are checked in that order, and nothing is stored until all have
// passed. On success the sending socket gets no answer from here, unlike in `relaySecret`.
void Relay::relayMessage(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString messageId = body::requiredString(payload, QStringLiteral("message_id"));
  const QString conversationId = body::requiredString(payload, QStringLiteral("conversation_id"));
  if (messageId.isEmpty()) throw body::invalid(QStringLiteral("message_id"), QStringLiteral("must not be empty"));
  if (conversationId.isEmpty()) {
    throw body::invalid(QStringLiteral("conversation_id"), QStringLiteral("must not be empty"));
  }
  // The mere presence of `targets` selects the sender-key form; `recipients` is then not read.
  const bool senderKey = payload.contains("targets");
  // The pairwise form has no slice, so its one frame must address the devices of all members.
  const Slice slice = senderKey ? sliceOf(payload) : Slice{};

  // Each device's own ciphertext (pairwise), or one ciphertext and the hand-outs (sender key).
  struct Delivery {
    QString userId;
    qint64 deviceId;
    QString ciphertext;
    qint64 msgType;
    std::optional<QString> keyHandOut;
  };
  QList<Delivery> deliveries;
  if (senderKey) {
    const QString ciphertext = requiredBase64(payload, QStringLiteral("ciphertext"));
    const qint64 msgType =
        body::requiredInteger(payload, QStringLiteral("msg_type"), 0, std::numeric_limits<int>::max());
    for (const KeyTarget& t : targetsOf(payload, slice)) {
      // The shared ciphertext is repeated in each entry, so the steps below need not know which
      // form arrived.
      deliveries.append(Delivery{t.userId, t.deviceId, ciphertext, msgType, t.keyHandOut});
    }
  } else {
    const QJsonValue list = payload.value("recipients");
    if (!list.isArray() || list.toArray().isEmpty()) {
      throw body::invalid(QStringLiteral("recipients"), QStringLiteral("required non-empty list"));
    }
    for (const QJsonValue& entry : list.toArray()) {
      if (!entry.isObject()) throw body::invalid(QStringLiteral("recipients"), QStringLiteral("entries are objects"));
      const QJsonObject o = entry.toObject();
      deliveries.append(Delivery{
          body::requiredString(o, QStringLiteral("user_id")),
          body::requiredInteger(o, QStringLiteral("device_id"), 1, std::numeric_limits<qint64>::max()),
          requiredBase64(o, QStringLiteral("ciphertext")),
          body::requiredInteger(o, QStringLiteral("msg_type"), 0, std::numeric_limits<int>::max()), std::nullopt});
    }
  }
  std::map<QString, QSet<qint64>> addressed;  // user -> device ids
  for (const Delivery& d : deliveries) {
    // Matters for the pairwise form; `targetsOf` has already refused repeats in the other.
    if (addressed[d.userId].contains(d.deviceId)) {
      throw body::invalid(QStringLiteral("recipients"), QStringLiteral("a device is addressed twice"));
    }
    addressed[d.userId].insert(d.deviceId);
  }

  SqliteDb& db = core_.db();
  // A message id belongs to its first sender and conversation; a repeat is stored and delivered once.
  auto owner = db.prepare("SELECT sender_user, conversation_id, server_ts FROM messages WHERE id = ?");
  std::optional<qint64> storedTs;
  if (owner.bind(1, messageId).next()) {
    if (owner.text(0) != peer.userId || owner.text(1) != conversationId) throw forbidden();
    // Later slices of a split message come under the same id and take the first one's time, so all
    // recipients see one `server_ts`.
    storedTs = owner.integer(2);
  }
  const QStringList members = core_.conversationMembers(conversationId);
  if (!members.contains(peer.userId)) throw forbidden();
  for (const auto& [user, devices] : addressed) {
    // The device check below walks the members only and would not notice an addressed stranger.
    if (!members.contains(user)) throw forbidden();
  }
  // Nothing passes between two users of whom one blocked the other, nor to a deleted account. The
  // one who blocked is refused; the one blocked is not told: their send is taken as any other, and
  // only the devices of whoever blocked them get nothing.
  QSet<QString> blockedOut;
  if (core_.conversationType(conversationId) == QLatin1String("direct")) {
    for (const QString& other : members) {
      if (other == peer.userId) continue;
      if (core_.isDeleted(other)) {
        throw ApiError{410, QStringLiteral("ACCOUNT_DELETED"), QStringLiteral("this account was deleted")};
      }
      if (core_.blocks(peer.userId, other)) {
        throw ApiError{403, QStringLiteral("PEER_BLOCKED"), QStringLiteral("you blocked this person")};
      }
      // Their devices still take part in the device check, so the sender must address them as
      // usual and sees no difference.
      if (core_.blocks(other, peer.userId)) blockedOut.insert(other);
    }
  }
  // Every member's current devices must be addressed exactly (the sender's other devices included).
  const QJsonArray mismatched = mismatchedDevices(core_, members, slice, addressed, peer.deviceId);
  if (!mismatched.isEmpty()) {
    // An answer and not an error: nothing was stored, and the client can send the same id again
    // with the devices corrected.
    send(socket, frame(QStringLiteral("device_set_mismatch"),
                       QJsonObject{{"client_msg_id", messageId}, {"users", mismatched}}));
    return;
  }
  const qint64 serverTs = storedTs ? *storedTs : stamp();

  const QString username = core_.usernameOf(peer.userId);
  QList<std::pair<qint64, QString>> fresh;  // deliveries to push now
  // The message and its deliveries are stored together, so a failure cannot leave a message with
  // only some of its recipients.
  db.transaction([&] {
    db.prepare(
          "INSERT OR IGNORE INTO messages (id, conversation_id, sender_user, sender_device, server_ts) VALUES (?, ?, "
          "?, ?, ?)")
        .bind(1, messageId)
        .bind(2, conversationId)
        .bind(3, peer.userId)
        .bind(4, peer.deviceId)
        .bind(5, serverTs)
        .run();
    for (const Delivery& d : deliveries) {
      if (blockedOut.contains(d.userId)) continue;
      QJsonObject event{{"conversation_id", conversationId},
                        {"message_id", messageId},
                        {"from_user", peer.userId},
                        {"from_device", peer.deviceId},
                        {"from_username", username},
                        {"ciphertext", d.ciphertext},
                        {"msg_type", d.msgType},
                        {"server_ts", serverTs}};
      if (d.keyHandOut) event.insert("key_hand_out", *d.keyHandOut);
      keep(db, messageId, d.deviceId, frame(QStringLiteral("new_message"), event), fresh);
    }
  });
  // Only after the transaction, so that no device is given a frame whose row was not stored.
  for (const auto& [deviceId, text] : fresh) pushDelivery(deviceId, text);
}

// The channel counterpart of `relayMessage`, in sender-key form only. Readers take the place of
// members, and the service gives the message an id of its own beside the client's.
void Relay::relaySecret(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientMsgId = body::requiredString(payload, QStringLiteral("client_msg_id"));
  const QString channelId = body::requiredString(payload, QStringLiteral("channel_id"));
  if (clientMsgId.isEmpty()) throw body::invalid(QStringLiteral("client_msg_id"), QStringLiteral("must not be empty"));
  const Slice slice = sliceOf(payload);
  const QString ciphertext = requiredBase64(payload, QStringLiteral("ciphertext"));
  const qint64 msgType = body::requiredInteger(payload, QStringLiteral("msg_type"), 0, std::numeric_limits<int>::max());
  const QList<KeyTarget> targets = targetsOf(payload, slice);

  const std::optional<ServiceCore::SecretChannel> channel = core_.secretChannel(channelId);
  // An unknown channel, a sender who is no reader and a target who is no reader all get this one
  // refusal.
  const ApiError notReader{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a reader of this channel")};
  if (!channel || !channel->readers.contains(peer.userId)) throw notReader;
  std::map<QString, QSet<qint64>> addressed;
  for (const KeyTarget& t : targets) {
    if (!channel->readers.contains(t.userId)) throw notReader;
    addressed[t.userId].insert(t.deviceId);
  }
  const QJsonArray mismatched = mismatchedDevices(core_, channel->readers, slice, addressed, peer.deviceId);
  if (!mismatched.isEmpty()) {
    send(socket, frame(QStringLiteral("device_set_mismatch"),
                       QJsonObject{{"client_msg_id", clientMsgId}, {"channel_id", channelId}, {"users", mismatched}}));
    return;
  }

  SqliteDb& db = core_.db();
  // The message is the client's id from this sending device; a repeat keeps its service id and time.
  QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  qint64 serverTs = stamp();
  auto known = db.prepare(
      "SELECT message_id, server_ts, channel_id FROM secret_messages WHERE client_msg_id = ? AND sender_user = ? AND "
      "sender_device = ?");
  if (known.bind(1, clientMsgId).bind(2, peer.userId).bind(3, peer.deviceId).next()) {
    // Within one sending device a client id stays bound to its first channel. Another device may
    // use the same client id, since the lookup includes the sender's user and device.
    if (known.text(2) != channelId) throw notReader;
    // Keeping the first service id is what lets `keep` recognise earlier deliveries, so a retry
    // reaches only devices that had none.
    messageId = known.text(0);
    serverTs = known.integer(1);
  }
  QList<std::pair<qint64, QString>> fresh;
  db.transaction([&] {
    db.prepare(
          "INSERT OR IGNORE INTO secret_messages (message_id, channel_id, client_msg_id, sender_user, sender_device, "
          "server_ts) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, messageId)
        .bind(2, channelId)
        .bind(3, clientMsgId)
        .bind(4, peer.userId)
        .bind(5, peer.deviceId)
        .bind(6, serverTs)
        .run();
    for (const KeyTarget& t : targets) {
      QJsonObject event{{"channel_id", channelId},  {"client_msg_id", clientMsgId}, {"message_id", messageId},
                        {"from_user", peer.userId}, {"from_device", peer.deviceId}, {"ciphertext", ciphertext},
                        {"msg_type", msgType},      {"server_ts", serverTs},        {"server_id", channel->serverId}};
      if (t.keyHandOut) event.insert("key_hand_out", *t.keyHandOut);
      keep(db, messageId, t.deviceId, frame(QStringLiteral("secret_message"), event), fresh);
    }
  });
  for (const auto& [deviceId, text] : fresh) pushDelivery(deviceId, text);
  // One acknowledgement per frame, a repeated one included.
  send(socket, frame(QStringLiteral("secret_ack"), QJsonObject{{"client_msg_id", clientMsgId}}));
}

// Gives times that strictly increase even when the clock stands still or steps back. Starting from
// 0, clock readings of 1000, 1000 and 990 give 1000, 1001 and 1002.
qint64 Relay::stamp() {
  lastStamp_ = std::max(core_.clock().nowMs(), lastStamp_ + 1);
  return lastStamp_;
}

// Sends to each delivery socket of the device, as it may have several open. With none open nothing
// happens, and a stored row waits for `deliverPending`.
void Relay::pushDelivery(qint64 deviceId, const QString& text) {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().deviceId == deviceId && !it.value().ackOnly) it.key()->sendTextMessage(text);
  }
}

// Sends the complete list of active devices instead of the change, so a receiver that missed an
// earlier notice is still right after this one. It is kept, and so also reaches devices that are
// offline now.
void Relay::announceDevices(const QString& userId) {
  QJsonArray active;
  for (qint64 id : core_.activeDevices(userId)) active.append(id);
  tellUsers(core_.audienceOf(userId), QStringLiteral("device_changed"),
            QJsonObject{{"user_id", userId}, {"active_devices", active}}, true);
}

// Without `kept`, only users connected at this moment hear of it. With it, each active device gets
// a stored row and a push, and must acknowledge like any message.
void Relay::tellUsers(const QStringList& userIds, const QString& type, QJsonObject payload, bool kept) {
  if (!kept) {
    for (const QString& user : userIds) sendToUser(user, frame(type, payload));
    return;
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // All the devices share this id. It has to be inside the payload, since a device acknowledges by
  // the id it reads there.
  payload.insert("message_id", id);
  const QString text = QString::fromUtf8(QJsonDocument(frame(type, payload)).toJson(QJsonDocument::Compact));
  QList<qint64> devices;
  for (const QString& user : userIds) devices += core_.activeDevices(user);
  SqliteDb& db = core_.db();
  db.transaction([&] {
    for (qint64 device : devices) {
      db.prepare("INSERT INTO deliveries (message_id, device_id, frame) VALUES (?, ?, ?)")
          .bind(1, id)
          .bind(2, device)
          .bind(3, text)
          .run();
    }
  });
  for (qint64 device : devices) pushDelivery(device, text);
}

void Relay::acknowledge(const Peer& peer, const QJsonObject& payload) {
  const QJsonValue list = payload.value("message_ids");
  // Checked before the loop, so a list of 101 ids is refused whole and none of them is applied.
  if (!list.isArray() || list.toArray().size() > kMaxAcksPerFrame) {
    throw body::invalid(QStringLiteral("message_ids"), QStringLiteral("required list of at most 100 ids"));
  }
  SqliteDb& db = core_.db();
  for (const QJsonValue& id : list.toArray()) {
    if (!id.isString()) continue;
    // Matching the peer's own device keeps one device from settling another's delivery, and `acked
    // = 0` makes a repeat change nothing. The frame text is dropped but the row stays, so `keep`
    // still sees that the device was given the message.
    auto ack = db.prepare(
        "UPDATE deliveries SET acked = 1, frame = NULL WHERE message_id = ? AND device_id = ? AND acked = 0");
    ack.bind(1, id.toString()).bind(2, peer.deviceId).run();
    if (ack.changes() == 0) continue;
    // The first device of another user that takes the message makes it delivered for its sender.
    auto message = db.prepare("SELECT sender_user, server_ts, delivered FROM messages WHERE id = ?");
    // No receipt for an id without a row in `messages`, such as a secret message or a kept notice,
    // nor for the sender's own other devices, nor once the message is marked delivered.
    if (!message.bind(1, id.toString()).next() || message.text(0) == peer.userId || message.integer(2) != 0) continue;
    const QString sender = message.text(0);
    const qint64 serverTs = message.integer(1);
    db.prepare("UPDATE messages SET delivered = 1 WHERE id = ?").bind(1, id.toString()).run();
    // The receipt carries the time the message was stamped with, not the time of this
    // acknowledgement.
    sendReceipt(sender, QStringLiteral("delivered:") + id.toString(),
                frame(QStringLiteral("receipt"),
                      QJsonObject{{"status", "delivered"}, {"message_id", id.toString()}, {"timestamp", serverTs}}),
                serverTs);
  }
}

// Tells the other members how far this user has read. The reader's own devices get nothing, and
// the time is passed on as the client gave it, checked only for not being negative.
void Relay::relayRead(QWebSocket*, const Peer& peer, const QJsonObject& payload) {
  const QString conversationId = body::requiredString(payload, QStringLiteral("conversation_id"));
  const qint64 upTo =
      body::requiredInteger(payload, QStringLiteral("read_up_to_ts"), 0, std::numeric_limits<qint64>::max());
  const QStringList members = core_.conversationMembers(conversationId);
  if (!members.contains(peer.userId)) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this conversation")};
  }
  const QJsonObject receipt =
      frame(QStringLiteral("receipt"),
            QJsonObject{{"status", "read"}, {"conversation_id", conversationId}, {"timestamp", upTo}});
  for (const QString& user : members) {
    // The key names the conversation and not a message, so later read receipts for it come under
    // the same key.
    if (user != peer.userId) sendReceipt(user, QStringLiteral("read:") + conversationId, receipt, upTo);
  }
}

// Reaches the user's open delivery sockets on all devices and stores nothing.
void Relay::sendToUser(const QString& userId, const QJsonObject& frame) {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().userId == userId && !it.value().ackOnly) send(it.key(), frame);
  }
}

// Despite going through `pushDelivery` it leaves no stored row, so the frame is lost if the device
// has no delivery socket open.
void Relay::sendToDevice(qint64 deviceId, const QJsonObject& frame) {
  pushDelivery(deviceId, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Closes the acknowledgement sockets of the device too. `keys()` is a copy, so an entry removed by
// a disconnected handler does not disturb the loop.
void Relay::closeDevice(qint64 deviceId, const QString& reason) {
  for (QWebSocket* socket : peers_.keys()) {
    if (peers_.value(socket).deviceId == deviceId) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
  }
}

// The same for all of the user's devices at once.
void Relay::closeUser(const QString& userId, const QString& reason) {
  for (QWebSocket* socket : peers_.keys()) {
    if (peers_.value(socket).userId == userId) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
  }
}

void Relay::closeAll() {
  const auto sockets = peers_.keys();
  // Emptied before the aborts, so the disconnected handlers find no peer and do not report each
  // user as gone. The loop therefore runs over the copy taken above.
  peers_.clear();
  for (QWebSocket* socket : sockets) socket->abort();
  server_.close();
  const auto programs = botPeers_.keys();
  botPeers_.clear();
  botPrograms_.clear();
  // An abort drops the connection at once, without the closing handshake that `closeDevice` and
  // `closeUser` go through.
  for (QWebSocket* socket : programs) socket->abort();
  botServer_.close();
}

}  // namespace ravok::devservice
