/*
 * Runs the sign-in form and the notices shown on arriving at it. submit hands the typed values to
 * the cubit; its state changes return to onState, which places the failure and then handles each
 * finished attempt once: a wait, the device picker or a toast. A success needs no step here, since
 * the cubit was given the session entry at construction. arrive sets the notice and may prefill
 * the address, apart from that cycle.
 */
#include "features/account/sign_in_view_model.h"

#include <QJsonArray>

#include "core/base/task.h"
#include "shared/design/links/support_line.h"

namespace ravok::account {

// Builds the picker's input from the refusal's details. Entries that aren't objects are skipped,
// and anything but an array gives no devices. The limit falls back to the number of devices read,
// so it must come after the loop: three entries with one of them malformed and no limit give two
// devices and a limit of 2.
navigation::DevicePickerArgs pickerArgsFrom(const AuthFailure& failure, const QString& email, const QString& password) {
  navigation::DevicePickerArgs args{email, password, 0, {}};
  const QJsonValue active = failure.details.value(QStringLiteral("active_devices"));
  if (active.isArray()) {
    for (const QJsonValue& entry : active.toArray()) {
      if (entry.isObject()) args.devices << network::DeviceRow::fromJson(entry.toObject());
    }
  }
  args.limit = failure.detailInt(QStringLiteral("limit")).value_or(args.devices.size());
  return args;
}

SignInViewModel::SignInViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter, QString routeEmail,
                                 OpenPicker openPicker, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(service, std::move(enter)),
      blocked_(env_.clock),
      openPicker_(std::move(openPicker)),
      routeEmail_(std::move(routeEmail)),
      canGoBack_(env_.navigation.canPop && env_.navigation.canPop()) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &SignInViewModel::onState);
  connect(&blocked_.countdown(), &AuthCountdown::remainingChanged, this, &SignInViewModel::changed);
  connect(&env_.translations, &l10n::Translations::changed, this, &SignInViewModel::place);
}

SignInViewModel::~SignInViewModel() { cubit_.close(); }

void SignInViewModel::arrive(const std::optional<QString>& reason, const std::optional<QString>& ownerEmail) {
  // The first call always counts; a later one needs a reason, so arriving again without one leaves
  // the shown notice in place.
  if (arrived_ && !reason) return;
  arrival_ = reason;
  // The owner's address fills an empty field only, keeping what was typed. On the first arrival a
  // route address, set below, wins over it.
  if (reason == QLatin1String("SESSION_EXPIRED") && ownerEmail && email_.isEmpty()) email_ = *ownerEmail;
  if (!arrived_) {
    arrived_ = true;
    if (!routeEmail_.isEmpty()) email_ = routeEmail_;
  }
  emit changed();
}

void SignInViewModel::setEmail(const QString& email) {
  if (email == email_) return;
  email_ = email;
  emit changed();
}

void SignInViewModel::setPassword(const QString& password) {
  if (password == password_) return;
  password_ = password;
  emit changed();
}

QString SignInViewModel::blockedLine() const { return blocked_.text(env_.texts()); }

QString SignInViewModel::arrivalTitle() const {
  // An empty optional equals no string, so without a reason both title and body are empty, as they
  // are for an unlisted reason.
  if (arrival_ == QLatin1String("SESSION_EXPIRED")) return env_.texts().text("accountSessionExpiredTitle");
  if (arrival_ == QLatin1String("DEVICE_REVOKED")) return env_.texts().text("accountDeviceRevokedTitle");
  return {};
}

QString SignInViewModel::arrivalBody() const {
  if (arrival_ == QLatin1String("SESSION_EXPIRED")) return env_.texts().text("accountSessionExpiredBody");
  if (arrival_ == QLatin1String("DEVICE_REVOKED")) return env_.texts().text("accountDeviceRevokedBody");
  return {};
}

void SignInViewModel::submit() {
  if (inflight()) return;
  runDetached(QStringLiteral("sign in"), cubit_.submit(email_, password_));
}

void SignInViewModel::togglePassword() {
  passwordHidden_ = !passwordHidden_;
  emit changed();
}

void SignInViewModel::createOne() {
  const QVariant address = QVariant::fromValue(email_.trimmed());
  later(this, [nav = env_.navigation, address] { nav.push(QStringLiteral("/auth/register"), address); });
}

// Starts registration with an empty argument, while createOne carries the typed address along.
void SignInViewModel::createAccount() {
  later(this, [nav = env_.navigation] { nav.push(QStringLiteral("/auth/register"), {}); });
}

void SignInViewModel::forgotPassword() {
  const QVariant address = QVariant::fromValue(email_.trimmed());
  later(this, [nav = env_.navigation, address] { nav.push(QStringLiteral("/auth/forgot"), address); });
}

void SignInViewModel::back() {
  // canGoBack_ is asked once, at construction, and is false when the navigation offers no canPop.
  if (canGoBack_) env_.backLater(this);
}

void SignInViewModel::toggleTheme(bool nowDark) {
  // Takes the theme as it is now and asks for the opposite; without the callback nothing happens.
  if (env_.chooseDarkTheme) env_.chooseDarkTheme(!nowDark);
}

QString SignInViewModel::supportLine() const { return env_.texts().supportLine(design::supportMailAddress()); }

void SignInViewModel::writeToSupport() {
  if (env_.launcher) design::writeToSupport(*env_.launcher);
}

void SignInViewModel::place() {
  placement_ = placeSignIn(cubit_.state().failure, env_.texts());
  emit changed();
}

void SignInViewModel::onState() {
  const LoginState& state = cubit_.state();
  // place() runs for each state change, so errors follow the state at once; the steps after it are
  // for a finished attempt not yet seen.
  const bool newOutcome = state.attempt != seenAttempt_ && !state.inflight;
  place();
  if (!newOutcome) return;
  seenAttempt_ = state.attempt;
  blocked_.follow(placement_.blocked, state.attempt);
  if (!state.failure) return;  // an admit: the session takes over (autofill has nothing to finish here)
  if (placement_.openPicker && openPicker_) {
    // The arguments are built now, when the lambda is made, so they hold the password of this
    // moment and don't depend on the state reference later. The address is trimmed, the password
    // is not.
    later(this,
          [open = openPicker_, args = pickerArgsFrom(*state.failure, email_.trimmed(), password_)] { open(args); });
  }
  if (placement_.toast) env_.toast("accountConnectToast", true);
}

}  // namespace ravok::account
