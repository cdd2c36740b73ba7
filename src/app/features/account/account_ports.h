#pragma once
// What the account screens need of the service and the session, as small ports. `AccountService`
// adapts the account client and the session admission (ServiceAccount below); the session entry
// is the session owner's admit, adapted by the composition. Passwords pass through in memory only.
//
// Main thread only. Every call fails with the error of its request, unchanged.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/auth_api.h"

namespace ravok::session {
class SessionAdmitter;
}

namespace ravok::account {

class AccountService {
 public:
  virtual ~AccountService() = default;

  // Signing in and confirming a sign-up admit this device (keys, session, prekeys).
  virtual QCoro::Task<network::AuthAdmitResult> admitLogin(QString email, QString password,
                                                           std::optional<qint64> revokeDeviceId) = 0;
  virtual QCoro::Task<network::AuthAdmitResult> admitVerify(QString code, QString email) = 0;

  virtual QCoro::Task<network::RegisterResult> registerAccount(QString email, QString password, QString username) = 0;
  virtual QCoro::Task<network::ForgotResult> forgotPassword(QString email) = 0;
  virtual QCoro::Task<void> resetPassword(QString code, QString email, QString newPassword) = 0;
  virtual QCoro::Task<void> changePassword(QString currentPassword, QString newPassword) = 0;
};

class DeviceService {
 public:
  virtual ~DeviceService() = default;
  virtual QCoro::Task<network::DeviceListing> listMyDevices() = 0;
  virtual QCoro::Task<void> deleteDevice(qint64 deviceId) = 0;
};

// Hands an admitted device to the session owner; true when the session now runs, false when its
// start was superseded or failed. The function returns the owner's task and is no coroutine itself,
// so the task does not depend on the function object (which goes with the page).
using SessionEntry = std::function<QCoro::Task<bool>(network::AuthAdmitResult)>;

// The account client and the session admission behind AccountService.
class ServiceAccount final : public AccountService {
 public:
  ServiceAccount(network::AuthApi& api, session::SessionAdmitter& admitter) : api_(api), admitter_(admitter) {}

  QCoro::Task<network::AuthAdmitResult> admitLogin(QString email, QString password,
                                                   std::optional<qint64> revokeDeviceId) override;
  QCoro::Task<network::AuthAdmitResult> admitVerify(QString code, QString email) override;
  QCoro::Task<network::RegisterResult> registerAccount(QString email, QString password, QString username) override;
  QCoro::Task<network::ForgotResult> forgotPassword(QString email) override;
  QCoro::Task<void> resetPassword(QString code, QString email, QString newPassword) override;
  QCoro::Task<void> changePassword(QString currentPassword, QString newPassword) override;

 private:
  network::AuthApi& api_;
  session::SessionAdmitter& admitter_;
};

class ServiceDevices final : public DeviceService {
 public:
  explicit ServiceDevices(network::DeviceApi& api) : api_(api) {}
  QCoro::Task<network::DeviceListing> listMyDevices() override { return api_.listMyDevices(); }
  QCoro::Task<void> deleteDevice(qint64 deviceId) override { return api_.deleteDevice(deviceId); }

 private:
  network::DeviceApi& api_;
};

}  // namespace ravok::account
