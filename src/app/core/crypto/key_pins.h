#pragma once
// Trust on first sight: the first identity seen for a peer device is pinned, and any later identity
// that differs is refused, so a device cannot silently change its long-term keys. One instance per
// pin kind: "device" for people's devices, "bot" for bots.

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/crypto/crypto_store.h"
#include "core/crypto/key_bundle.h"

namespace ravok::crypto {

class KeyPins {
 public:
  static constexpr char deviceKind[] = "device";
  static constexpr char botKind[] = "bot";

  KeyPins(CryptoDatabase& database, QString kind);

  const QString& kind() const { return kind_; }

  // Inside a running transaction: StrictCheckRefused "pin" when a pin of this kind, user and device
  // holds another signing or agreement key.
  void check(SqlStatements& sql, const QString& userId, qint64 deviceId, const IdentityKey& identity) const;
  // Inside a running transaction: pins the identity unless the device is pinned already.
  void pinOnFirstSight(SqlStatements& sql, const QString& userId, qint64 deviceId, const IdentityKey& identity) const;

  // The same, each as a transaction of its own.
  QCoro::Task<void> check(QString userId, qint64 deviceId, IdentityKey identity);
  QCoro::Task<void> pinOnFirstSight(QString userId, qint64 deviceId, IdentityKey identity);

 private:
  CryptoDatabase& database_;
  QString kind_;
};

}  // namespace ravok::crypto
