#include "core/keys/device_key_manager.h"

#include "core/crypto/building_blocks.h"
#include "core/storage/keychain_secrets.h"

namespace ravok::crypto {

namespace {

namespace keys = storage::secret_keys;

constexpr quint64 maxPrekeyId = 4294967295ull;

IdentityKey publicIdentityOf(const SecretBytes& signingSeed, const SecretBytes& agreementKey) {
  IdentityKey identity;
  identity.signingKey = encodeKey(KeyKind::ed25519, ed25519PublicKey(signingSeed));
  identity.agreementKey = encodeKey(KeyKind::x25519, x25519PublicKey(agreementKey));
  identity.signature = ed25519Sign(signingSeed, identitySigned(identity.signingKey, identity.agreementKey));
  return identity;
}

// The public half of a fresh private key of the slot's kind, encoded.
QByteArray encodedPublicOf(KeyKind kind, const SecretBytes& privateKey) {
  return kind == KeyKind::x25519 ? encodeKey(kind, x25519PublicKey(privateKey))
                                 : encodeKey(kind, mlkem768EncapsulationKey(privateKey));
}

std::optional<StoredPrekey> findPrekey(storage::Connection& db, const char* sql, PrekeyKind kind, quint32 id) {
  return db.selectFirst(
      sql,
      [](const storage::Row& row) {
        QByteArray privateKey = row.value<QByteArray>(2);
        return StoredPrekey{quint32(row.value<qint64>(0)), row.value<QByteArray>(1), SecretBytes::takeFrom(privateKey)};
      },
      kindText(kind), qint64(id));
}

}  // namespace

QString kindText(PrekeyKind kind) {
  return kind == PrekeyKind::classic ? QStringLiteral("classic") : QStringLiteral("post_quantum");
}

DeviceKeyManager::DeviceKeyManager(storage::AppDatabase& database, storage::SecureStore& secrets, Clock& clock)
    : database_(database), secrets_(secrets), clock_(clock) {}

QCoro::Task<std::optional<SecretBytes>> DeviceKeyManager::readSecret(QString key) {
  std::optional<QString> text = co_await secrets_.read(key);
  if (!text) co_return std::nullopt;
  co_return secretFromBase64(*text);
}

QCoro::Task<IdentityKey> DeviceKeyManager::makeIdentity() {
  auto wait = turns_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  SecretBytes signingSeed = randomSecret(32);
  SecretBytes agreementKey = randomSecret(32);
  auto body = [](storage::Connection& db) {
    db.execute("DELETE FROM weekly_prekeys");
    db.execute("DELETE FROM one_time_prekeys");
    db.execute("DELETE FROM skipped_message_keys WHERE base_key IS NOT NULL");
    db.execute("DELETE FROM ratchet_sessions");
    db.execute("DELETE FROM sender_key_handed_to");
    db.execute("DELETE FROM sender_keys WHERE signing_private_key IS NOT NULL");
  };
  co_await database_.transaction(std::move(body));
  co_await secrets_.write(keys::identitySigningKey, secretToBase64(signingSeed));
  co_await secrets_.write(keys::identityAgreementKey, secretToBase64(agreementKey));
  co_return publicIdentityFor(signingSeed, agreementKey);
}

QCoro::Task<OwnIdentity> DeviceKeyManager::ownIdentity() {
  std::optional<SecretBytes> signingSeed = co_await readSecret(keys::identitySigningKey);
  std::optional<SecretBytes> agreementKey = co_await readSecret(keys::identityAgreementKey);
  if (!signingSeed || !agreementKey) throw NoIdentityKey();
  IdentityKey publicIdentity = publicIdentityFor(*signingSeed, *agreementKey);
  co_return OwnIdentity{std::move(*signingSeed), std::move(*agreementKey), std::move(publicIdentity)};
}

IdentityKey DeviceKeyManager::publicIdentityFor(const SecretBytes& signingSeed, const SecretBytes& agreementKey) {
  const bool same =
      derived_ && sameSecret(derived_->signingSeed, signingSeed) && sameSecret(derived_->agreementKey, agreementKey);
  if (!same) {
    derived_.reset();
    derived_.emplace(Derived{signingSeed.clone(), agreementKey.clone(), publicIdentityOf(signingSeed, agreementKey)});
  }
  return derived_->identity;
}

QCoro::Task<IdentityKey> DeviceKeyManager::identity() {
  OwnIdentity own = co_await ownIdentity();
  co_return own.publicIdentity;
}

QCoro::Task<quint32> DeviceKeyManager::takeIds(QString key, quint32 n) {
  const std::optional<QString> stored = co_await secrets_.read(key);
  quint64 first = 1;
  if (stored) {
    bool digits = !stored->isEmpty();
    for (const QChar ch : *stored) digits = digits && ch >= u'0' && ch <= u'9';
    if (!digits) throw FormatError("not a decimal number", *stored);
    bool ok = false;
    first = stored->toULongLong(&ok);
    if (!ok) throw StateError("prekey ids would pass 2^32 - 1");  // more digits than 64 bits hold
  }
  // A damaged store can hold any 64-bit value: `first + n - 1` would wrap past 2^64 - 1 and start the
  // ids again from 0, so the check never adds to `first`.
  if (first > maxPrekeyId || quint64(n) - 1 > maxPrekeyId - first) {
    throw StateError("prekey ids would pass 2^32 - 1");
  }
  co_await secrets_.write(key, QString::number(first + n));
  co_return quint32(first);
}

QCoro::Task<std::optional<WeeklyPair>> DeviceKeyManager::weeklyPrekeysToPublish() {
  auto wait = turns_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  OwnIdentity own = co_await ownIdentity();

  auto weeklyPair = [this](int accepted) -> QCoro::Task<std::optional<WeeklyPair>> {
    auto query = [accepted](storage::Connection& db) {
      std::optional<Prekey> classic, postQuantum;
      db.forEach(
          "SELECT kind, id, public_key, signature FROM weekly_prekeys WHERE accepted = ? AND replaced_at IS NULL",
          [&](const storage::Row& row) {
            Prekey prekey{quint32(row.value<qint64>(1)), row.value<QByteArray>(2),
                          row.value<std::optional<QByteArray>>(3)};
            if (row.value<QString>(0) == kindText(PrekeyKind::classic)) {
              if (!classic) classic = prekey;
            } else if (!postQuantum) {
              postQuantum = prekey;
            }
          },
          accepted);
      return classic && postQuantum ? std::optional<WeeklyPair>(WeeklyPair{*classic, *postQuantum}) : std::nullopt;
    };
    co_return co_await database_.run(std::move(query));
  };

  if (std::optional<WeeklyPair> unaccepted = co_await weeklyPair(0)) co_return unaccepted;

  std::optional<qint64> createdMs;
  if (const std::optional<QString> stored = co_await secrets_.read(keys::weeklyPrekeyCreatedMs)) {
    bool ok = false;
    const qint64 value = stored->toLongLong(&ok);
    if (ok) createdMs = value;
  }
  const std::optional<WeeklyPair> accepted = co_await weeklyPair(1);
  if (accepted && createdMs && clock_.nowMs() - *createdMs < weekMs) co_return std::nullopt;

  const quint32 id = co_await takeIds(keys::nextWeeklyPrekeyId, 1);
  SecretBytes classicPrivate = randomSecret(32);
  SecretBytes pqSeed = randomSecret(64);
  WeeklyPair pair;
  pair.classic.id = id;
  pair.classic.publicKey = encodedPublicOf(KeyKind::x25519, classicPrivate);
  pair.classic.signature =
      ed25519Sign(own.signingSeed, *prekeySigned(PrekeySlot::weeklyPrekey, id, pair.classic.publicKey));
  pair.postQuantum.id = id;
  pair.postQuantum.publicKey = encodedPublicOf(KeyKind::mlkem768, pqSeed);
  pair.postQuantum.signature =
      ed25519Sign(own.signingSeed, *prekeySigned(PrekeySlot::pqWeeklyPrekey, id, pair.postQuantum.publicKey));
  auto body = [&](storage::Connection& db) {
    const char* insert =
        "INSERT INTO weekly_prekeys (kind, id, public_key, private_key, signature, accepted) VALUES (?, ?, ?, ?, ?, 0)";
    const ExposedSecret classicColumn(classicPrivate), pqColumn(pqSeed);
    db.execute(insert, kindText(PrekeyKind::classic), qint64(id), pair.classic.publicKey, classicColumn.value,
               *pair.classic.signature);
    db.execute(insert, kindText(PrekeyKind::postQuantum), qint64(id), pair.postQuantum.publicKey, pqColumn.value,
               *pair.postQuantum.signature);
  };
  co_await database_.transaction(std::move(body));
  co_await secrets_.write(keys::weeklyPrekeyCreatedMs, QString::number(clock_.nowMs()));
  co_return pair;
}

QCoro::Task<void> DeviceKeyManager::weeklyPrekeysAccepted(WeeklyPair pair) {
  const qint64 now = clock_.nowMs();
  const qint64 id = pair.classic.id;
  auto body = [now, id](storage::Connection& db) {
    db.execute("UPDATE weekly_prekeys SET replaced_at = ? WHERE accepted = 1 AND replaced_at IS NULL AND id != ?", now,
               id);
    db.execute("UPDATE weekly_prekeys SET accepted = 1 WHERE id = ?", id);
  };
  co_await database_.transaction(std::move(body));
}

QCoro::Task<QList<Prekey>> DeviceKeyManager::makeOneTimePrekeys() {
  return makeOneTimeBatch(PrekeySlot::oneTimePrekey);
}

QCoro::Task<QList<Prekey>> DeviceKeyManager::makePqOneTimePrekeys() {
  return makeOneTimeBatch(PrekeySlot::pqOneTimePrekey);
}

QCoro::Task<QList<Prekey>> DeviceKeyManager::makeOneTimeBatch(PrekeySlot slot) {
  auto wait = turns_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  OwnIdentity own = co_await ownIdentity();
  const bool classic = slot == PrekeySlot::oneTimePrekey;
  const quint32 first = co_await takeIds(classic ? keys::nextOneTimePrekeyId : keys::nextPqOneTimePrekeyId, batchSize);
  const KeyKind kind = slotKind(slot);
  const QString kindName = kindText(classic ? PrekeyKind::classic : PrekeyKind::postQuantum);
  QList<Prekey> prekeys;
  struct Row {
    quint32 id;
    QByteArray publicKey;
    SecretBytes privateKey;
    std::optional<QByteArray> signature;
  };
  std::vector<Row> rows;
  for (quint32 offset = 0; offset < quint32(batchSize); ++offset) {
    const quint32 id = first + offset;  // the last batch may end at 2^32 − 1 exactly
    SecretBytes privateKey = randomSecret(classic ? 32 : 64);
    Prekey prekey{id, encodedPublicOf(kind, privateKey), std::nullopt};
    if (const std::optional<QByteArray> signedBytes = prekeySigned(slot, id, prekey.publicKey)) {
      prekey.signature = ed25519Sign(own.signingSeed, *signedBytes);
    }
    rows.push_back(Row{id, prekey.publicKey, std::move(privateKey), prekey.signature});
    prekeys.append(std::move(prekey));
  }
  auto body = [&rows, &kindName](storage::Connection& db) {
    for (const Row& row : rows) {
      const ExposedSecret privateColumn(row.privateKey);
      db.execute("INSERT INTO one_time_prekeys (kind, id, public_key, private_key, signature) VALUES (?, ?, ?, ?, ?)",
                 kindName, qint64(row.id), row.publicKey, privateColumn.value, row.signature);
    }
  };
  co_await database_.transaction(std::move(body));
  co_return prekeys;
}

QCoro::Task<void> DeviceKeyManager::erase() {
  auto wait = turns_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  derived_.reset();
  for (const QString& key :
       {keys::identitySigningKey, keys::identityAgreementKey, keys::nextOneTimePrekeyId, keys::nextPqOneTimePrekeyId,
        keys::nextWeeklyPrekeyId, keys::weeklyPrekeyCreatedMs, keys::pushKeyPrivate, keys::pushKeyPublic}) {
    co_await secrets_.remove(key);
  }
  auto body = [](storage::Connection& db) {
    db.execute("DELETE FROM weekly_prekeys");
    db.execute("DELETE FROM one_time_prekeys");
  };
  co_await database_.transaction(std::move(body));
}

std::optional<StoredPrekey> DeviceKeyManager::findWeeklyPrekey(storage::Connection& db, PrekeyKind kind, quint32 id) {
  return findPrekey(db, "SELECT id, public_key, private_key FROM weekly_prekeys WHERE kind = ? AND id = ?", kind, id);
}

std::optional<StoredPrekey> DeviceKeyManager::findOneTimePrekey(storage::Connection& db, PrekeyKind kind, quint32 id) {
  return findPrekey(db, "SELECT id, public_key, private_key FROM one_time_prekeys WHERE kind = ? AND id = ?", kind, id);
}

void DeviceKeyManager::deleteOneTimePrekeys(storage::Connection& db, std::optional<quint32> classicId,
                                            std::optional<quint32> pqOneTimeId) {
  if (classicId) db.execute("DELETE FROM one_time_prekeys WHERE kind = 'classic' AND id = ?", qint64(*classicId));
  if (pqOneTimeId)
    db.execute("DELETE FROM one_time_prekeys WHERE kind = 'post_quantum' AND id = ?", qint64(*pqOneTimeId));
}

}  // namespace ravok::crypto
