#pragma once
// Where each account page shows a refusal, chosen by its code: the error text of the field it
// concerns (also the service's per-field messages under "fields"), a countdown line in place of the
// submit button for waits that carry "retry_after_seconds", the general line "Something went wrong.
// Try again." for any other code, and the failure toast for a failure without code. One function
// per page turns the page's last failure (and, for the create-account form, its local rules) into
// the texts to show, in the table it is given.
//
// Pure functions; any thread. Countdown lines are templates with the time as %1 (see countdownLine).

#include <QString>
#include <optional>

#include "features/account/auth_failure.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::account {

using Texts = l10n::AppLocalizations;

// A wait shown in place of the submit button: its start value and the id of its line.
struct CountdownLine {
  qint64 seconds = 0;
  const char* textId = "";
  bool operator==(const CountdownLine& o) const { return seconds == o.seconds && QByteArray(textId) == o.textId; }
};
// The line of a countdown at `remaining` seconds.
QString countdownLine(const Texts& texts, const char* textId, qint64 remaining);

struct SignInPlacement {
  QString emailError;
  bool createLink = false;
  QString passwordError;
  std::optional<CountdownLine> blocked;
  QString generalLine;
  bool suspended = false;
  QString suspendedBody;  // "Reason: …", empty without a reason
  bool openPicker = false;
  bool toast = false;
};
SignInPlacement placeSignIn(const std::optional<AuthFailure>& failure, const Texts& texts);

// The create-account form's texts and whether it was pressed with invalid fields.
struct CreateAccountForm {
  QString email;
  QString username;
  QString password;
  bool tried = false;
};
bool usernameValid(const QString& username);
bool passwordLongEnough(const QString& password);
bool createAccountSendable(const CreateAccountForm& form);

struct CreateAccountPlacement {
  bool mailFailedNotice = false;
  QString emailError;
  bool signInLink = false;
  QString usernameError;
  std::optional<qint64> pendingSeconds;  // the pending-username hint, counting down
  QString passwordError;
  QString generalLine;
  std::optional<CountdownLine> blocked;
  bool toast = false;
};
CreateAccountPlacement placeCreateAccount(const std::optional<AuthFailure>& failure, const CreateAccountForm& form,
                                          const Texts& texts);
// The two paragraphs of the pending-username hint at `remaining` seconds.
QString usernamePendingHint(const Texts& texts, const QString& username, qint64 remaining);

struct VerifyPlacement {
  enum class Status { wrongCode, expired, blocked, expiry };
  Status status = Status::expiry;
  QString statusLine;  // the wrong-code or expired line
  std::optional<qint64> blockedSeconds;
  bool destroyed = false;
  QString destroyedText;
  bool clearCode = false;
  bool toast = false;
};
VerifyPlacement placeVerify(const std::optional<AuthFailure>& failure, const Texts& texts);

struct ForgotPlacement {
  QString emailError;
  bool createLink = false;
  std::optional<CountdownLine> blocked;
  QString generalLine;
  bool toast = false;
};
ForgotPlacement placeForgot(const std::optional<AuthFailure>& failure, const Texts& texts);

struct ResetPlacement {
  QString codeError;
  bool requestNewCode = false;  // in place of the two countdown lines
  QString passwordError;
  std::optional<CountdownLine> blocked;
  QString generalLine;
  bool destroyed = false;
  bool toast = false;
};
ResetPlacement placeReset(const std::optional<AuthFailure>& failure, const Texts& texts);

struct ChangePasswordPlacement {
  QString currentError;
  QString newError;
  QString line;
  bool toast = false;
};
ChangePasswordPlacement placeChangePassword(const std::optional<AuthFailure>& failure, const Texts& texts);

}  // namespace ravok::account
