/*
 * Drives three password forms from typed text to outcome. A submit runs the form's cubit detached;
 * the cubit's state changes come back to onState, which first rebuilds the placement of the
 * failure and then acts once per finished attempt with a toast, a navigation or a wait. A change
 * of translations runs place alone, so texts switch language without repeating a toast or a
 * navigation. Callbacks handed to later capture copies of the navigation and its arguments, so
 * they don't read the view model's fields.
 */
#include "features/account/password_view_models.h"

#include "core/base/task.h"

namespace ravok::account {

namespace {

// Keeps ASCII digits in their order and ignores the rest, so a pasted "12-34 5678" with `most` 6
// gives "123456". The explicit range also drops digits of other scripts, which QChar::isDigit
// would let through.
QString digitsOnly(const QString& text, qsizetype most) {
  QString digits;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < most) digits += c;
  }
  return digits;
}

}  // namespace

// Forgot ---------------------------------------------------------------------------------------

ForgotPasswordViewModel::ForgotPasswordViewModel(AccountViewEnv env, AccountService& service, QString routeEmail,
                                                 QObject* parent)
    : QObject(parent), env_(std::move(env)), cubit_(service), blocked_(env_.clock), email_(std::move(routeEmail)) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &ForgotPasswordViewModel::onState);
  connect(&blocked_.countdown(), &AuthCountdown::remainingChanged, this, &ForgotPasswordViewModel::changed);
  connect(&env_.translations, &l10n::Translations::changed, this, &ForgotPasswordViewModel::place);
}

// The body runs before any member is destroyed, so the cubit is closed while the wait line and the
// placement that onState uses still exist.
ForgotPasswordViewModel::~ForgotPasswordViewModel() { cubit_.close(); }

void ForgotPasswordViewModel::setEmail(const QString& text) {
  // An unchanged text emits nothing, so a field writing back the value it was just given ends the
  // round here.
  if (text == email_) return;
  email_ = text;
  emit changed();
}

QString ForgotPasswordViewModel::blockedLine() const { return blocked_.text(env_.texts()); }

void ForgotPasswordViewModel::submit() {
  if (inflight()) return;
  runDetached(QStringLiteral("forgot password"), cubit_.submit(email_));
}

void ForgotPasswordViewModel::createOne() {
  // Trimmed and copied now: what is typed after the press doesn't change the address that travels.
  const QVariant address = QVariant::fromValue(email_.trimmed());
  later(this, [nav = env_.navigation, address] { nav.push(QStringLiteral("/auth/register"), address); });
}

void ForgotPasswordViewModel::back() { env_.backLater(this); }

// Also the slot for a change of translations: the placement holds finished texts, so they have to
// be built again from the failure still in the cubit's state.
void ForgotPasswordViewModel::place() {
  placement_ = placeForgot(cubit_.state().failure, env_.texts());
  emit changed();
}

void ForgotPasswordViewModel::onState() {
  const ForgotState& state = cubit_.state();
  place();
  // Attempt 1 passes here twice or more: while in flight it returns unmarked, on its end 1 differs
  // from the stored 0 and is acted on, and any further state change with attempt 1 returns again.
  // Marking it before the inflight test would lose the outcome.
  if (state.attempt == seenAttempt_ || state.inflight) return;
  seenAttempt_ = state.attempt;
  // Needs the placement that place() has just built; a finished attempt without a wait passes an
  // empty one.
  blocked_.follow(placement_.blocked, state.attempt);
  if (state.success) {
    const QVariant args = QVariant::fromValue(
        navigation::ResetArgs{state.email, state.success->expiresInSeconds, state.success->resendAfterSeconds});
    later(this, [nav = env_.navigation, args] { nav.replace(QStringLiteral("/auth/reset"), args); });
  } else if (placement_.toast) {
    env_.toast("accountConnectToast", true);
  }
}

// Reset ----------------------------------------------------------------------------------------

ResetPasswordViewModel::ResetPasswordViewModel(AccountViewEnv env, AccountService& service, navigation::ResetArgs args,
                                               QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(service, args.email),
      expiry_(env_.clock),
      resend_(env_.clock),
      blocked_(env_.clock) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &ResetPasswordViewModel::onState);
  // The three countdowns share one signal, since their lines are worked out when read. Connecting
  // comes before the starts below, so a change made by starting is passed on too.
  for (AuthCountdown* countdown : {&expiry_, &resend_, &blocked_.countdown()}) {
    connect(countdown, &AuthCountdown::remainingChanged, this, &ResetPasswordViewModel::changed);
  }
  connect(&env_.translations, &l10n::Translations::changed, this, &ResetPasswordViewModel::place);
  expiry_.start(args.expiresInSeconds);
  resend_.start(args.resendAfterSeconds);
}

ResetPasswordViewModel::~ResetPasswordViewModel() { cubit_.close(); }

