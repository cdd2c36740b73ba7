#include "relay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <map>

#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;
constexpr int kMaxAcksPerFrame = 100;

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

QJsonObject errorPayload(const ApiError& e, const QString& clientMsgId) {
  QJsonObject payload{{"code", e.code}, {"message", e.message}};
  if (!clientMsgId.isEmpty()) payload.insert("client_msg_id", clientMsgId);
  return payload;
}

}  // namespace

Relay::Relay(ServiceCore& core, QObject* parent)
    : QObject(parent), core_(core), server_(QStringLiteral("ravok-devservice"), QWebSocketServer::NonSecureMode) {
  connect(&server_, &QWebSocketServer::newConnection, this, &Relay::onConnection);
}

Relay::~Relay() { closeAll(); }

void Relay::adopt(QTcpSocket* socket) { server_.handleConnection(socket); }

void Relay::send(QWebSocket* socket, const QJsonObject& frame) {
  socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void Relay::onConnection() {
  while (QWebSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      peers_.remove(socket);
      socket->deleteLater();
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
    const Peer peer{caller.userId, caller.deviceId,
                    query.queryItemValue(QStringLiteral("purpose")) == QLatin1String("ack")};
    peers_.insert(socket, peer);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onText(socket, text); });
    if (!peer.ackOnly) deliverPending(socket, peer.deviceId);
  }
}

void Relay::deliverPending(QWebSocket* socket, qint64 deviceId) {
  auto q = core_.db().prepare("SELECT frame FROM deliveries WHERE device_id = ? AND acked = 0 ORDER BY seq");
  q.bind(1, deviceId);
  while (q.next()) socket->sendTextMessage(q.text(0));
}

void Relay::onText(QWebSocket* socket, const QString& text) {
  const auto found = peers_.constFind(socket);
  if (found == peers_.constEnd()) return;
  const Peer peer = *found;
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  const QJsonObject object = doc.object();
  if (parseError.error != QJsonParseError::NoError || !doc.isObject() || !object.value("type").isString() ||
      !object.value("payload").isObject()) {
    send(socket,
         frame(QStringLiteral("error"),
               QJsonObject{{"code", "BAD_REQUEST"}, {"message", "a frame is an object of a type and a payload"}}));
    return;
  }
  const QString type = object.value("type").toString();
  const QJsonObject payload = object.value("payload").toObject();
  try {
    if (type == QLatin1String("message_ack")) {
      acknowledge(peer, payload);
    } else if (peer.ackOnly) {
      return;  // the acknowledgement socket carries nothing else
    } else if (type == QLatin1String("send_message")) {
      relayMessage(socket, peer, payload);
    } else if (type == QLatin1String("read")) {
      relayRead(socket, peer, payload);
    }
    // Other frames (presence and those of later features) need no answer.
  } catch (const ApiError& e) {
    const QJsonValue id = payload.value("message_id");
    send(socket, frame(QStringLiteral("error"), errorPayload(e, id.isString() ? id.toString() : QString())));
  } catch (const std::exception& e) {
    qWarning("devservice: %s frame failed: %s", qPrintable(type), e.what());
    send(socket, frame(QStringLiteral("error"), QJsonObject{{"code", "INTERNAL"}, {"message", "internal error"}}));
  }
}

