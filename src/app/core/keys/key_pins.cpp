/*
 * Compares a peer's identity with the stored pin for its kind, user and device, and stores that
 * pin when there is none. The overloads that take a connection do the SQL inside the caller's
 * transaction, and the coroutines wrap the same calls in a transaction of their own.
 */
#include "core/keys/key_pins.h"

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

KeyPins::KeyPins(storage::AppDatabase& database, QString kind) : database_(database), kind_(std::move(kind)) {}

void KeyPins::check(storage::Connection& db, const QString& userId, qint64 deviceId,
                    const IdentityKey& identity) const {
  const auto pinned = db.selectFirst(
      "SELECT identity_signing_key, identity_agreement_key FROM key_pins WHERE kind = ? AND user_id = ? AND device_id "
      "= ?",
      [](const storage::Row& row) { return std::pair(row.value<QByteArray>(0), row.value<QByteArray>(1)); }, kind_,
      userId, deviceId);
  // A device without a pin passes: check() neither fails nor pins here, so a first identity is
  // accepted until pinOnFirstSight() records it.
  if (!pinned) return;
  if (!sameBytes(identity.signingKey, pinned->first)) throw StrictCheckRefused("pin");
  if (!sameBytes(identity.agreementKey, pinned->second)) throw StrictCheckRefused("pin");
}

void KeyPins::pinOnFirstSight(storage::Connection& db, const QString& userId, qint64 deviceId,
                              const IdentityKey& identity) const {
  // OR IGNORE leaves an existing pin as it is, even if this identity differs, and reports nothing.
  // Only check() tells a changed key apart.
  db.execute(
      "INSERT OR IGNORE INTO key_pins (kind, user_id, device_id, identity_signing_key, identity_agreement_key) "
      "VALUES (?, ?, ?, ?, ?)",
      kind_, userId, deviceId, identity.signingKey, identity.agreementKey);
}

QCoro::Task<void> KeyPins::check(QString userId, qint64 deviceId, IdentityKey identity) {
  // Capturing by reference holds because the parameters live in this coroutine's frame, which
  // stays alive until the awaited transaction has finished.
  auto body = [&](storage::Connection& db) { check(db, userId, deviceId, identity); };
  co_await database_.transaction(std::move(body));
}

QCoro::Task<void> KeyPins::pinOnFirstSight(QString userId, qint64 deviceId, IdentityKey identity) {
  auto body = [&](storage::Connection& db) { pinOnFirstSight(db, userId, deviceId, identity); };
  co_await database_.transaction(std::move(body));
}

}  // namespace ravok::crypto
