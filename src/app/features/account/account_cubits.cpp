/*
 * Runs the account requests as coroutines and publishes each outcome as a state. A submit returns
 * if busy or closed, publishes a running state without the old failure, awaits the service, checks
 * that the holder still exists and is open, then publishes a result built on a fresh copy of
 * state(). Exceptions wait in an exception_ptr and become an AuthFailure only after that check.
 * Login adds a second wait, for entering the session; the code pages refuse further work once
 * their code is destroyed.
 */
#include "features/account/account_cubits.h"

#include <QPointer>

namespace ravok::account {

using network::AuthAdmitResult;

// Two empty admissions are equal. A field added to AuthAdmitResult has to be added here as well,
// or states that differ only in it compare equal.
bool sameAdmit(const std::optional<AuthAdmitResult>& a, const std::optional<AuthAdmitResult>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->userId == b->userId && a->deviceId == b->deviceId && a->accessToken == b->accessToken &&
         a->refreshToken == b->refreshToken && a->username == b->username;
}

// Login ----------------------------------------------------------------------------------------

QCoro::Task<void> LoginCubit::submit(QString email, QString password, std::optional<qint64> revokeDeviceId) {
  if (state().inflight || isClosed()) co_return;
  LoginState running = state();
  running.inflight = true;
  running.failure.reset();
  running.admit.reset();
  ++running.attempt;
  setState(running);

  // The holder may be deleted during a wait; the QPointer then turns null, and the test after the
  // wait stops before any member is touched.
  QPointer<LoginCubit> self(this);
  // Copied into the coroutine's frame, so the callable stays alive even if the holder is destroyed
  // while the session is being entered.
  const SessionEntry enter = enter_;
  std::optional<AuthAdmitResult> admitted;
  std::exception_ptr error;
  try {
    admitted = co_await service_.admitLogin(email.trimmed(), password, revokeDeviceId);
  } catch (...) {
    error = std::current_exception();
  }
  // A holder closed during the wait neither publishes nor enters the session, even when the
  // service admitted the login.
  if (!self || isClosed()) co_return;
  if (error) {
    LoginState failed = state();
    failed.inflight = false;
    failed.failure = AuthFailure::from(error);
    setState(failed);
    co_return;
  }
  // inflight stays true in this state, so another submit is refused while the session is being
  // entered.
  LoginState admittedState = state();
  admittedState.admit = *admitted;
  setState(admittedState);

  bool started = false;
  try {
    started = co_await enter(*admitted);
  } catch (...) {
    started = false;
  }
  // After a successful start inflight is left set and this holder takes no further sign-in; only a
  // refused or throwing entry frees it for another try.
  if (started || !self || isClosed()) co_return;
  LoginState idle = state();
  idle.inflight = false;
  setState(idle);
}

// Register -------------------------------------------------------------------------------------

QCoro::Task<void> RegisterCubit::submit(QString email, QString password, QString username) {
  if (state().inflight || isClosed()) co_return;
  const QString trimmedEmail = email.trimmed();
  // The normalised name is both sent and kept in the success value, so a resend registers the same
  // one: " Blue_Fox" becomes "blue_fox".
  const QString name = username.trimmed().toLower();
  RegisterState running = state();
  running.inflight = true;
  running.failure.reset();
  running.success.reset();
  ++running.attempt;
  setState(running);

  QPointer<RegisterCubit> self(this);
  std::optional<network::RegisterResult> result;
  std::exception_ptr error;
  try {
    result = co_await service_.registerAccount(trimmedEmail, password, name);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  RegisterState next = state();
  next.inflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
  } else {
    // The password travels along because VerifyCubit::resend repeats the whole registration with
    // these values.
    next.success =
        RegisterSuccessValue{trimmedEmail, name, password, result->expiresInSeconds, result->resendAfterSeconds};
  }
  setState(next);
}

// Verify ---------------------------------------------------------------------------------------

namespace {

VerifyState firstVerifyState(const RegisterSuccessValue& signup) {
  VerifyState first;
  first.expiresInSeconds = signup.expiresInSeconds;
  first.resendAfterSeconds = signup.resendAfterSeconds;
  return first;
}

}  // namespace

// The base is initialised before signup_ takes over the argument, so firstVerifyState still reads
// it intact.
VerifyCubit::VerifyCubit(AccountService& service, RegisterSuccessValue signup, QObject* parent)
    : Cubit(QStringLiteral("VerifyCubit"), firstVerifyState(signup), parent),
      service_(service),
      signup_(std::move(signup)) {}

QCoro::Task<void> VerifyCubit::submit(QString code) {
  if (state().inflight || state().destroyed || isClosed()) co_return;
  VerifyState running = state();
  running.inflight = true;
  running.failure.reset();
  ++running.attempt;
  setState(running);

  QPointer<VerifyCubit> self(this);
  std::optional<AuthAdmitResult> admitted;
  std::exception_ptr error;
  try {
    admitted = co_await service_.admitVerify(code, signup_.email);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  // Built on the current state, not on `running`: a resend may have finished during the wait, and
  // copying `running` would put its durations and resendGeneration back to the old values.
  VerifyState next = state();
  next.inflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
    // Either code ends this holder: nothing clears destroyed afterwards, so later calls of submit
    // and resend return at once.
    next.destroyed = next.failure->hasCode("VERIFY_CODE_DESTROYED") || next.failure->hasCode("SIGNUP_NOT_FOUND");
  } else {
    next.admit = *admitted;
  }
  setState(next);
}

QCoro::Task<void> VerifyCubit::resend() {
  if (state().resendInflight || state().destroyed || isClosed()) co_return;
  VerifyState running = state();
  running.resendInflight = true;
  running.failure.reset();
  setState(running);

  QPointer<VerifyCubit> self(this);
  std::optional<network::RegisterResult> result;
  std::exception_ptr error;
  try {
    // A new code is requested by repeating the sign-up with the kept values.
    result = co_await service_.registerAccount(signup_.email, signup_.password, signup_.username);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  VerifyState next = state();
  next.resendInflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
    // Raised only when the resend fails, so that two equal failures in a row still give different
    // states.
    ++next.attempt;
  } else {
    next.expiresInSeconds = result->expiresInSeconds;
    next.resendAfterSeconds = result->resendAfterSeconds;
    // Marks a new code even when the reply repeats the same durations: 600 and 60 twice would
    // otherwise leave those fields unchanged.
    ++next.resendGeneration;
  }
  setState(next);
}

// Forgot, reset, change ------------------------------------------------------------------------

QCoro::Task<void> ForgotCubit::submit(QString email) {
  if (state().inflight || isClosed()) co_return;
  const QString trimmed = email.trimmed();
  ForgotState running = state();
  running.inflight = true;
  running.failure.reset();
  running.success.reset();
  // Set before the wait, so the state names the address while the request runs and after it fails.
  running.email = trimmed;
  ++running.attempt;
  setState(running);

  QPointer<ForgotCubit> self(this);
  std::optional<network::ForgotResult> result;
  std::exception_ptr error;
  try {
    result = co_await service_.forgotPassword(trimmed);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  ForgotState next = state();
  next.inflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
  } else {
    next.success = *result;
  }
  setState(next);
}

QCoro::Task<void> ResetCubit::submit(QString code, QString newPassword) {
  if (state().inflight || state().destroyed || isClosed()) co_return;
  ResetState running = state();
  running.inflight = true;
  running.failure.reset();
  ++running.attempt;
  setState(running);

  QPointer<ResetCubit> self(this);
  std::exception_ptr error;
  try {
    // There is no result to keep; returning without an exception is the success.
    co_await service_.resetPassword(code, email_, newPassword);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  ResetState next = state();
  next.inflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
    // After any other failure destroyed stays false and the user can submit again.
    next.destroyed = next.failure->hasCode("RESET_CODE_DESTROYED");
  } else {
    next.done = true;
  }
  setState(next);
}

QCoro::Task<void> ChangePasswordCubit::submit(QString currentPassword, QString newPassword) {
  if (state().inflight || isClosed()) co_return;
  ChangePasswordState running = state();
  running.inflight = true;
  running.failure.reset();
  // The outcome is built on this state, so a second change that fails would otherwise still carry
  // the first one's done.
  running.done = false;
  ++running.attempt;
  setState(running);

  QPointer<ChangePasswordCubit> self(this);
  std::exception_ptr error;
  try {
    co_await service_.changePassword(currentPassword, newPassword);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  ChangePasswordState next = state();
  next.inflight = false;
  if (error) {
    next.failure = AuthFailure::from(error);
  } else {
    next.done = true;
  }
  setState(next);
}

}  // namespace ravok::account
