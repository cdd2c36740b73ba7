#pragma once
// This device's long-term key material: the identity (an Ed25519 signing key and an X25519
// agreement key), the signed weekly prekey pair (X25519 and ML-KEM-768 under one id) and the
// one-time prekeys of both kinds. Private identity keys live in the secure store, prekeys in the
// database. The key agreements that use them sit with the first message and the bot seal, which
// read them through ownIdentity() and the lookups below inside their own transactions. The secure
// store keys are those of storage::secret_keys.

#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/crypto/first_message.h"
#include "core/crypto/key_bundle.h"
#include "core/crypto/key_types.h"
#include "core/crypto/secret_bytes.h"
#include "core/storage/app_database.h"
#include "core/storage/secure_store.h"

namespace ravok::crypto {

// The stored word of a prekey kind: "classic" or "post_quantum".
QString kindText(PrekeyKind kind);

class DeviceKeyManager {
 public:
  static constexpr int batchSize = 100;
  static constexpr qint64 weekMs = 604800000;

  DeviceKeyManager(storage::AppDatabase& database, storage::SecureStore& secrets, Clock& clock);

  // A new identity for this device; drops every prekey and session made under the old one.
  QCoro::Task<IdentityKey> makeIdentity();
  // The public identity; NoIdentityKey when either private key is missing.
  QCoro::Task<IdentityKey> identity();
  // The private keys and the public identity; NoIdentityKey when missing.
  QCoro::Task<OwnIdentity> ownIdentity();
  // The weekly pair to publish, or nothing when the published one is less than a week old.
  QCoro::Task<std::optional<WeeklyPair>> weeklyPrekeysToPublish();
  // The service took the pair: it becomes the accepted one and replaces the one before it.
  QCoro::Task<void> weeklyPrekeysAccepted(WeeklyPair pair);
  // 100 classic / post-quantum one-time prekeys, ids ascending.
  QCoro::Task<QList<Prekey>> makeOneTimePrekeys();
  QCoro::Task<QList<Prekey>> makePqOneTimePrekeys();
  // Deletes the identity, the counters, the push key and every prekey.
  QCoro::Task<void> erase();

  // Lookups by kind and id inside a running transaction (accepted or replaced rows alike).
  static std::optional<StoredPrekey> findWeeklyPrekey(storage::Connection& db, PrekeyKind kind, quint32 id);
  static std::optional<StoredPrekey> findOneTimePrekey(storage::Connection& db, PrekeyKind kind, quint32 id);
  // After a first message has opened: its classic one-time prekey (when it named one) and its
  // post-quantum one-time prekey (when it used one) are gone.
  static void deleteOneTimePrekeys(storage::Connection& db, std::optional<quint32> classicId,
                                   std::optional<quint32> pqOneTimeId);

 private:
  QCoro::Task<QList<Prekey>> makeOneTimeBatch(PrekeySlot slot);
  // Reserves n ids from the counter under `key`; returns the first.
  QCoro::Task<quint32> takeIds(QString key, quint32 n);
  QCoro::Task<std::optional<SecretBytes>> readSecret(QString key);
  // The public identity of these private keys. Deriving it takes two scalar multiplications and a
  // signature, and a backlog of first messages asks for it once a message: the last one derived is
  // kept with the keys it came from, and used again while the stored keys are the same.
  IdentityKey publicIdentityFor(const SecretBytes& signingSeed, const SecretBytes& agreementKey);

  struct Derived {
    SecretBytes signingSeed;
    SecretBytes agreementKey;
    IdentityKey identity;
  };

  storage::AppDatabase& database_;
  storage::SecureStore& secrets_;
  Clock& clock_;
  SerialGate turns_;
  std::optional<Derived> derived_;
};

// The prekeys a first message names, looked up inside the transaction that opens it.
class StoredPrekeys final : public PrekeyLookup {
 public:
  explicit StoredPrekeys(storage::Connection& db) : db_(db) {}
  std::optional<StoredPrekey> weekly(PrekeyKind kind, quint32 id) override {
    return DeviceKeyManager::findWeeklyPrekey(db_, kind, id);
  }
  std::optional<StoredPrekey> oneTime(PrekeyKind kind, quint32 id) override {
    return DeviceKeyManager::findOneTimePrekey(db_, kind, id);
  }

 private:
  storage::Connection& db_;
};

}  // namespace ravok::crypto
