/*
 * Turns edits and presses on the sign-up form and the code page into cubit calls, and cubit states
 * into what the pages show. A press runs a cubit task detached; its result comes back through
 * stateChanged to onState, which first rebuilds the placement and then handles one-time effects
 * such as countdowns, toasts and navigation. Counters of what was already seen keep those effects
 * from running twice, since the cubit can report the same outcome repeatedly. A change of language
 * calls place alone, so texts are renewed while running countdowns stay as they are.
 */
#include "features/account/signup_view_models.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "shared/design/links/legal_pages.h"

#ifndef RAVOK_NOREPLY_EMAIL
#define RAVOK_NOREPLY_EMAIL "no-reply@ravok.app"
#endif

namespace ravok::account {

// Lower-cases the whole text first and then drops white space anywhere in it, not just at the
// ends: " Ann Lee" becomes "annlee". Other characters pass, so judging them is left to the form's
// rules.
QString formatUsername(const QString& typed) {
  QString kept;
  kept.reserve(typed.size());
  for (const QChar c : typed.toLower()) {
    if (!c.isSpace()) kept += c;
  }
  return kept;
}

// Fills both link phrases into the translated sentence, then finds them again to cut it into
// pieces. The joined piece texts give back the whole sentence.
QVariantList termsPieces(const l10n::AppLocalizations& texts) {
  const QString termsLink = texts.text("accountTermsLink");
  const QString privacyLink = texts.text("accountPrivacyLink");
  const QString sentence = texts.text("accountTermsLine").arg(termsLink, privacyLink);
  QVariantList pieces;
  auto plain = [&](const QString& text) {
    // Word by word, so that the line wraps between words.
    qsizetype start = 0;
    while (start < text.size()) {
      qsizetype end = text.indexOf(QLatin1Char(' '), start);
      end = end < 0 ? text.size() : end + 1;
      pieces << QVariantMap{{"text", text.mid(start, end - start)}, {"link", QString()}};
      start = end;
    }
  };
  qsizetype from = 0;
  for (const auto& [phrase, link] :
       {std::pair{termsLink, QStringLiteral("terms")}, std::pair{privacyLink, QStringLiteral("privacy")}}) {
    const qsizetype at = sentence.indexOf(phrase, from);
    // The search starts behind the previous link, so a translation that names privacy before terms
    // gets a link for terms alone.
    if (at < 0) continue;  // stays plain text
    plain(sentence.mid(from, at - from));
    pieces << QVariantMap{{"text", phrase}, {"link", link}};
    from = at + phrase.size();
  }
  plain(sentence.mid(from));
  return pieces;
}

QString mailSenderAddress() { return QStringLiteral(RAVOK_NOREPLY_EMAIL); }

// Create account ------------------------------------------------------------------------------

CreateAccountViewModel::CreateAccountViewModel(AccountViewEnv env, AccountService& service,
                                               navigation::CreateAccountPrefill prefill, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(service),
      blocked_(env_.clock),
      pending_(env_.clock),
      form_{prefill.email, formatUsername(prefill.username), prefill.password, false},
      canGoBack_(env_.navigation.canPop && env_.navigation.canPop()) {
  // The countdowns and canGoBack_ were built from the member env_, which is declared first; the
  // parameter of that name has been moved from by then.
  connect(&cubit_, &StateHolderBase::stateChanged, this, &CreateAccountViewModel::onState);
  connect(&blocked_.countdown(), &AuthCountdown::remainingChanged, this, &CreateAccountViewModel::changed);
  connect(&pending_, &AuthCountdown::remainingChanged, this, &CreateAccountViewModel::changed);
  connect(&env_.translations, &l10n::Translations::changed, this, &CreateAccountViewModel::place);
  place();
}

CreateAccountViewModel::~CreateAccountViewModel() { cubit_.close(); }

void CreateAccountViewModel::setEmail(const QString& text) {
  if (text == form_.email) return;
  form_.email = text;
  place();
}

void CreateAccountViewModel::setUsername(const QString& text) {
  const QString kept = formatUsername(text);
  form_.username = kept;
  place();  // also when nothing was kept, so the field drops what it showed
}

void CreateAccountViewModel::setPassword(const QString& text) {
  if (text == form_.password) return;
  form_.password = text;
  place();
}

QString CreateAccountViewModel::pendingHint() const {
  // The seconds in the placement just tell that a pending hint applies; the number shown comes
  // from the running countdown.
  if (!placement_.pendingSeconds) return {};
  return usernamePendingHint(env_.texts(), form_.username, pending_.remaining());
}

QString CreateAccountViewModel::blockedLine() const { return blocked_.text(env_.texts()); }

// An invalid form never reaches the service: the press sets tried and places again, and nothing in
// this class sets tried back. A press during a running attempt is ignored.
void CreateAccountViewModel::submit() {
  if (inflight()) return;
  if (!createAccountSendable(form_)) {
    form_.tried = true;
    place();
    return;
  }
  runDetached(QStringLiteral("create account"), cubit_.submit(form_.email, form_.password, form_.username));
}

void CreateAccountViewModel::togglePassword() {
  passwordHidden_ = !passwordHidden_;
  emit changed();
}

void CreateAccountViewModel::signIn() {
  const QVariant address = QVariant::fromValue(form_.email.trimmed());
  // The lambda owns copies of the navigation and the address, so it reads nothing from this view
  // model when it runs.
  later(this, [nav = env_.navigation, address] { nav.push(QStringLiteral("/auth"), address); });
}

void CreateAccountViewModel::openLegal(const QString& link) {
  if (!env_.launcher) return;
  design::openLegalPage(*env_.launcher,
                        link == QLatin1String("privacy") ? design::LegalPage::privacy : design::LegalPage::terms,
                        env_.locale());
}

void CreateAccountViewModel::back() {
  if (canGoBack_) env_.backLater(this);
}

void CreateAccountViewModel::toggleTheme(bool nowDark) {
  if (env_.chooseDarkTheme) env_.chooseDarkTheme(!nowDark);
}

void CreateAccountViewModel::place() {
  placement_ = placeCreateAccount(cubit_.state().failure, form_, env_.texts());
  emit changed();
}

void CreateAccountViewModel::onState() {
  const RegisterState& state = cubit_.state();
  // An attempt counts as finished when its number is new and nothing is in flight. With
  // seenAttempt_ at 1, attempt 2 in flight is passed over and attempt 2 at rest is handled once.
  const bool newOutcome = state.attempt != seenAttempt_ && !state.inflight;
  place();
  if (!newOutcome) return;
  seenAttempt_ = state.attempt;
  // Reads the placement that place() has just built, so the call above must stay ahead of the
  // countdowns. An outcome without a wait stops the countdown of the one before.
  blocked_.follow(placement_.blocked, state.attempt);
  if (placement_.pendingSeconds) {
    pending_.start(*placement_.pendingSeconds, QString::number(state.attempt));
  } else {
    pending_.reset();
  }
  if (state.success) {
    const QVariant signup = QVariant::fromValue(*state.success);
    later(this, [nav = env_.navigation, signup] { nav.push(QStringLiteral("/auth/verify"), signup); });
  } else if (placement_.toast) {
    env_.toast("accountConnectToast", true);
  }
}

// Verify ---------------------------------------------------------------------------------------

VerifyViewModel::VerifyViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter,
                                 navigation::RegisterSuccess signup, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      enter_(std::move(enter)),
      cubit_(service, std::move(signup)),
      expiry_(env_.clock),
      resend_(env_.clock),
      blocked_(env_.clock) {
  connect(&cubit_, &StateHolderBase::stateChanged, this, &VerifyViewModel::onState);
  for (AuthCountdown* countdown : {&expiry_, &resend_, &blocked_}) {
    connect(countdown, &AuthCountdown::remainingChanged, this, &VerifyViewModel::changed);
  }
  connect(&env_.translations, &l10n::Translations::changed, this, &VerifyViewModel::place);
  // The first code was sent by the sign-up itself, so its countdowns start here and not through a
  // change of generation in onState.
  restartCountdowns();
}

VerifyViewModel::~VerifyViewModel() { cubit_.close(); }

void VerifyViewModel::restartCountdowns() {
  // The generation is part of both keys, so a new code with the same durations still counts as a
  // new wait.
  const VerifyState& state = cubit_.state();
  expiry_.start(state.expiresInSeconds, QStringLiteral("expiry-%1").arg(state.resendGeneration));
  resend_.start(state.resendAfterSeconds, QStringLiteral("resend-%1").arg(state.resendGeneration));
}

void VerifyViewModel::setCode(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    // Compares with '0' to '9' because QChar::isDigit also takes digits of other scripts. A pasted
    // "12 34-567" becomes "123456".
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 6) digits += c;
  }
  // Compared with the old code before it is replaced, so writing the same six digits again does
  // not submit. code_ is set before changed() goes out, so a field that writes its text back in
  // answer finds no difference.
  const bool reachedSix = digits.size() == 6 && digits != code_;
  code_ = digits;
  emit changed();
  if (reachedSix) verify();
}

