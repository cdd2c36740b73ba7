/*
 * Compares a device's identity keys with the pair stored for it in the key_pins table, and stores
 * that pair when the device is new. A check lets an unknown device pass without storing anything,
 * so a caller that wants a pin must also call pinOnFirstSight. The coroutine overloads wrap the
 * same statements in their own transaction.
 */
#include "core/crypto/key_pins.h"

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

KeyPins::KeyPins(CryptoDatabase& database, QString kind) : database_(database), kind_(std::move(kind)) {}

void KeyPins::check(SqlStatements& sql, const QString& userId, qint64 deviceId, const IdentityKey& identity) const {
  const QList<SqlRow> rows = sql.select(
      "SELECT identity_signing_key, identity_agreement_key FROM key_pins WHERE kind = ? AND user_id = ? AND device_id = ?",
      {kind_, userId, deviceId});
  if (rows.isEmpty()) return;
  if (!sameBytes(identity.signingKey, rows.first().at(0).toByteArray())) throw StrictCheckRefused("pin");
  if (!sameBytes(identity.agreementKey, rows.first().at(1).toByteArray())) throw StrictCheckRefused("pin");
}

void KeyPins::pinOnFirstSight(SqlStatements& sql, const QString& userId, qint64 deviceId,
                              const IdentityKey& identity) const {
  // A row that conflicts with a stored one is dropped without an error, so the first pin stays and
  // only check reports a difference.
  sql.execute(
      "INSERT OR IGNORE INTO key_pins (kind, user_id, device_id, identity_signing_key, identity_agreement_key) "
      "VALUES (?, ?, ?, ?, ?)",
      {kind_, userId, deviceId, identity.signingKey, identity.agreementKey});
}

QCoro::Task<void> KeyPins::check(QString userId, qint64 deviceId, IdentityKey identity) {
  // The lambda may capture by reference because the arguments are held by value in the coroutine
  // frame until the transaction ends.
  co_await database_.transaction([&](SqlStatements& sql) { check(sql, userId, deviceId, identity); });
}

QCoro::Task<void> KeyPins::pinOnFirstSight(QString userId, qint64 deviceId, IdentityKey identity) {
  co_await database_.transaction([&](SqlStatements& sql) { pinOnFirstSight(sql, userId, deviceId, identity); });
}

}  // namespace ravok::crypto
