/*
 * Writes and reads the JSON text an outbox row stores. On the way out the members are put together
 * as ready-made JSON texts, so their order is fixed by the code and not by QJsonObject. On the way
 * in, decodeOutboxWire parses the bytes, picks the record kind by the member it finds and hands
 * over to that kind's decoder, which throws OutboxWireError on a field it can't accept. framesOf
 * then turns a decoded sender-key record into the frames to send. Nothing here keeps state between
 * calls.
 */
#include "core/sync/outbox_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/json_read.h"
#include "core/base/json_write.h"

namespace ravok::sync {
namespace {

using json::compactText;
using json::orderedObject;

// Yields a JSON string with its quotes and escapes, ready to be placed as a member's value. The
// builders below take finished JSON text, so a raw QString put there would break the record.
QString text(const QString& value) { return compactText(QJsonValue(value)); }
// Decimal digits without quotes, so the value reads back as a JSON number and passes the isDouble
// check in requiredNumber.
QString number(qint64 value) { return QString::number(value); }

// The items must already be JSON texts, since they are joined as they are: "1" and "2" give [1,2],
// and no items give [], which still reads back as a list.
QString listOf(const QStringList& items) { return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']'); }

// A missing key yields an undefined value, which is no string either, so absent and mistyped
// fields fail alike. An empty string passes.
QString requiredText(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString())
    throw OutboxWireError(QStringLiteral("outbox record: \"%1\" is not a text").arg(key).toStdString());
  return v.toString();
}

qint64 requiredNumber(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble()) {
    throw OutboxWireError(QStringLiteral("outbox record: \"%1\" is not a number").arg(key).toStdString());
  }
  // Held within qint64: a damaged store can hold any number, and casting one beyond the range is
  // undefined.
  return json::toInteger(v);
}

// Checks each entry before it returns, so callers can use toObject() on the entries without a
// further test. An empty list passes; [{}, 3] fails on the 3.
QJsonArray requiredObjects(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isArray()) throw OutboxWireError(QStringLiteral("outbox record: \"%1\" is not a list").arg(key).toStdString());
  for (const QJsonValue& entry : v.toArray()) {
    if (!entry.isObject()) {
      throw OutboxWireError(QStringLiteral("outbox record: \"%1\" holds a non-object").arg(key).toStdString());
    }
  }
  return v.toArray();
}

// Reads the direct record. The recipients and their four fields are required, while "payload" and
// "addressed_to" may be absent. The change flag comes from the caller, which has already read it
// to build either kind of record.
DirectWire decodeDirect(const QJsonObject& o, bool change) {
  DirectWire wire;
  wire.change = change;
  for (const QJsonValue& entry : requiredObjects(o, "recipients")) {
    const QJsonObject r = entry.toObject();
    wire.recipients.append(network::WsRecipientPayload{requiredText(r, "user_id"), requiredNumber(r, "device_id"),
                                                       requiredText(r, "ciphertext"),
                                                       static_cast<int>(requiredNumber(r, "msg_type"))});
  }
  // The payload stays unset when the member is absent, which is how directWireJson writes a record
  // without one. An empty string gives a set but empty payload, so the two cases remain distinct
  // after a round trip.
  const QJsonValue payload = o.value(QLatin1String("payload"));
  if (payload.isString()) wire.payload = QByteArray::fromBase64(payload.toString().toLatin1());
  const QJsonValue addressed = o.value(QLatin1String("addressed_to"));
  // Absent or null leaves the list empty. Anything else has to be a list of texts, and one wrong
  // entry fails the whole record.
  if (!addressed.isUndefined() && !addressed.isNull()) {
    if (!addressed.isArray()) throw OutboxWireError("outbox record: \"addressed_to\" is not a list");
    for (const QJsonValue& id : addressed.toArray()) {
      if (!id.isString()) throw OutboxWireError("outbox record: \"addressed_to\" holds a non-text");
      wire.addressedTo.append(id.toString());
    }
  }
  return wire;
}

}  // namespace

// Builds the text from the inside out: each recipient becomes an object text, those are joined to
// a list, and the list becomes one member of the record. Optional members are appended only when
// they apply, so the reader tells them by their absence.
QString directWireJson(const QStringList& addressedTo, const std::optional<QByteArray>& payload,
                       const QList<network::WsRecipientPayload>& recipients, bool change) {
  QStringList recipientTexts;
  for (const network::WsRecipientPayload& r : recipients) {
    recipientTexts.append(orderedObject({{QStringLiteral("user_id"), text(r.userId)},
                                         {QStringLiteral("device_id"), number(r.deviceId)},
                                         {QStringLiteral("ciphertext"), text(r.ciphertext)},
                                         {QStringLiteral("msg_type"), number(r.msgType)}}));
  }
  QStringList addressed;
  for (const QString& id : addressedTo) addressed.append(text(id));
  QList<std::pair<QString, QString>> members{{QStringLiteral("recipients"), listOf(recipientTexts)}};
  // JSON can't hold raw bytes, so the payload goes in as base64, and decodeDirect undoes it: the
  // bytes of "Hi" are stored as "SGk=".
  if (payload) members.append({QStringLiteral("payload"), text(QString::fromLatin1(payload->toBase64()))});
  members.append({QStringLiteral("addressed_to"), listOf(addressed)});
  // Written only when true. The decoder takes a missing member as false, so a record without the
  // flag reads back unchanged.
  if (change) members.append({QStringLiteral("change"), QStringLiteral("true")});
  return orderedObject(members);
}