QString VerifyViewModel::statusLine() const {
  switch (placement_.status) {
    case VerifyPlacement::Status::wrongCode:
    case VerifyPlacement::Status::expired:
      return placement_.statusLine;
    case VerifyPlacement::Status::blocked:
      // The status stays blocked after the wait has run out, so the line is emptied by the
      // countdown and not by the placement.
      if (blocked_.remaining() < 1) return {};
      return countdownLine(env_.texts(), "accountSignupBlocked", blocked_.remaining());
    case VerifyPlacement::Status::expiry:
      if (expiry_.remaining() < 1) return {};
      return countdownLine(env_.texts(), "accountCodeExpiresIn", expiry_.remaining());
  }
  return {};
}

QString VerifyViewModel::resendLabel() const {
  if (resend_.remaining() < 1) return env_.texts().text("accountResend");
  return countdownLine(env_.texts(), "accountResendIn", resend_.remaining());
}

QString VerifyViewModel::spamHint() const { return env_.texts().text("accountSpamHint").arg(mailSenderAddress()); }

void VerifyViewModel::verify() {
  if (!canVerify()) return;
  runDetached(QStringLiteral("verify"), cubit_.submit(code_));
}

void VerifyViewModel::resend() {
  if (resendInflight()) return;
  runDetached(QStringLiteral("resend"), cubit_.resend());
}

