#pragma once
// Trust on first sight: the first identity seen for a peer device is pinned, and any later identity
// that differs is refused, so a device cannot silently change its long-term keys. One instance per
// pin kind: "device" for people's devices, "bot" for bots.

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/crypto/key_bundle.h"
#include "core/storage/app_database.h"

namespace ravok::crypto {

class KeyPins {
 public:
  static constexpr char deviceKind[] = "device";
  static constexpr char botKind[] = "bot";

  KeyPins(storage::AppDatabase& database, QString kind);

  const QString& kind() const { return kind_; }

  // Inside a running transaction: StrictCheckRefused "pin" when a pin of this kind, user and device
  // holds another signing or agreement key.
  void check(storage::Connection& db, const QString& userId, qint64 deviceId, const IdentityKey& identity) const;
  // Inside a running transaction: pins the identity unless the device is pinned already.
  void pinOnFirstSight(storage::Connection& db, const QString& userId, qint64 deviceId,
                       const IdentityKey& identity) const;

  // The same, each as a transaction of its own.
  QCoro::Task<void> check(QString userId, qint64 deviceId, IdentityKey identity);
  QCoro::Task<void> pinOnFirstSight(QString userId, qint64 deviceId, IdentityKey identity);

 private:
  storage::AppDatabase& database_;
  QString kind_;
};

}  // namespace ravok::crypto