// Puts the key's data into a nested "sender_key" object, whose presence is what decodeOutboxWire
// recognises this kind by. "change" sits beside that object and not in it, which is why decode
// receives the flag as an argument.
QByteArray SenderKeyWire::encode() const {
  QStringList targetTexts;
  for (const crypto::WsSenderKeyTarget& t : targets) {
    QList<std::pair<QString, QString>> members{{QStringLiteral("user_id"), text(t.userId)},
                                               {QStringLiteral("device_id"), number(t.deviceId)}};
    // A target without a hand-out gets no member at all. Writing null instead would make the
    // record unreadable, because decode accepts a text or nothing.
    if (t.keyHandOut) members.append({QStringLiteral("key_hand_out"), text(*t.keyHandOut)});
    targetTexts.append(orderedObject(members));
  }
  // The bare words true and false go in without text(), so they become JSON booleans; quoted, they
  // would not equal QJsonValue(true) in decode.
  const QString senderKey = orderedObject({{QStringLiteral("secret"), secret ? "true" : "false"},
                                           {QStringLiteral("ciphertext"), text(ciphertext)},
                                           {QStringLiteral("key_hand_out"), text(keyHandOut)},
                                           {QStringLiteral("targets"), listOf(targetTexts)}});
  QList<std::pair<QString, QString>> members{{QStringLiteral("sender_key"), senderKey}};
  if (change) members.append({QStringLiteral("change"), QStringLiteral("true")});
  return orderedObject(members).toUtf8();
}

SenderKeyWire SenderKeyWire::decode(const QJsonObject& senderKey, bool change) {
  SenderKeyWire wire;
  wire.change = change;
  // Only a JSON true sets the flag; a missing member or a value of another type reads as false,
  // and scopeKind() then answers group.
  wire.secret = senderKey.value(QLatin1String("secret")) == QJsonValue(true);
  wire.ciphertext = requiredText(senderKey, "ciphertext");
  wire.keyHandOut = requiredText(senderKey, "key_hand_out");
  for (const QJsonValue& entry : requiredObjects(senderKey, "targets")) {
    const QJsonObject t = entry.toObject();
    crypto::WsSenderKeyTarget target{requiredText(t, "user_id"), requiredNumber(t, "device_id"), std::nullopt};
    // The hand-out is optional per target, unlike the record's own "key_hand_out" above. Absent
    // means none, and any other non-text, null included, fails the record.
    const QJsonValue handOut = t.value(QLatin1String("key_hand_out"));
    if (handOut.isString()) {
      target.keyHandOut = handOut.toString();
    } else if (!handOut.isUndefined()) {
      throw OutboxWireError("outbox record: \"key_hand_out\" is not a text");
    }
    wire.targets.append(target);
  }
  return wire;
}

OutboxWire decodeOutboxWire(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  // Cut-off or empty bytes end in a parse error. Valid JSON whose top level is a list parses
  // without one, hence the second test.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) throw OutboxWireError("outbox payload");
  const QJsonObject o = doc.object();
  const bool change = o.value(QLatin1String("change")) == QJsonValue(true);
  const QJsonValue senderKey = o.value(QLatin1String("sender_key"));
  // Looked at before "recipients", so an object that holds both is read as a sender-key record.
  if (senderKey.isObject()) return SenderKeyWire::decode(senderKey.toObject(), change);
  if (o.value(QLatin1String("recipients")).isArray()) return decodeDirect(o, change);
  throw OutboxWireError("outbox recipients");
}

bool isChangeNote(const OutboxWire& wire) {
  // The generic lambda is instantiated for each alternative of the variant, so a record type added
  // to OutboxWire needs a `change` member too or this won't compile.
  return std::visit([](const auto& w) { return w.change; }, wire);
}

// Copies the targets from the crypto type into the network type of the same name, since the
// splitter takes the latter. Each target's own hand-out goes along; the record's plain keyHandOut
// is not passed on, so it can't end up in a frame.
QList<network::SenderKeyFrame> framesOf(const QString& messageId, const QString& scopeId, const SenderKeyWire& wire) {
  QList<network::WsSenderKeyTarget> targets;
  for (const crypto::WsSenderKeyTarget& t : wire.targets) {
    targets.append(network::WsSenderKeyTarget{t.userId, t.deviceId, t.keyHandOut});
  }
  return network::ws::splitSenderKeyMessage(wire.secret, scopeId, messageId, wire.ciphertext, targets);
}

}  // namespace ravok::sync