void Relay::relayMessage(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString messageId = body::requiredString(payload, QStringLiteral("message_id"));
  const QString conversationId = body::requiredString(payload, QStringLiteral("conversation_id"));
  if (messageId.isEmpty()) throw body::invalid(QStringLiteral("message_id"), QStringLiteral("must not be empty"));
  if (conversationId.isEmpty())
    throw body::invalid(QStringLiteral("conversation_id"), QStringLiteral("must not be empty"));
  if (payload.contains("targets")) {
    throw ApiError{400, QStringLiteral("NOT_SUPPORTED"), QStringLiteral("sender-key messages are not relayed here")};
  }
  const QJsonValue list = payload.value("recipients");
  if (!list.isArray() || list.toArray().isEmpty()) {
    throw body::invalid(QStringLiteral("recipients"), QStringLiteral("required non-empty list"));
  }

  struct Recipient {
    QString userId;
    qint64 deviceId;
    QString ciphertext;
    qint64 msgType;
  };
  QList<Recipient> recipients;
  std::map<QString, QSet<qint64>> addressed;  // user -> device ids
  for (const QJsonValue& entry : list.toArray()) {
    if (!entry.isObject()) throw body::invalid(QStringLiteral("recipients"), QStringLiteral("entries are objects"));
    const QJsonObject o = entry.toObject();
    Recipient r{body::requiredString(o, QStringLiteral("user_id")),
                body::requiredInteger(o, QStringLiteral("device_id"), 1, std::numeric_limits<qint64>::max()),
                body::requiredString(o, QStringLiteral("ciphertext")),
                body::requiredInteger(o, QStringLiteral("msg_type"), 0, std::numeric_limits<int>::max())};
    if (r.ciphertext.isEmpty() ||
        !QByteArray::fromBase64Encoding(r.ciphertext.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)) {
      throw body::invalid(QStringLiteral("ciphertext"), QStringLiteral("must be standard Base64"));
    }
    if (addressed[r.userId].contains(r.deviceId)) {
      throw body::invalid(QStringLiteral("recipients"), QStringLiteral("a device is addressed twice"));
    }
    addressed[r.userId].insert(r.deviceId);
    recipients.append(r);
  }
  const ApiError forbidden{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this conversation")};

  SqliteDb& db = core_.db();
  auto owner = db.prepare("SELECT sender_user, server_ts FROM messages WHERE id = ?");
  qint64 serverTs = core_.clock().nowMs();
  if (owner.bind(1, messageId).next()) {
    if (owner.text(0) != peer.userId) throw forbidden;
    serverTs = owner.integer(1);
  }

  // Members of the conversation: known from its first message until conversations are created
  // through their own resource.
  QSet<QString> members;
  auto m = db.prepare("SELECT user_id FROM conversation_members WHERE conversation_id = ?");
  m.bind(1, conversationId);
  while (m.next()) members.insert(m.text(0));
  const bool isNew = members.isEmpty();
  if (isNew) {
    members.insert(peer.userId);
    for (const auto& [user, devices] : addressed) members.insert(user);
  } else {
    if (!members.contains(peer.userId)) throw forbidden;
    for (const auto& [user, devices] : addressed) {
      if (!members.contains(user)) throw forbidden;
    }
  }

  // Every member's current devices must be addressed exactly (the sender's other devices included).
  QJsonArray mismatched;
  for (const QString& user : members) {
    QSet<qint64> expected;
    for (qint64 id : core_.activeDevices(user)) {
      if (id != peer.deviceId) expected.insert(id);
    }
    const auto it = addressed.find(user);
    const QSet<qint64> given = it == addressed.end() ? QSet<qint64>{} : it->second;
    if (given != expected) {
      QList<qint64> ids(expected.begin(), expected.end());
      std::sort(ids.begin(), ids.end());
      QJsonArray active;
      for (qint64 id : ids) active.append(id);
      mismatched.append(QJsonObject{{"user_id", user}, {"active_device_ids", active}});
    }
  }
  if (!mismatched.isEmpty()) {
    send(socket, frame(QStringLiteral("device_set_mismatch"),
                       QJsonObject{{"client_msg_id", messageId}, {"users", mismatched}}));
    return;
  }

  const QString username = core_.usernameOf(peer.userId);
  QList<std::pair<qint64, QString>> fresh;  // deliveries to push now
  db.transaction([&] {
    if (isNew) {
      for (const QString& user : members) {
        db.prepare("INSERT OR IGNORE INTO conversation_members (conversation_id, user_id) VALUES (?, ?)")
            .bind(1, conversationId)
            .bind(2, user)
            .run();
      }
    }
    auto insert = db.prepare(
        "INSERT OR IGNORE INTO messages (id, conversation_id, sender_user, sender_device, server_ts) VALUES (?, ?, ?, "
        "?, ?)");
    insert.bind(1, messageId)
        .bind(2, conversationId)
        .bind(3, peer.userId)
        .bind(4, peer.deviceId)
        .bind(5, serverTs)
        .run();
    for (const Recipient& r : recipients) {
      const QJsonObject delivery = frame(QStringLiteral("new_message"), QJsonObject{{"conversation_id", conversationId},
                                                                                    {"message_id", messageId},
                                                                                    {"from_user", peer.userId},
                                                                                    {"from_device", peer.deviceId},
                                                                                    {"from_username", username},
                                                                                    {"ciphertext", r.ciphertext},
                                                                                    {"msg_type", r.msgType},
                                                                                    {"server_ts", serverTs}});
      const QString text = QString::fromUtf8(QJsonDocument(delivery).toJson(QJsonDocument::Compact));
      auto add = db.prepare("INSERT OR IGNORE INTO deliveries (message_id, device_id, frame) VALUES (?, ?, ?)");
      add.bind(1, messageId).bind(2, r.deviceId).bind(3, text).run();
      if (add.changes() == 1) fresh.append({r.deviceId, text});
    }
  });
  for (const auto& [deviceId, text] : fresh) pushDelivery(deviceId, text);
}

void Relay::pushDelivery(qint64 deviceId, const QString& text) {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().deviceId == deviceId && !it.value().ackOnly) it.key()->sendTextMessage(text);
  }
}

