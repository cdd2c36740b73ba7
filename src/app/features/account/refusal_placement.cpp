/*
 * Maps a page's last failure to the texts and flags the page shows. Each place function starts
 * from a default placement, which is also the answer for no failure, and fills in what the
 * failure's code calls for; a failure without a code asks for the toast instead. Nothing is
 * remembered between calls, so a caller gets texts in another language by calling again with the
 * same failure. The waits carry seconds and a text id, and countdownLine turns them into a line as
 * the time runs.
 */
#include "features/account/refusal_placement.h"

#include <QRegularExpression>

#include "core/network/api_exception.h"
#include "features/account/auth_countdown.h"
#include "l10n/app_localizations.h"

namespace ravok::account {

namespace {

bool isOneOf(const AuthFailure& failure, std::initializer_list<const char*> codes) {
  for (const char* code : codes) {
    if (failure.hasCode(code)) return true;
  }
  return false;
}

// A refusal without the detail gives a wait of 0 seconds, not an absent wait. The text id is kept
// as a bare pointer, so it must outlive the result; the callers here pass string literals.
CountdownLine waitOf(const AuthFailure& failure, const char* textId) {
  return CountdownLine{failure.detailInt(QStringLiteral("retry_after_seconds")).value_or(0), textId};
}

QString general(const Texts& texts) { return texts.text("accountSomethingWentWrong"); }

}  // namespace

QString countdownLine(const Texts& texts, const char* textId, qint64 remaining) {
  return texts.text(textId).arg(AuthCountdown::format(remaining));
}

SignInPlacement placeSignIn(const std::optional<AuthFailure>& failure, const Texts& texts) {
  SignInPlacement p;
  if (!failure) return p;
  // Has to come before the code tests: without a code none of them would match, and the failure
  // would end as the general line.
  if (!failure->code) {
    p.toast = true;
    return p;
  }
  if (failure->hasCode("ACCOUNT_NOT_FOUND")) {
    p.emailError = texts.text("accountNoSuchEmail");
    p.createLink = true;
  } else if (failure->hasCode("INVALID_PASSWORD")) {
    p.passwordError = texts.text("accountWrongPassword");
  } else if (failure->hasCode("LOGIN_BLOCKED")) {
    p.blocked = waitOf(*failure, "accountLoginBlocked");
  } else if (failure->hasCode("ACCOUNT_SUSPENDED")) {
    p.suspended = true;
    const QJsonValue reason = failure->details.value(QStringLiteral("reason"));
    // The page is marked suspended either way; a missing, non-string or blank reason leaves the
    // body empty. A reason "  spam " is inserted as "spam".
    if (reason.isString() && !reason.toString().trimmed().isEmpty()) {
      p.suspendedBody = texts.text("accountSuspendedReason").arg(reason.toString().trimmed());
    }
  } else if (failure->hasCode("DEVICE_LIMIT_REACHED")) {
    p.openPicker = true;
  } else {
    p.generalLine = general(texts);
  }
  return p;
}

bool usernameValid(const QString& username) {
  // Static, so the pattern is built once. "ab" fails for its length and "Bob" for its capital,
  // while "bob_1" passes.
  static const QRegularExpression charset(QStringLiteral("^[a-z0-9_]{3,20}$"));
  return charset.match(username).hasMatch();
}

// Counts UTF-16 units and doesn't trim, so eight spaces pass. canReset and canChange repeat the
// same limit of 8 and have to change with it.
bool passwordLongEnough(const QString& password) { return password.size() >= 8; }

bool createAccountSendable(const CreateAccountForm& form) {
  // Only the address is trimmed; a username with a space before it fails its rule.
  return !form.email.trimmed().isEmpty() && usernameValid(form.username) && passwordLongEnough(form.password);
}

// Judges each field by itself, so several errors can show at once. Within a field the order is the
// refusal's code, then the service's message for that field, then the local rule once the form was
// tried.
CreateAccountPlacement placeCreateAccount(const std::optional<AuthFailure>& failure, const CreateAccountForm& form,
                                          const Texts& texts) {
  CreateAccountPlacement p;
  // This function goes on without a failure, so the lookup has to cope with none.
  auto field = [&](const char* name) -> std::optional<QString> {
    return failure ? failure->fieldMessage(QLatin1String(name)) : std::nullopt;
  };
  // No early return here: the local rules below still have to run after a connection failure.
  if (failure && !failure->code) p.toast = true;

  if (failure && failure->hasCode("EMAIL_REGISTERED")) {
    p.emailError = texts.text("accountEmailRegistered");
    p.signInLink = true;
  } else if (auto message = field("email")) {
    p.emailError = *message;
  } else if (form.tried && form.email.trimmed().isEmpty()) {
    p.emailError = texts.text("accountEnterEmail");
  }

  if (failure && failure->hasCode("USERNAME_TAKEN")) {
    p.usernameError = texts.text("accountUsernameTaken").arg(form.username);
  } else if (auto message = field("username")) {
    p.usernameError = *message;
  } else if (form.tried && !usernameValid(form.username)) {
    p.usernameError = texts.text("accountUsernameRule");
  }
  // Apart from the chain above because it is a hint and not an error: it can stand beside a
  // message for the same field.
  if (failure && failure->hasCode("USERNAME_PENDING")) {
    p.pendingSeconds = failure->detailInt(QStringLiteral("retry_after_seconds")).value_or(0);
  }

  if (auto message = field("password")) {
    p.passwordError = *message;
  } else if (form.tried && !passwordLongEnough(form.password)) {
    p.passwordError = texts.text("accountPasswordRule");
  }

  if (failure && failure->code) {
    p.mailFailedNotice = failure->hasCode("MAIL_SEND_FAILED");
    if (failure->hasCode("REGISTER_COOLDOWN")) p.blocked = waitOf(*failure, "accountCodeCooldown");
    if (failure->hasCode("SIGNUP_BLOCKED")) p.blocked = waitOf(*failure, "accountSignupBlocked");
    // Lists the codes that already have a place above, and VALIDATION_FAILED, whose messages
    // belong to the fields. A code given its own place must be added here too, or the general line
    // would show as well.
    if (!isOneOf(*failure, {"EMAIL_REGISTERED", "USERNAME_TAKEN", "USERNAME_PENDING", "REGISTER_COOLDOWN",
                            "SIGNUP_BLOCKED", "MAIL_SEND_FAILED", "VALIDATION_FAILED"})) {
      p.generalLine = general(texts);
    }
  }
  return p;
}

QString usernamePendingHint(const Texts& texts, const QString& username, qint64 remaining) {
  // Both values go into one arg call, which fills the places in a single pass; in chained calls a
  // "%2" inside the username would be taken for a place.
  return texts.text("accountUsernamePending").arg(username, AuthCountdown::format(remaining)) + QStringLiteral("\n\n") +
         texts.text("accountUsernamePendingYou");
}

// The status stays `expiry` unless the code itself was refused or signup is blocked. A destroyed
// or unknown signup is told by its own flag and text, with the status left alone.
VerifyPlacement placeVerify(const std::optional<AuthFailure>& failure, const Texts& texts) {
  VerifyPlacement p;
  if (!failure) return p;
  if (!failure->code) {
    p.toast = true;
    return p;
  }
  if (failure->hasCode("VERIFY_CODE_WRONG")) {
    p.status = VerifyPlacement::Status::wrongCode;
    p.clearCode = true;
    const auto left = failure->detailInt(QStringLiteral("attempts_remaining"));
    // Tests whether the number is present, not whether it is above zero: 0 still gives the line
    // with a count, and a missing one the plain line.
    p.statusLine = left ? texts.count("accountCodeWrongTries", int(*left)) : texts.text("accountCodeWrong");
  } else if (failure->hasCode("VERIFY_CODE_EXPIRED")) {
    p.status = VerifyPlacement::Status::expired;
    p.statusLine = texts.text("accountCodeExpired");
  } else if (failure->hasCode("SIGNUP_BLOCKED")) {
    p.status = VerifyPlacement::Status::blocked;
    p.blockedSeconds = failure->detailInt(QStringLiteral("retry_after_seconds")).value_or(0);
  } else if (failure->hasCode("VERIFY_CODE_DESTROYED")) {
    p.destroyed = true;
    p.destroyedText = texts.text("accountSignupDestroyed") + QStringLiteral("\n\n") + texts.text("accountStartOverNow");
  } else if (failure->hasCode("SIGNUP_NOT_FOUND")) {
    p.destroyed = true;
    p.destroyedText = texts.text("accountSignupNotFound");
  }
  return p;
}

ForgotPlacement placeForgot(const std::optional<AuthFailure>& failure, const Texts& texts) {
  ForgotPlacement p;
  if (!failure) return p;
  if (!failure->code) {
    p.toast = true;
  } else if (failure->hasCode("ACCOUNT_NOT_FOUND")) {
    p.emailError = texts.text("accountNoSuchEmail");
    p.createLink = true;
  } else if (failure->hasCode("FORGOT_COOLDOWN")) {
    p.blocked = waitOf(*failure, "accountCodeCooldown");
  } else if (failure->hasCode("RESET_BLOCKED")) {
    p.blocked = waitOf(*failure, "accountResetBlocked");
  } else {
    p.generalLine = general(texts);
  }
  return p;
}

ResetPlacement placeReset(const std::optional<AuthFailure>& failure, const Texts& texts) {
  ResetPlacement p;
  if (!failure) return p;
  // Read ahead of the code tests because it is independent of them: a field message shows whatever
  // the code is.
  if (auto message = failure->fieldMessage(QStringLiteral("password"))) p.passwordError = *message;
  if (!failure->code) {
    p.toast = true;
  } else if (failure->hasCode("RESET_CODE_WRONG")) {
    const auto left = failure->detailInt(QStringLiteral("attempts_remaining"));
    p.codeError = left ? texts.count("accountResetCodeWrongTries", int(*left)) : texts.text("accountCodeWrong");
  } else if (failure->hasCode("RESET_CODE_EXPIRED")) {
    p.codeError = texts.text("accountCodeExpired");
    p.requestNewCode = true;
  } else if (failure->hasCode("RESET_NOT_FOUND")) {
    p.codeError = texts.text("accountResetNotFound");
    p.requestNewCode = true;
  } else if (failure->hasCode("ACCOUNT_NOT_FOUND")) {
    // The reset page has no place for an address error, so this goes to the code's line.
    p.codeError = texts.text("accountNoSuchEmail");
  } else if (failure->hasCode("RESET_BLOCKED")) {
    p.blocked = waitOf(*failure, "accountResetBlocked");
  } else if (failure->hasCode("RESET_CODE_DESTROYED")) {
    p.destroyed = true;
  } else if (!failure->hasCode("VALIDATION_FAILED")) {
    p.generalLine = general(texts);
  }
  return p;
}

ChangePasswordPlacement placeChangePassword(const std::optional<AuthFailure>& failure, const Texts& texts) {
  ChangePasswordPlacement p;
  if (!failure) return p;
  if (auto message = failure->fieldMessage(QStringLiteral("new_password"))) p.newError = *message;
  if (!failure->code) {
    p.toast = true;
  } else if (failure->hasCode("PASSWORD_INCORRECT")) {
    p.currentError = texts.text("accountNotCurrentPassword");
  } else if (failure->hasCode("PASSWORD_BLOCKED")) {
    const auto wait = failure->detailInt(QStringLiteral("retry_after_seconds"));
    // Passes a missing wait on as missing, where waitOf would make it 0. The result is a finished
    // line that doesn't count down.
    p.line = network::passwordBlockedLine(texts, wait ? std::optional<double>(double(*wait)) : std::nullopt);
  } else if (!failure->hasCode("VALIDATION_FAILED")) {
    p.line = general(texts);
  }
  return p;
}

}  // namespace ravok::account
