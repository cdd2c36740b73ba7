/*
 * Forwards each account call to the session admission or to the account client. Signing in and
 * confirming a code go to the admitter, since both end with an admitted device; the other calls go
 * straight to the API.
 */
#include "features/account/account_ports.h"

#include "core/session/session_admitter.h"

namespace ravok::account {

// Returns the admitter's task without being a coroutine itself, so no frame here awaits it and an
// error reaches the caller unchanged. The strings are moved on, which keeps no second copy of the
// password in this layer.
QCoro::Task<network::AuthAdmitResult> ServiceAccount::admitLogin(QString email, QString password,
                                                                 std::optional<qint64> revokeDeviceId) {
  return admitter_.admitLogin(std::move(email), std::move(password), revokeDeviceId);
}

QCoro::Task<network::AuthAdmitResult> ServiceAccount::admitVerify(QString code, QString email) {
  return admitter_.admitVerify(std::move(code), std::move(email));
}

QCoro::Task<network::RegisterResult> ServiceAccount::registerAccount(QString email, QString password,
                                                                     QString username) {
  return api_.registerAccount(std::move(email), std::move(password), std::move(username));
}

QCoro::Task<network::ForgotResult> ServiceAccount::forgotPassword(QString email) {
  return api_.forgotPassword(std::move(email));
}

QCoro::Task<void> ServiceAccount::resetPassword(QString code, QString email, QString newPassword) {
  return api_.resetPassword(std::move(code), std::move(email), std::move(newPassword));
}

QCoro::Task<void> ServiceAccount::changePassword(QString currentPassword, QString newPassword) {
  return api_.changePassword(std::move(currentPassword), std::move(newPassword));
}

}  // namespace ravok::account