void Relay::announceDevices(const QString& userId) {
  SqliteDb& db = core_.db();
  QSet<QString> audience{userId};
  auto shared = db.prepare(
      "SELECT DISTINCT b.user_id FROM conversation_members a JOIN conversation_members b "
      "ON a.conversation_id = b.conversation_id WHERE a.user_id = ?");
  shared.bind(1, userId);
  while (shared.next()) audience.insert(shared.text(0));
  QJsonArray active;
  for (qint64 id : core_.activeDevices(userId)) active.append(id);
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString text = QString::fromUtf8(
      QJsonDocument(frame(QStringLiteral("device_changed"),
                          QJsonObject{{"user_id", userId}, {"active_devices", active}, {"message_id", id}}))
          .toJson(QJsonDocument::Compact));
  QList<qint64> devices;
  for (const QString& user : audience) devices += core_.activeDevices(user);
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
  if (!list.isArray() || list.toArray().size() > kMaxAcksPerFrame) {
    throw body::invalid(QStringLiteral("message_ids"), QStringLiteral("required list of at most 100 ids"));
  }
  SqliteDb& db = core_.db();
  for (const QJsonValue& id : list.toArray()) {
    if (!id.isString()) continue;
    auto ack = db.prepare(
        "UPDATE deliveries SET acked = 1, frame = NULL WHERE message_id = ? AND device_id = ? AND acked = 0");
    ack.bind(1, id.toString()).bind(2, peer.deviceId).run();
    if (ack.changes() == 0) continue;
    // The first device of another user that takes the message makes it delivered for its sender.
    auto message = db.prepare("SELECT sender_user, server_ts, delivered FROM messages WHERE id = ?");
    if (!message.bind(1, id.toString()).next() || message.text(0) == peer.userId || message.integer(2) != 0) continue;
    const QString sender = message.text(0);
    const qint64 serverTs = message.integer(1);
    db.prepare("UPDATE messages SET delivered = 1 WHERE id = ?").bind(1, id.toString()).run();
    sendToUser(sender,
               frame(QStringLiteral("receipt"),
                     QJsonObject{{"status", "delivered"}, {"message_id", id.toString()}, {"timestamp", serverTs}}));
  }
}

void Relay::relayRead(QWebSocket*, const Peer& peer, const QJsonObject& payload) {
  const QString conversationId = body::requiredString(payload, QStringLiteral("conversation_id"));
  const qint64 upTo =
      body::requiredInteger(payload, QStringLiteral("read_up_to_ts"), 0, std::numeric_limits<qint64>::max());
  QSet<QString> members;
  auto m = core_.db().prepare("SELECT user_id FROM conversation_members WHERE conversation_id = ?");
  m.bind(1, conversationId);
  while (m.next()) members.insert(m.text(0));
  if (!members.contains(peer.userId)) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this conversation")};
  }
  const QJsonObject receipt =
      frame(QStringLiteral("receipt"),
            QJsonObject{{"status", "read"}, {"conversation_id", conversationId}, {"timestamp", upTo}});
  for (const QString& user : members) {
    if (user != peer.userId) sendToUser(user, receipt);
  }
}

void Relay::sendToUser(const QString& userId, const QJsonObject& frame) {
  for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
    if (it.value().userId == userId && !it.value().ackOnly) send(it.key(), frame);
  }
}

void Relay::sendToDevice(qint64 deviceId, const QJsonObject& frame) {
  pushDelivery(deviceId, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void Relay::closeDevice(qint64 deviceId, const QString& reason) {
  for (QWebSocket* socket : peers_.keys()) {
    if (peers_.value(socket).deviceId == deviceId) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
  }
}

void Relay::closeUser(const QString& userId, const QString& reason) {
  for (QWebSocket* socket : peers_.keys()) {
    if (peers_.value(socket).userId == userId) socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
  }
}

void Relay::closeAll() {
  const auto sockets = peers_.keys();
  peers_.clear();
  for (QWebSocket* socket : sockets) socket->abort();
  server_.close();
}

}  // namespace ravok::devservice
