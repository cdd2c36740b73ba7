// Identity keys, weekly prekeys and one-time prekeys of the loopback service.

#include <QSet>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// Encoded keys are one type byte and the raw key.
struct KeyForm {
  // Compared with the first byte of the decoded key. X25519 and Ed25519 forms are both 33 bytes
  // long, so only this byte tells a signing key sent in an agreement key's place from the right
  // one.
  char typeByte;
  // Counts the type byte too: 33 is 1 + 32 and 1185 is 1 + 1184.
  qsizetype length;
  const char* name;
};
constexpr KeyForm kX25519{0x01, 33, "an encoded X25519 key"};
constexpr KeyForm kEd25519{0x02, 33, "an encoded Ed25519 key"};
constexpr KeyForm kMlKem768{0x10, 1185, "an encoded ML-KEM-768 key"};
constexpr qsizetype kSignatureLength = 64;
// The largest unsigned 32-bit number, 2^32 - 1, kept in 64 bits so that it stays positive.
constexpr qint64 kMaxPrekeyId = 4294967295LL;
constexpr int kMaxPerUpload = 200;
constexpr int kLowStock = 20;

// `key` is looked up in this object, while `field` is the full path named in the refusal, such as
// "prekeys[3].public_key". For members of the body itself the two are the same.
QByteArray base64Field(const QJsonObject& o, const QString& key, const QString& field) {
  const QJsonValue v = o.value(key);
  if (!v.isString()) throw body::invalid(field, QStringLiteral("required Base64 text"));
  // By default Qt skips characters outside the alphabet and decodes the rest, so the abort option
  // is what turns a damaged key into a refusal. Empty text still decodes, to no bytes, and is left
  // to the callers' length checks.
  auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw body::invalid(field, QStringLiteral("must be standard Base64"));
  return decoded.decoded;
}

QByteArray keyField(const QJsonObject& o, const QString& key, const QString& field, const KeyForm& form) {
  const QByteArray bytes = base64Field(o, key, field);
  // The length is compared first, so bytes[0] is never read from an empty array.
  if (bytes.size() != form.length || bytes[0] != form.typeByte) {
    throw body::invalid(field, QStringLiteral("must be %1").arg(QString::fromLatin1(form.name)));
  }
  return bytes;
}

QByteArray signatureField(const QJsonObject& o, const QString& key, const QString& field) {
  const QByteArray bytes = base64Field(o, key, field);
  if (bytes.size() != kSignatureLength) throw body::invalid(field, QStringLiteral("must be a 64-byte signature"));
  return bytes;
}

// `signed_` makes the signature compulsory. It is set for both weekly prekeys and for post-quantum
// one-time prekeys, and clear only for classic one-time ones.
PrekeyIn prekeyOf(const QJsonValue& value, const QString& field, const KeyForm& form, bool signed_) {
  if (!value.isObject()) throw body::invalid(field, QStringLiteral("required prekey object"));
  const QJsonObject o = value.toObject();
  PrekeyIn prekey;
  try {
    prekey.id = body::requiredInteger(o, QStringLiteral("id"), 1, kMaxPrekeyId);
  } catch (const ApiError&) {
    // Thrown again because requiredInteger was given only the bare name "id"; the sender needs the
    // whole path, such as "pq_prekeys[2].id", to find the bad entry.
    throw body::invalid(field + QStringLiteral(".id"), QStringLiteral("must be a whole number from 1 to 4294967295"));
  }
  prekey.publicKey = keyField(o, QStringLiteral("public_key"), field + QStringLiteral(".public_key"), form);
  // An optional signature is still checked once the member is present, so "signature": null is
  // refused rather than taken as unsigned.
  if (signed_ || o.contains(QStringLiteral("signature"))) {
    prekey.signature = signatureField(o, QStringLiteral("signature"), field + QStringLiteral(".signature"));
  }
  return prekey;
}