void ResetPasswordViewModel::setCode(const QString& text) {
  code_ = digitsOnly(text, 6);
  // Emits without comparing: if "12a" is filtered back to the stored "12", the field still shows
  // the letter and needs the signal to read the code again.
  emit changed();
}

void ResetPasswordViewModel::setPassword(const QString& text) {
  if (text == password_) return;
  password_ = text;
  emit changed();
}

QString ResetPasswordViewModel::expiryLine() const {
  // Once a refusal calls for a new code the old code's time means nothing, so the line goes even
  // while the countdown still runs.
  if (placement_.requestNewCode || expiry_.remaining() < 1) return {};
  return countdownLine(env_.texts(), "accountCodeExpiresIn", expiry_.remaining());
}

QString ResetPasswordViewModel::resendLine() const {
  if (placement_.requestNewCode || resend_.remaining() < 1) return {};
  return countdownLine(env_.texts(), "accountRequestNewCodeIn", resend_.remaining());
}

QString ResetPasswordViewModel::blockedLine() const { return blocked_.text(env_.texts()); }

void ResetPasswordViewModel::submit() {
  // canReset also covers a running attempt, so a second press can't start another.
  if (!canReset()) return;
  runDetached(QStringLiteral("reset password"), cubit_.submit(code_, password_));
}

void ResetPasswordViewModel::togglePassword() {
  passwordHidden_ = !passwordHidden_;
  emit changed();
}

void ResetPasswordViewModel::requestNewCode() {
  const QVariant address = QVariant::fromValue(email());
  later(this, [nav = env_.navigation, address] { nav.replace(QStringLiteral("/auth/forgot"), address); });
}

void ResetPasswordViewModel::place() {
  placement_ = placeReset(cubit_.state().failure, env_.texts());
  emit changed();
}

void ResetPasswordViewModel::onState() {
  const ResetState& state = cubit_.state();
  place();
  if (state.attempt == seenAttempt_ || state.inflight) return;
  seenAttempt_ = state.attempt;
  // As on the forgotten-password form, this depends on place() having run for this state.
  blocked_.follow(placement_.blocked, state.attempt);
  if (state.done) {
    const QVariant address = QVariant::fromValue(email());
    env_.toast("accountPasswordResetToast");
    later(this, [nav = env_.navigation, address] { nav.go(QStringLiteral("/auth"), address); });
  } else if (placement_.toast) {
    env_.toast("accountConnectToast", true);
  }
}

// Change ---------------------------------------------------------------------------------------

ChangePasswordViewModel::ChangePasswordViewModel(AccountViewEnv env, AccountService& service,
                                                 std::function<void()> onDone, std::function<void()> onManageDevices,
                                                 QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(service),
      onDone_(std::move(onDone)),
      onManageDevices_(std::move(onManageDevices)) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &ChangePasswordViewModel::onState);
  connect(&env_.translations, &l10n::Translations::changed, this, &ChangePasswordViewModel::place);
}

ChangePasswordViewModel::~ChangePasswordViewModel() { cubit_.close(); }

void ChangePasswordViewModel::setCurrent(const QString& text) {
  if (text == current_) return;
  current_ = text;
  emit changed();
}

void ChangePasswordViewModel::setNext(const QString& text) {
  if (text == next_) return;
  next_ = text;
  emit changed();
}

void ChangePasswordViewModel::submit() {
  if (!canChange()) return;
  runDetached(QStringLiteral("change password"), cubit_.submit(current_, next_));
}

void ChangePasswordViewModel::toggleCurrent() {
  currentHidden_ = !currentHidden_;
  emit changed();
}

void ChangePasswordViewModel::toggleNext() {
  nextHidden_ = !nextHidden_;
  emit changed();
}

void ChangePasswordViewModel::manageDevices() {
  if (onManageDevices_) onManageDevices_();
}

void ChangePasswordViewModel::place() {
  // A wait arrives here as a finished line of text, which is why this form has no countdown to
  // follow.
  placement_ = placeChangePassword(cubit_.state().failure, env_.texts());
  emit changed();
}

void ChangePasswordViewModel::onState() {
  const ChangePasswordState& state = cubit_.state();
  place();
  if (state.attempt == seenAttempt_ || state.inflight) return;
  seenAttempt_ = state.attempt;
  if (state.done) {
    env_.toast("accountPasswordChanged");
    if (onDone_) {
      later(this, onDone_);
    } else {
      // place() has already emitted, so emptying the fields needs its own signal. With both empty,
      // canChange is false until passwords are typed again.
      current_.clear();
      next_.clear();
      emit changed();
    }
  } else if (placement_.toast) {
    env_.toast("accountConnectToast", true);
  }
}

void ResetPasswordViewModel::back() { env_.backLater(this); }

void ChangePasswordViewModel::back() { env_.backLater(this); }

}  // namespace ravok::account
