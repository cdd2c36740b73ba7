/*
 * Checks the functions that turn a refused account request into what a form shows: a field's
 * error, a general line, a link, a wait or a toast. Each test builds a failure from a code and
 * JSON details, passes it with a language to the form's place function and reads the fields of the
 * result. No page, service or event loop takes part. Waits come back as a text id and a number of
 * seconds, which countdownLine turns into a sentence, so the same placement can be read again as
 * the time runs down. Failures without a code go to a toast in every form tested here.
 */
#include <gtest/gtest.h>

#include "features/account/auth_countdown.h"
#include "features/account/refusal_placement.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"

namespace ravok::account {
namespace {

using l10n::AppLocalizations;

// The message is a bare "m" for every code, so a sentence expected below can't have come from the
// failure's own message. Details left out give an empty object, which stands for a refusal that
// carries none.
AuthFailure coded(const char* code, QJsonObject details = {}) {
  return AuthFailure{QString::fromLatin1(code), QStringLiteral("m"), std::move(details)};
}
// A failure with no code at all, as when no answer came. It belongs to no field, so the placements
// answer it with a toast.
const AuthFailure kNoCode{std::nullopt, QStringLiteral("Couldn't reach Ravok."), {}};

// The expected sentences are written out in full, so a changed translation fails here as well as a
// changed placement.
TEST(RefusalPlacementTest, SignInPlacesEachCodeInBothLanguages) {
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  // Where each code shows.
  EXPECT_EQ(placeSignIn(coded("ACCOUNT_NOT_FOUND"), en).emailError,
            "We couldn't find an account with this email address.");
  EXPECT_EQ(placeSignIn(coded("ACCOUNT_NOT_FOUND"), tr).emailError,
            "Bu e-posta adresiyle kayıtlı bir hesap bulunamadı.");
  // The same refusal sets both the error under the e-mail and the link to create an account.
  EXPECT_TRUE(placeSignIn(coded("ACCOUNT_NOT_FOUND"), en).createLink);
  EXPECT_EQ(placeSignIn(coded("INVALID_PASSWORD"), en).passwordError, "The password you entered is incorrect.");
  EXPECT_EQ(placeSignIn(coded("INVALID_PASSWORD"), tr).passwordError, "Girdiğin parola yanlış.");
  EXPECT_TRUE(placeSignIn(coded("DEVICE_LIMIT_REACHED"), en).openPicker);
  // A code without a place of its own on this form falls back to the general line.
  EXPECT_EQ(placeSignIn(coded("RATE_LIMITED"), en).generalLine, "Something went wrong. Try again.");
  EXPECT_EQ(placeSignIn(coded("RATE_LIMITED"), tr).generalLine, "Bir şeyler ters gitti. Tekrar dene.");
  const SignInPlacement toast = placeSignIn(kNoCode, en);
  EXPECT_TRUE(toast.toast);
  // A toast stands alone: the same failure must not also leave a text in the form.
  EXPECT_TRUE(toast.emailError.isEmpty() && toast.passwordError.isEmpty() && toast.generalLine.isEmpty());

  // The blocked wait, also when the detail is text (then it ends at once).
  const auto blocked = placeSignIn(coded("LOGIN_BLOCKED", {{"retry_after_seconds", 90.0}}), en).blocked;
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->seconds, 90);
  // The seconds are passed apart from the text id, so a running countdown can render the same text
  // with a smaller number. 90 s is one minute and 30 s, read as 1:30.
  EXPECT_EQ(countdownLine(en, blocked->textId, 90),
            "Too many sign-in attempts from this network. Please try again in 1:30.");
  EXPECT_EQ(countdownLine(tr, blocked->textId, 90),
            "Bu ağdan çok fazla giriş denemesi yapıldı. Lütfen 1:30 sonra tekrar dene.");
  // "90" in quotes is a JSON string, not a number, so it counts as 0 seconds. The block itself is
  // still reported, hence the dereference.
  EXPECT_EQ(placeSignIn(coded("LOGIN_BLOCKED", {{"retry_after_seconds", "90"}}), en).blocked->seconds, 0);
  // Even without details the code is recognised, so it must not fall back to the general line.
  EXPECT_TRUE(placeSignIn(coded("LOGIN_BLOCKED"), en).generalLine.isEmpty());

