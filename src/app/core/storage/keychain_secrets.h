#pragma once
// Key material of the encryption layer in the secure store, read and written by key. Values are
// generated on the device; none is fixed.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/secure_store.h"

namespace ravok::storage {

namespace secret_keys {
// Standard base64 of the 32 random bytes of the identity signing / agreement key.
inline const QString identitySigningKey = QStringLiteral("identity_signing_key_b64");
inline const QString identityAgreementKey = QStringLiteral("identity_agreement_key_b64");
// Decimal integers: the next free prekey ids (1 when absent).
inline const QString nextOneTimePrekeyId = QStringLiteral("next_one_time_prekey_id");
inline const QString nextPqOneTimePrekeyId = QStringLiteral("next_pq_one_time_prekey_id");
inline const QString nextWeeklyPrekeyId = QStringLiteral("next_weekly_prekey_id");
// Decimal integer: when the current weekly prekeys were made, in ms since the epoch.
inline const QString weeklyPrekeyCreatedMs = QStringLiteral("weekly_prekey_created_ms");
// The push key pair (X25519), kept directly in the store by the push key.
inline const QString pushKeyPrivate = QStringLiteral("push_key_private_b64");
inline const QString pushKeyPublic = QStringLiteral("push_key_public_b64");
}  // namespace secret_keys

class SecretsStore {
 public:
  virtual ~SecretsStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
};

class KeychainSecrets final : public SecretsStore {
 public:
  explicit KeychainSecrets(SecureStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> read(QString key) override { return store_.read(std::move(key)); }
  QCoro::Task<void> write(QString key, QString value) override {
    return store_.write(std::move(key), std::move(value));
  }

 private:
  SecureStore& store_;
};

}  // namespace ravok::storage