// A missing list is refused but an empty one passes, so an upload that only renews the weekly pair
// still sends both lists, as [].
QList<PrekeyIn> prekeyList(const QJsonObject& o, const QString& key, const KeyForm& form, bool signed_) {
  const QJsonValue v = o.value(key);
  if (!v.isArray()) throw body::invalid(key, QStringLiteral("required list"));
  const QJsonArray list = v.toArray();
  // Counted for each list by itself: one upload may carry 200 classic and 200 post-quantum
  // prekeys.
  if (list.size() > kMaxPerUpload) throw body::invalid(key, QStringLiteral("at most %1 per upload").arg(kMaxPerUpload));
  QList<PrekeyIn> out;
  QSet<qint64> ids;
  for (qsizetype i = 0; i < list.size(); ++i) {
    PrekeyIn prekey = prekeyOf(list[i], QStringLiteral("%1[%2]").arg(key).arg(i), form, signed_);
    // A repeat inside one list is refused here as a bad body, before the database is touched. A
    // clash with a stored key is found later and answered with 409 instead.
    if (ids.contains(prekey.id)) throw body::invalid(key, QStringLiteral("id %1 appears twice").arg(prekey.id));
    ids.insert(prekey.id);
    out.append(prekey);
  }
  return out;
}

QJsonObject prekeyJson(qint64 id, const QByteArray& publicKey, const QByteArray& signature) {
  QJsonObject o{{"id", id}, {"public_key", QString::fromLatin1(publicKey.toBase64())}};
  // An unsigned prekey has no "signature" member at all, rather than an empty one.
  if (!signature.isEmpty()) o.insert("signature", QString::fromLatin1(signature.toBase64()));
  return o;
}

// Only builds the refusal; the caller throws it. The id is also given as data, so a client needn't
// read it out of the message.
ApiError prekeyIdInUse(qint64 id) {
  return ApiError{409, QStringLiteral("PREKEY_ID_IN_USE"), QStringLiteral("prekey id %1 is already published").arg(id),
                  QJsonObject{{"id", id}}};
}

}  // namespace

// Parses and checks form without touching the database, so a bad member throws before this step
// has changed anything. Both weekly prekeys are compulsory here, unlike in uploadBundle.
DeviceKeys ServiceCore::deviceKeysOf(const QJsonObject& body) {
  DeviceKeys keys;
  keys.signingKey =
      keyField(body, QStringLiteral("identity_signing_key"), QStringLiteral("identity_signing_key"), kEd25519);
  keys.agreementKey =
      keyField(body, QStringLiteral("identity_agreement_key"), QStringLiteral("identity_agreement_key"), kX25519);
  keys.signature = signatureField(body, QStringLiteral("identity_signature"), QStringLiteral("identity_signature"));
  keys.weekly = prekeyOf(body.value("weekly_prekey"), QStringLiteral("weekly_prekey"), kX25519, true);
  keys.pqWeekly = prekeyOf(body.value("pq_weekly_prekey"), QStringLiteral("pq_weekly_prekey"), kMlKem768, true);
  return keys;
}

// The identity is written before insertWeekly, which may still throw. No transaction is opened
// here, so whether the two writes stand or fall together is up to the caller.
void ServiceCore::storeDeviceKeys(qint64 deviceId, const DeviceKeys& keys) {
  auto identity = db_->prepare(
      "UPDATE devices SET identity_signing_key = ?, identity_agreement_key = ?, identity_signature = ? WHERE id = ?");
  identity.bindBlob(1, keys.signingKey)
      .bindBlob(2, keys.agreementKey)
      .bindBlob(3, keys.signature)
      .bind(4, deviceId)
      .run();
  insertWeekly(deviceId, keys.weekly, keys.pqWeekly);
}

