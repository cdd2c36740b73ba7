#pragma once
// The state holders of the account pages. Each guards its action with `inflight`: a second call
// while one runs is ignored, and a call marks itself running before its first wait, so two quick
// presses send one request. Every outcome arrives as a state (nothing throws); a holder that was
// closed or destroyed while it waited emits nothing more. Navigation and toasts are the view
// models' business, read from the states.
//
// Main thread only. States hold passwords and tokens in memory: never log them.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"
#include "core/navigation/route_args.h"
#include "core/network/auth_api.h"
#include "features/account/account_ports.h"
#include "features/account/auth_failure.h"

namespace ravok::account {

// Compares admissions by who was admitted and with which tokens.
bool sameAdmit(const std::optional<network::AuthAdmitResult>& a, const std::optional<network::AuthAdmitResult>& b);

struct LoginState {
  bool inflight = false;
  std::optional<AuthFailure> failure;
  std::optional<network::AuthAdmitResult> admit;
  quint64 attempt = 0;  // raised by every sign-in that starts, so a repeated failure is a new one
  bool operator==(const LoginState& o) const {
    return inflight == o.inflight && failure == o.failure && sameAdmit(admit, o.admit) && attempt == o.attempt;
  }
};

// Signs this installation in; the same construction serves the device picker.
class LoginCubit final : public Cubit<LoginState> {
  Q_OBJECT
 public:
  LoginCubit(AccountService& service, SessionEntry enter, QObject* parent = nullptr)
      : Cubit(QStringLiteral("LoginCubit"), {}, parent), service_(service), enter_(std::move(enter)) {}

  QCoro::Task<void> submit(QString email, QString password, std::optional<qint64> revokeDeviceId = std::nullopt);

 private:
  AccountService& service_;
  SessionEntry enter_;
};

// The accepted sign-up: the code page's argument.
using RegisterSuccessValue = navigation::RegisterSuccess;

struct RegisterState {
  bool inflight = false;
  std::optional<AuthFailure> failure;
  std::optional<RegisterSuccessValue> success;
  quint64 attempt = 0;
  bool operator==(const RegisterState&) const = default;
};

class RegisterCubit final : public Cubit<RegisterState> {
  Q_OBJECT
 public:
  explicit RegisterCubit(AccountService& service, QObject* parent = nullptr)
      : Cubit(QStringLiteral("RegisterCubit"), {}, parent), service_(service) {}

  // The e-mail goes trimmed in the case typed, the username trimmed in lower case.
  QCoro::Task<void> submit(QString email, QString password, QString username);

 private:
  AccountService& service_;
};

struct VerifyState {
  bool inflight = false;
  bool resendInflight = false;
  std::optional<AuthFailure> failure;
  std::optional<network::AuthAdmitResult> admit;
  bool destroyed = false;
  qint64 expiresInSeconds = 0;
  qint64 resendAfterSeconds = 0;
  int resendGeneration = 0;
  quint64 attempt = 0;
  bool operator==(const VerifyState& o) const {
    return inflight == o.inflight && resendInflight == o.resendInflight && failure == o.failure &&
           sameAdmit(admit, o.admit) && destroyed == o.destroyed && expiresInSeconds == o.expiresInSeconds &&
           resendAfterSeconds == o.resendAfterSeconds && resendGeneration == o.resendGeneration && attempt == o.attempt;
  }
};

// Checks the e-mailed code and asks for new ones; check and resend run independently.
class VerifyCubit final : public Cubit<VerifyState> {
  Q_OBJECT
 public:
  VerifyCubit(AccountService& service, RegisterSuccessValue signup, QObject* parent = nullptr);

  QCoro::Task<void> submit(QString code);
  QCoro::Task<void> resend();
  const RegisterSuccessValue& signup() const { return signup_; }

 private:
  AccountService& service_;
  RegisterSuccessValue signup_;
};

struct ForgotState {
  bool inflight = false;
  std::optional<AuthFailure> failure;
  std::optional<network::ForgotResult> success;
  QString email;  // the trimmed address the code went to
  quint64 attempt = 0;
  bool operator==(const ForgotState& o) const {
    const bool sameSuccess = success.has_value() == o.success.has_value() &&
                             (!success || (success->expiresInSeconds == o.success->expiresInSeconds &&
                                           success->resendAfterSeconds == o.success->resendAfterSeconds));
    return inflight == o.inflight && failure == o.failure && sameSuccess && email == o.email && attempt == o.attempt;
  }
};

class ForgotCubit final : public Cubit<ForgotState> {
  Q_OBJECT
 public:
  explicit ForgotCubit(AccountService& service, QObject* parent = nullptr)
      : Cubit(QStringLiteral("ForgotCubit"), {}, parent), service_(service) {}
  QCoro::Task<void> submit(QString email);

 private:
  AccountService& service_;
};

struct ResetState {
  bool inflight = false;
  std::optional<AuthFailure> failure;
  bool done = false;
  bool destroyed = false;
  quint64 attempt = 0;
  bool operator==(const ResetState&) const = default;
};

class ResetCubit final : public Cubit<ResetState> {
  Q_OBJECT
 public:
  ResetCubit(AccountService& service, QString email, QObject* parent = nullptr)
      : Cubit(QStringLiteral("ResetCubit"), {}, parent), service_(service), email_(std::move(email)) {}
  // Neither the code nor the password is trimmed.
  QCoro::Task<void> submit(QString code, QString newPassword);
  const QString& email() const { return email_; }

 private:
  AccountService& service_;
  QString email_;
};

struct ChangePasswordState {
  bool inflight = false;
  std::optional<AuthFailure> failure;
  bool done = false;
  quint64 attempt = 0;
  bool operator==(const ChangePasswordState&) const = default;
};

class ChangePasswordCubit final : public Cubit<ChangePasswordState> {
  Q_OBJECT
 public:
  explicit ChangePasswordCubit(AccountService& service, QObject* parent = nullptr)
      : Cubit(QStringLiteral("ChangePasswordCubit"), {}, parent), service_(service) {}
  QCoro::Task<void> submit(QString currentPassword, QString newPassword);

 private:
  AccountService& service_;
};

}  // namespace ravok::account