  // Suspension: the reason trimmed, a blank one leaves the body out.
  const auto suspended = placeSignIn(coded("ACCOUNT_SUSPENDED", {{"reason", "  spam  "}}), tr);
  EXPECT_TRUE(suspended.suspended);
  EXPECT_EQ(suspended.suspendedBody, "Neden: spam");
  // Three spaces trim to nothing, and then the "Reason:" label is dropped too instead of standing
  // there with nothing after it.
  EXPECT_TRUE(placeSignIn(coded("ACCOUNT_SUSPENDED", {{"reason", "   "}}), en).suspendedBody.isEmpty());
  EXPECT_TRUE(placeSignIn(coded("ACCOUNT_SUSPENDED"), en).generalLine.isEmpty());
}

TEST(RefusalPlacementTest, CreateAccountShowsLocalRulesOnlyAfterAPress) {
  const auto en = AppLocalizations::lookup("en");
  // Each value breaks its own rule: a blank e-mail, a name of two characters where three are
  // needed, and a password of seven where eight are needed. The last member says whether the
  // button has been pressed.
  const CreateAccountForm bad{QStringLiteral("  "), QStringLiteral("ab"), QStringLiteral("1234567"), false};
  const auto before = placeCreateAccount(std::nullopt, bad, en);
  EXPECT_TRUE(before.emailError.isEmpty() && before.usernameError.isEmpty() && before.passwordError.isEmpty());
  // A copy that differs only in the flag, so the errors that now appear can come from nothing
  // else.
  CreateAccountForm tried = bad;
  tried.tried = true;
  const auto after = placeCreateAccount(std::nullopt, tried, en);
  EXPECT_EQ(after.emailError, "Enter your email.");
  EXPECT_EQ(after.usernameError, "3–20 characters: a–z, 0–9 and _.");
  EXPECT_EQ(after.passwordError, "At least 8 characters.");
  // Only the invalid fields.
  const CreateAccountForm oneBad{QStringLiteral("a@b.c"), QStringLiteral("ada_1"), QStringLiteral("short"), true};
  const auto only = placeCreateAccount(std::nullopt, oneBad, en);
  EXPECT_TRUE(only.emailError.isEmpty() && only.usernameError.isEmpty());
  EXPECT_FALSE(only.passwordError.isEmpty());
  // One invalid field is enough to hold the form back.
  EXPECT_FALSE(createAccountSendable(oneBad));
  // The press flag is left out here: whether a form can be sent depends on its three values. The
  // password has exactly eight characters, the shortest allowed.
  EXPECT_TRUE(createAccountSendable({QStringLiteral("a@b.c"), QStringLiteral("ada_1"), QStringLiteral("12345678")}));
  // The two ends of the allowed length: 3 characters, and 6 + 10 + 4 = 20.
  for (const char* name : {"abc", "a_b_c_1234567890_xyz"}) EXPECT_TRUE(usernameValid(name)) << name;
  // One reason each: too short, a capital, a hyphen, 21 characters, and a letter outside a–z.
  for (const char* name : {"ab", "Abc", "abc-d", "a_b_c_1234567890_xyz1", "abç"})
    EXPECT_FALSE(usernameValid(name)) << name;
}

TEST(RefusalPlacementTest, CreateAccountFieldMessagesAndTheirPrecedence) {
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  // The name and the password break the local rules and the form counts as pressed, so local
  // errors are due unless something with a higher rank replaces them.
  const CreateAccountForm form{QStringLiteral("a@b.c"), QStringLiteral("x"), QStringLiteral("1"), true};
  const QJsonObject fields{
      {"fields", QJsonObject{{"email", "bad address"}, {"username", "server says no"}, {"password", "too common"}}}};
  // The service's messages replace the local rules; any other code still shows them.
  const auto validation = placeCreateAccount(coded("VALIDATION_FAILED", fields), form, en);
  EXPECT_EQ(validation.emailError, "bad address");
  EXPECT_EQ(validation.usernameError, "server says no");
  EXPECT_EQ(validation.passwordError, "too common");
  // The fields already explain a failed validation, so no general line is added.
  EXPECT_TRUE(validation.generalLine.isEmpty());
  // The messages in "fields" are used for another code too, but that code then also gets the
  // general line, as the next check shows.
  EXPECT_EQ(placeCreateAccount(coded("SERVER_ERROR", fields), form, en).usernameError, "server says no");
  EXPECT_FALSE(placeCreateAccount(coded("SERVER_ERROR", fields), form, en).generalLine.isEmpty());
  // The codes of the fields win over everything.
  const auto taken = placeCreateAccount(coded("USERNAME_TAKEN", fields), form, tr);
  // The details still hold "server says no" for this field, yet the code's own sentence is shown.
  // The name in it, @x, is the one in the form.
  EXPECT_EQ(taken.usernameError, "@x alınmış. Başka bir tane dene.");
  const auto registered = placeCreateAccount(coded("EMAIL_REGISTERED", fields), form, en);
  EXPECT_EQ(registered.emailError, "That address already has an account.");
  EXPECT_TRUE(registered.signInLink);

  EXPECT_TRUE(placeCreateAccount(coded("MAIL_SEND_FAILED"), form, en).mailFailedNotice);
  // Without a wait in the details the pending time is 0 rather than missing, so the hint can still
  // be written and reads 0:00.
  EXPECT_EQ(placeCreateAccount(coded("USERNAME_PENDING"), form, en).pendingSeconds, 0);
  EXPECT_EQ(usernamePendingHint(en, "ada", 0),
            "Someone started signing up with @ada and hasn't finished. It frees up in 0:00 if they don't.\n\n"
            "If that was you — a typo in your email, maybe — wait it out and try again.");
  // The wait may be a whole number, as here, or a fraction type such as the 90.0 used for sign-in.
  // 61 s gives 1:01, with the seconds padded to two digits.
  const auto blocked = placeCreateAccount(coded("SIGNUP_BLOCKED", {{"retry_after_seconds", 61}}), form, en).blocked;
  EXPECT_EQ(countdownLine(en, blocked->textId, blocked->seconds),
            "Too many wrong codes for this address. Try again in 1:01.");
  EXPECT_TRUE(placeCreateAccount(kNoCode, form, en).toast);
}

// "REGISTER_COOLDOWN" of 45 s reads 0:45, counts down and gives the button back after 45 s.
TEST(RefusalPlacementTest, RegisterCooldownCountsDownToTheButton) {
  const auto en = AppLocalizations::lookup("en");
  ravok::test::FakeClock clock;
  // The countdown takes its time from the fake clock, so it moves only when the test advances it
  // and the results don't depend on how fast the test runs.
  AuthCountdown countdown(clock);
  // An empty form will do, since the wait comes from the refusal's details alone.
  const auto blocked = placeCreateAccount(coded("REGISTER_COOLDOWN", {{"retry_after_seconds", 45}}), {}, en).blocked;
  ASSERT_TRUE(blocked);
  countdown.start(blocked->seconds);
  EXPECT_EQ(countdownLine(en, blocked->textId, countdown.remaining()),
            "You just asked for a code. You can try again in 0:45.");
  clock.advance(Millis(44'000));
  // 45 s less 44 s leaves 1, the last value at which the wait still holds.
  EXPECT_EQ(countdown.remaining(), 1);
  clock.advance(Millis(1000));
  EXPECT_EQ(countdown.remaining(), 0);  // below 1: the button shows again
}

TEST(RefusalPlacementTest, VerifyStatusLines) {
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  // The three cases cover the singular, the plural and a missing count, where the sentence about
  // the remaining tries is left out altogether.
  const struct {
    QJsonObject details;
    const char* en;
  } wrong[] = {
      {{{"attempts_remaining", 1}}, "That code isn't right. 1 try left before this sign-up is cancelled."},
      {{{"attempts_remaining", 3}}, "That code isn't right. 3 tries left before this sign-up is cancelled."},
      {{}, "That code isn't right."},
  };
  for (const auto& c : wrong) {
    const auto p = placeVerify(coded("VERIFY_CODE_WRONG", c.details), en);
    EXPECT_EQ(p.status, VerifyPlacement::Status::wrongCode);
    EXPECT_EQ(p.statusLine, c.en);
    // Each wrong code asks for the field to be emptied, whether or not the number of tries is
    // known.
    EXPECT_TRUE(p.clearCode);
  }
  EXPECT_EQ(placeVerify(coded("VERIFY_CODE_WRONG", {{"attempts_remaining", 1}}), tr).statusLine,
            "Bu kod doğru değil. Bu kayıt iptal edilmeden önce 1 deneme hakkın kaldı.");
  EXPECT_EQ(placeVerify(coded("VERIFY_CODE_EXPIRED"), en).status, VerifyPlacement::Status::expired);
  EXPECT_EQ(placeVerify(coded("SIGNUP_BLOCKED", {{"retry_after_seconds", 30}}), en).blockedSeconds, 30);
  // A refused resend puts the status at the expiry line, not at the wrong or expired code.
  EXPECT_EQ(placeVerify(coded("RESEND_REFUSED"), en).status, VerifyPlacement::Status::expiry);
  EXPECT_TRUE(placeVerify(kNoCode, en).toast);
  const auto destroyed = placeVerify(coded("VERIFY_CODE_DESTROYED"), en);
  EXPECT_TRUE(destroyed.destroyed);
  // Only the ending is compared: a way to start over must close the text, after a blank line.
  EXPECT_TRUE(destroyed.destroyedText.endsWith("\n\nYou can start over right now."));
  // A sign-up that can't be found fills the same text as a destroyed code, with a sentence of its
  // own.
  EXPECT_EQ(placeVerify(coded("SIGNUP_NOT_FOUND"), tr).destroyedText,
            "Bu kaydı artık bulamıyoruz. Hemen baştan başlayabilirsin.");
}

TEST(RefusalPlacementTest, ForgotAndResetPlaceEachCode) {
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  // The forgot form reports its waits the same way as the other forms, so countdownLine serves
  // here too.
  const auto cooldown = placeForgot(coded("FORGOT_COOLDOWN", {{"retry_after_seconds", 90}}), en).blocked;
  EXPECT_EQ(countdownLine(en, cooldown->textId, cooldown->seconds),
            "You just asked for a code. You can try again in 1:30.");
  EXPECT_EQ(countdownLine(tr, cooldown->textId, cooldown->seconds),
            "Az önce kod istedin. 1:30 sonra tekrar deneyebilirsin.");
  // A cooldown without a wait is still a cooldown, of 0 seconds.
  EXPECT_EQ(placeForgot(coded("FORGOT_COOLDOWN"), en).blocked->seconds, 0);
  // 3600 s is a full hour, and from there the time gains a third part: 1:00:00.
  const auto resetBlocked = placeForgot(coded("RESET_BLOCKED", {{"retry_after_seconds", 3600}}), tr).blocked;
  EXPECT_EQ(countdownLine(tr, resetBlocked->textId, resetBlocked->seconds),
            "Bu hesap için bugün çok fazla yanlış kod girildi. 1:00:00 sonra tekrar dene.");
  EXPECT_TRUE(placeForgot(coded("ACCOUNT_NOT_FOUND"), en).createLink);
  EXPECT_FALSE(placeForgot(coded("OTHER"), en).generalLine.isEmpty());
  EXPECT_TRUE(placeForgot(kNoCode, en).toast);

  // Only 1 takes the singular; 0 reads "0 tries". An unknown count must not be taken for 0, so it
  // has its own row.
  const struct {
    std::optional<qint64> left;
    const char* en;
  } tries[] = {{1, "That code isn't right. 1 try left before this code is cancelled."},
               {0, "That code isn't right. 0 tries left before this code is cancelled."},
               {3, "That code isn't right. 3 tries left before this code is cancelled."},
               {std::nullopt, "That code isn't right."}};
  for (const auto& c : tries) {
    QJsonObject details;
    // The key is added only when there is a count, so the last row tests absent details and not a
    // null value.
    if (c.left) details.insert("attempts_remaining", double(*c.left));
    EXPECT_EQ(placeReset(coded("RESET_CODE_WRONG", details), en).codeError, c.en);
  }
  EXPECT_EQ(placeReset(coded("RESET_CODE_WRONG", {{"attempts_remaining", 3}}), tr).codeError,
            "Bu kod doğru değil. Bu kod iptal edilmeden önce 3 deneme hakkın kaldı.");
  // An expired code asks for the way to a new one, while a destroyed code, checked below, has a
  // state of its own.
  EXPECT_TRUE(placeReset(coded("RESET_CODE_EXPIRED"), en).requestNewCode);
  EXPECT_EQ(placeReset(coded("RESET_NOT_FOUND"), en).codeError, "No live code for this address. Request a new one.");
  EXPECT_TRUE(placeReset(coded("RESET_CODE_DESTROYED"), en).destroyed);
  const auto validation =
      placeReset(coded("VALIDATION_FAILED", {{"fields", QJsonObject{{"password", "too weak"}}}}), en);
  EXPECT_EQ(validation.passwordError, "too weak");
  // The password's message is enough: neither the general line nor the code field may claim the
  // same refusal.
  EXPECT_TRUE(validation.generalLine.isEmpty() && validation.codeError.isEmpty());
  // A field's message shows whatever the code.
  EXPECT_EQ(
      placeReset(coded("RESET_CODE_WRONG", {{"fields", QJsonObject{{"password", "too weak"}}}}), en).passwordError,
      "too weak");
  EXPECT_TRUE(placeReset(kNoCode, en).toast);
}

TEST(RefusalPlacementTest, ChangePasswordPlacesEachCode) {
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  EXPECT_EQ(placeChangePassword(coded("PASSWORD_INCORRECT"), tr).currentError, "Bu, mevcut parolan değil.");
  // The key is "new_password" here, where the reset and sign-up forms read "password".
  const auto validation =
      placeChangePassword(coded("VALIDATION_FAILED", {{"fields", QJsonObject{{"new_password", "too weak"}}}}), en);
  EXPECT_EQ(validation.newError, "too weak");
  EXPECT_TRUE(validation.line.isEmpty());
  // The blocked line does not count down: seconds, minutes and the unknown wait read differently.
  const QString seconds = placeChangePassword(coded("PASSWORD_BLOCKED", {{"retry_after_seconds", 30}}), en).line;
  // 600 s is ten minutes, so the line must contain 10. Only the number is compared, which leaves
  // the wording free.
  const QString minutes = placeChangePassword(coded("PASSWORD_BLOCKED", {{"retry_after_seconds", 600}}), en).line;
  const QString unknown = placeChangePassword(coded("PASSWORD_BLOCKED"), en).line;
  EXPECT_TRUE(seconds.contains("30")) << seconds.toStdString();
  EXPECT_TRUE(minutes.contains("10")) << minutes.toStdString();
  // A missing wait must not borrow the sentence of a known one, so the three lines have to differ.
  EXPECT_NE(unknown, seconds);
  EXPECT_NE(unknown, minutes);
  // This form has a single line for everything outside its fields, used both for the block and for
  // unknown codes.
  EXPECT_EQ(placeChangePassword(coded("OTHER"), en).line, "Something went wrong. Try again.");
  EXPECT_TRUE(placeChangePassword(kNoCode, en).toast);
}

}  // namespace
}  // namespace ravok::account