void ServiceCore::insertWeekly(qint64 deviceId, const PrekeyIn& classic, const PrekeyIn& postQuantum) {
  // A weekly id is never published twice: a repeat means that an earlier upload already landed.
  auto used = db_->prepare(
      "SELECT id FROM weekly_prekeys WHERE device_id = ? AND ((kind = 'classic' AND id = ?) OR "
      "(kind = 'post_quantum' AND id = ?))");
  // Both ids are checked before either row goes in, and each only against its own kind: classic 5
  // and post-quantum 5 can stand side by side, while a second classic 5 for this device refuses
  // the pair.
  if (used.bind(1, deviceId).bind(2, classic.id).bind(3, postQuantum.id).next()) throw prekeyIdInUse(used.integer(0));
  for (const auto& [kind, prekey] : {std::pair{"classic", &classic}, std::pair{"post_quantum", &postQuantum}}) {
    auto insert =
        db_->prepare("INSERT INTO weekly_prekeys (device_id, kind, id, public_key, signature) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, deviceId)
        .bind(2, kind)
        .bind(3, prekey->id)
        .bindBlob(4, prekey->publicKey)
        .bindBlob(5, prekey->signature);
    insert.run();
  }
}

// The whole body is parsed and checked first, and only then does the transaction start, so a
// malformed last prekey costs no database work.
ApiReply ServiceCore::uploadBundle(const Request& r) {
  const bool hasWeekly = r.body.contains("weekly_prekey");
  const bool hasPqWeekly = r.body.contains("pq_weekly_prekey");
  // True when just one of the two is there; the refusal names the absent one. With neither, the
  // upload brings one-time prekeys only.
  if (hasWeekly != hasPqWeekly) {
    throw body::invalid(hasWeekly ? QStringLiteral("pq_weekly_prekey") : QStringLiteral("weekly_prekey"),
                        QStringLiteral("the weekly pair is published together"));
  }
  std::optional<std::pair<PrekeyIn, PrekeyIn>> weekly;
  if (hasWeekly) {
    weekly.emplace(prekeyOf(r.body.value("weekly_prekey"), QStringLiteral("weekly_prekey"), kX25519, true),
                   prekeyOf(r.body.value("pq_weekly_prekey"), QStringLiteral("pq_weekly_prekey"), kMlKem768, true));
  }
  const QList<PrekeyIn> classic = prekeyList(r.body, QStringLiteral("prekeys"), kX25519, false);
  const QList<PrekeyIn> postQuantum = prekeyList(r.body, QStringLiteral("pq_prekeys"), kMlKem768, true);
  // The keys go to the device behind the token, whatever the body says.
  const qint64 deviceId = r.caller->deviceId;

  // The weekly pair and the one-time prekeys share one transaction, because an id in use may throw
  // out of it after earlier rows were inserted.
  db_->transaction([&] {
    if (weekly) insertWeekly(deviceId, weekly->first, weekly->second);
    for (const auto& [kind, list] : {std::pair{"classic", &classic}, std::pair{"post_quantum", &postQuantum}}) {
      for (const PrekeyIn& prekey : *list) {
        auto used = db_->prepare("SELECT 1 FROM one_time_prekeys WHERE device_id = ? AND kind = ? AND id = ?");
        if (used.bind(1, deviceId).bind(2, kind).bind(3, prekey.id).next()) throw prekeyIdInUse(prekey.id);
        auto insert = db_->prepare(
            "INSERT INTO one_time_prekeys (device_id, kind, id, public_key, signature) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, deviceId).bind(2, kind).bind(3, prekey.id).bindBlob(4, prekey.publicKey);
        // Only a classic prekey can come here unsigned, since the post-quantum list was parsed
        // with signatures compulsory. NULL records that there was none.
        if (prekey.signature.isEmpty()) {
          insert.bindNull(5);
        } else {
          insert.bindBlob(5, prekey.signature);
        }
        insert.run();
      }
    }
  });
  // These count this upload alone; prekeyCounts gives the whole stock.
  return ApiReply{200, QJsonObject{{"prekeys_stored", classic.size()}, {"pq_prekeys_stored", postQuantum.size()}}};
}

std::pair<qint64, qint64> ServiceCore::stockOf(qint64 deviceId) {
  // Each comparison yields 1 or 0, so SUM counts the matches: three classic rows and one
  // post-quantum row give {3, 1}. Over no rows SUM is NULL, which COALESCE turns into 0.
  auto q = db_->prepare(
      "SELECT COALESCE(SUM(kind = 'classic'), 0), COALESCE(SUM(kind = 'post_quantum'), 0) FROM one_time_prekeys "
      "WHERE device_id = ?");
  // An aggregate without GROUP BY yields one row even for an unknown device, so the result of
  // next() needs no test.
  q.bind(1, deviceId).next();
  return {q.integer(0), q.integer(1)};
}

ApiReply ServiceCore::fetchBundle(const Request& r) {
  const QString& userId = r.params[0];
  bool ok = false;
  const qint64 deviceId = r.params[1].toLongLong(&ok);
  const ApiError gone{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no keys for this device")};
  // An id that isn't a number gets the same 404 as an unknown, revoked or keyless device, or one
  // of another user, so the answer doesn't tell these cases apart.
  if (!ok) throw gone;
  auto device = db_->prepare(
      "SELECT identity_signing_key, identity_agreement_key, identity_signature FROM devices "
      "WHERE id = ? AND user_id = ? AND revoked_at IS NULL AND identity_signing_key IS NOT NULL");
  if (!device.bind(1, deviceId).bind(2, userId).next()) throw gone;
  QJsonObject bundle{{"identity_signing_key", QString::fromLatin1(device.blob(0).toBase64())},
                     {"identity_agreement_key", QString::fromLatin1(device.blob(1).toBase64())},
                     {"identity_signature", QString::fromLatin1(device.blob(2).toBase64())}};

  db_->transaction([&] {
    for (const auto& [kind, member] :
         {std::pair{"classic", "weekly_prekey"}, std::pair{"post_quantum", "pq_weekly_prekey"}}) {
      // The newest upload wins by insertion order, not by id: after weekly ids 9 and then 4, the
      // bundle carries 4.
      auto q = db_->prepare(
          "SELECT id, public_key, signature FROM weekly_prekeys WHERE device_id = ? AND kind = ? ORDER BY rowid DESC "
          "LIMIT 1");
      if (q.bind(1, deviceId).bind(2, kind).next())
        bundle.insert(member, prekeyJson(q.integer(0), q.blob(1), q.blob(2)));
    }
    // Each one-time prekey is handed out once: it leaves the store with this answer.
    for (const auto& [kind, member] : {std::pair{"classic", "prekey"}, std::pair{"post_quantum", "pq_prekey"}}) {
      auto q = db_->prepare(
          "SELECT id, public_key, signature FROM one_time_prekeys WHERE device_id = ? AND kind = ? ORDER BY id LIMIT "
          "1");
      // An empty stock is no error: the bundle goes out without that member.
      if (!q.bind(1, deviceId).bind(2, kind).next()) continue;
      const qint64 id = q.integer(0);
      bundle.insert(member, prekeyJson(id, q.blob(1), q.blob(2)));
      db_->prepare("DELETE FROM one_time_prekeys WHERE device_id = ? AND kind = ? AND id = ?")
          .bind(1, deviceId)
          .bind(2, kind)
          .bind(3, id)
          .run();
    }
  });
  // Counted after the deletions, so a fetch that takes the stock from 20 to 19 already rings.
  // Either kind running low is enough, and each further fetch rings again until the stock is
  // refilled.
  const auto [classic, postQuantum] = stockOf(deviceId);
  if ((classic < kLowStock || postQuantum < kLowStock) && onPrekeysLow) onPrekeysLow(deviceId);
  return ApiReply{200, bundle};
}

ApiReply ServiceCore::prekeyCounts(const Request& r) {
  const auto [classic, postQuantum] = stockOf(r.caller->deviceId);
  return ApiReply{200, QJsonObject{{"count", classic}, {"pq_count", postQuantum}}};
}

}  // namespace ravok::devservice
