#pragma once
// Accounts, devices and keys: registration, verification and sign-in (which admit this device
// with its identity and weekly prekeys), passwords, the session refresh, device lists and removal,
// push tokens of mobile builds, key bundles and the own prekey stock.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/crypto/key_bundle.h"
#include "core/crypto/key_types.h"
#include "core/network/api_client.h"
#include "core/network/session_tokens.h"

namespace ravok::network {

struct RegisterResult {
  qint64 expiresInSeconds = 0;    // lifetime of the e-mailed code
  qint64 resendAfterSeconds = 0;  // wait before a new code may be asked for
  static RegisterResult fromJson(const QJsonObject& o);
};
using ForgotResult = RegisterResult;

// Holds the session's tokens: never log it.
struct AuthAdmitResult {
  QString userId;
  qint64 deviceId = 0;
  QString accessToken;
  QString refreshToken;
  std::optional<QString> username;
  static AuthAdmitResult fromJson(const QJsonObject& o);
};

struct DeviceEntry {
  qint64 deviceId = 0;
};

struct DeviceRow {
  qint64 id = 0;
  QString platform;
  std::optional<QString> label;
  QDateTime createdAt;
  bool isCurrent = false;
  static DeviceRow fromJson(const QJsonObject& o);
};

struct DeviceListing {
  qint64 limit = 0;
  QList<DeviceRow> devices;
};

// The service no longer has the key bundle of this device.
class DeviceGone : public std::runtime_error {
 public:
  DeviceGone(QString userId, qint64 deviceId);
  const QString& userId() const { return userId_; }
  qint64 deviceId() const { return deviceId_; }

 private:
  QString userId_;
  qint64 deviceId_;
};

// Key material as the service exchanges it (standard Base64 for bytes).
QJsonObject prekeyJson(const crypto::Prekey& prekey);
crypto::Prekey prekeyFromJson(const QJsonObject& o);
// The identity members followed by "weekly_prekey" and "pq_weekly_prekey".
QJsonObject deviceKeysJson(const crypto::IdentityKey& identity, const crypto::WeeklyPair& weekly);
crypto::KeyBundle keyBundleFromJson(const QJsonObject& o);

class AuthApi {
 public:
  explicit AuthApi(ApiClient& api) : api_(api) {}

  QCoro::Task<RegisterResult> registerAccount(QString email, QString password, QString username);
  QCoro::Task<AuthAdmitResult> verify(QString code, QString email, crypto::IdentityKey identity,
                                      crypto::WeeklyPair weekly);
  // A device to revoke is sent only when above 0.
  QCoro::Task<AuthAdmitResult> login(QString email, crypto::IdentityKey identity, QString password,
                                     std::optional<qint64> revokeDeviceId, crypto::WeeklyPair weekly);
  QCoro::Task<ForgotResult> forgotPassword(QString email);
  QCoro::Task<void> resetPassword(QString code, QString email, QString newPassword);
  QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
  QCoro::Task<bool> refreshSession() { return api_.refreshSession(); }

 private:
  ApiClient& api_;
};

// What device lists tell the message-sync layer: the device ids seen for a user.
class NewDeviceWatch {
 public:
  virtual ~NewDeviceWatch() = default;
  virtual QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> deviceIds, bool announced) = 0;
};

class DeviceApi {
 public:
  DeviceApi(ApiClient& api, SessionTokenSource& tokens, NewDeviceWatch& watch)
      : api_(api), tokens_(tokens), watch_(watch) {}

  QCoro::Task<QList<DeviceEntry>> listDevices(QString userId);
  QCoro::Task<DeviceListing> listMyDevices();
  // With `within`, the request is cancelled when the time runs out (the service may still have
  // removed the device).
  QCoro::Task<void> deleteDevice(qint64 deviceId, std::optional<Millis> within = std::nullopt);
  QCoro::Task<void> registerPushToken(QString token, std::optional<QString> pushKey);
  QCoro::Task<void> clearPushToken();
  QCoro::Task<void> putVoipPushToken(QString token);
  QCoro::Task<void> deleteVoipPushToken();

 private:
  QCoro::Task<void> sendWithin(ApiRequest request, std::optional<Millis> within);

  ApiClient& api_;
  SessionTokenSource& tokens_;
  NewDeviceWatch& watch_;
};

class KeyApi {
 public:
  KeyApi(ApiClient& api, SessionTokenSource& tokens) : api_(api), tokens_(tokens) {}

  // A 404 fails with DeviceGone.
  QCoro::Task<crypto::KeyBundle> fetchBundle(QString userId, qint64 deviceId);
  // The stock the service holds after the upload.
  QCoro::Task<crypto::PrekeyCounts> uploadBundle(QList<crypto::Prekey> pqPrekeys, QList<crypto::Prekey> prekeys,
                                                 std::optional<crypto::WeeklyPair> weekly);
  QCoro::Task<crypto::PrekeyCounts> prekeyCounts();

 private:
  ApiClient& api_;
  SessionTokenSource& tokens_;
};

// The state error of calls that need a signed-in session and find no access token.
class MissingAccessToken : public std::logic_error {
 public:
  MissingAccessToken() : std::logic_error("missing access token") {}
};

}  // namespace ravok::network