void VerifyViewModel::startOver() {
  // Takes the values from the accepted sign-up and replaces this page with the form, so that going
  // back does not return to the code page.
  const RegisterSuccessValue& s = cubit_.signup();
  const QVariant prefill = QVariant::fromValue(navigation::CreateAccountPrefill{s.email, s.username, s.password});
  later(this, [nav = env_.navigation, prefill] { nav.replace(QStringLiteral("/auth/register"), prefill); });
}

void VerifyViewModel::place() {
  placement_ = placeVerify(cubit_.state().failure, env_.texts());
  emit changed();
}

void VerifyViewModel::onState() {
  const VerifyState& state = cubit_.state();
  place();
  // seenAdmit_ is set before the session is entered, so further states that still carry the
  // admission do not enter again. A state without one arms it anew.
  if (state.admit && !seenAdmit_) {
    seenAdmit_ = true;
    if (enter_) runDetached(QStringLiteral("enter session"), enter_(*state.admit));
    return;
  }
  if (!state.admit) seenAdmit_ = false;
  // A new code restarts both countdowns and ends the handling here; a failure in the same state is
  // left for a later state change.
  if (state.resendGeneration != seenResendGeneration_) {
    seenResendGeneration_ = state.resendGeneration;
    restartCountdowns();
    env_.toastText(env_.texts().text("accountNewCodeSent").arg(email()));
    return;
  }
  // The attempt is marked as seen only once it has failed and come to rest, so the in-flight state
  // does not use it up.
  if (state.attempt == seenAttempt_ || !state.failure || state.inflight) return;
  seenAttempt_ = state.attempt;
  if (placement_.blockedSeconds) {
    blocked_.start(*placement_.blockedSeconds, QString::number(state.attempt));
  }
  if (placement_.clearCode) {
    // place() announced its change before the code was emptied, so the field needs a second
    // signal. Clearing code_ directly bypasses setCode and submits nothing.
    code_.clear();
    emit changed();
  }
  if (placement_.toast) env_.toast("accountConnectToast", true);
}

void VerifyViewModel::back() { env_.backLater(this); }

}  // namespace ravok::account
