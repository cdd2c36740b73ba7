#pragma once
// The values of the signed-in session in the secure store, and the in-memory session generation
// by which the HTTP client tells whether a token refresh still belongs to the current session:
// it changes when a new session is saved and when the tokens are cleared, before the first store
// call, so a refresh of an old session can never overwrite a new one or bring back a cleared one.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"

namespace ravok::storage {

// The own user and device, as the device key manager reads them.
class SignedInDevice {
 public:
  virtual ~SignedInDevice() = default;
  virtual QCoro::Task<std::optional<QString>> getUserId() = 0;
  virtual QCoro::Task<std::optional<qint64>> getDeviceId() = 0;
};

// Whose data the device holds.
struct OwnerMarker {
  QString userId;
  QString email;
  bool operator==(const OwnerMarker&) const = default;
};

class TokenStorage : public SignedInDevice {
 public:
  // `apiBaseUrl` is the service's address, stored beside the tokens when they are saved.
  TokenStorage(SecureStore& store, QString apiBaseUrl);

  int sessionGeneration() const { return sessionGeneration_; }

  // With a user id this is a new session: the generation rises before anything is written.
  QCoro::Task<void> saveTokens(QString accessToken, QString refreshToken, std::optional<QString> userId = std::nullopt,
                               std::optional<qint64> deviceId = std::nullopt);
  // Saves refreshed tokens only while `generation` is still the current one; false otherwise.
  QCoro::Task<bool> saveRefreshedTokens(QString accessToken, QString refreshToken, int generation);
  // Ends the session: the generation rises, then the tokens, ids and username are deleted. The
  // owner marker, pending links and push token stay.
  QCoro::Task<void> clearTokens();

  QCoro::Task<std::optional<QString>> getAccessToken();
  QCoro::Task<std::optional<QString>> getRefreshToken();
  QCoro::Task<std::optional<QString>> getUserId() override;
  // Null when absent or not a decimal integer.
  QCoro::Task<std::optional<qint64>> getDeviceId() override;
  QCoro::Task<std::optional<QString>> getUsername();

  // Stores the username trimmed and in lower case; a missing or blank one deletes it.
  QCoro::Task<void> saveProfile(std::optional<QString> username);

  QCoro::Task<void> saveOwnerMarker(QString email, QString userId);
  // Null for a missing, malformed or incomplete marker; never fails on content.
  QCoro::Task<std::optional<OwnerMarker>> getOwnerMarker();
  QCoro::Task<std::optional<QString>> getOwnerEmail();
  QCoro::Task<void> clearOwnerMarker();

  // A missing or empty value deletes the key.
  QCoro::Task<void> setPendingInviteToken(std::optional<QString> token);
  QCoro::Task<std::optional<QString>> getPendingInviteToken();
  QCoro::Task<void> setPendingAddLink(std::optional<QString> link);
  QCoro::Task<std::optional<QString>> getPendingAddLink();

  QCoro::Task<void> saveVoipPushToken(QString token);
  QCoro::Task<std::optional<QString>> getVoipPushToken();
  QCoro::Task<void> clearVoipPushToken();

  // The owner marker's stored form, parsed; exposed for the erasure and admission rules.
  static std::optional<OwnerMarker> parseOwnerMarker(const QString& stored);

 private:
  QCoro::Task<void> writeTokens(QString accessToken, QString refreshToken, std::optional<QString> userId,
                                std::optional<qint64> deviceId);
  QCoro::Task<void> writeOrDelete(QString key, std::optional<QString> value);

  SecureStore& store_;
  QString apiBaseUrl_;
  int sessionGeneration_ = 0;
};

}  // namespace ravok::storage
