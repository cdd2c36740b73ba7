/*
 * Runs the login, register, verify and password holders against a fake service that records each
 * request as a text line. A test that cares about overlap calls arm(), submits twice, looks at the
 * state while the call hangs, then calls release() and reads the outcome. Without arm() the fake
 * answers inside the submit call, so the result can be checked on the very next line. The login
 * tests have a second stop, the session entry, whose answer the test gives by hand.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "features/account/account_cubits.h"

#include "account_fakes.h"

namespace ravok::account {
namespace {

using account::test::FakeAccountService;
using account::test::FakeSessionEntry;
using account::test::refusal;
using account::test::unreachable;

TEST(LoginCubitTest, TwoQuickSubmitsSendOneLogin) {
  FakeAccountService service;
  FakeSessionEntry session;
  LoginCubit cubit(service, session.entry());
  service.arm();
  auto first = cubit.submit(" ada@example.com ", " pass word ");
  auto second = cubit.submit("ada@example.com", "other");
  EXPECT_TRUE(cubit.state().inflight);
  service.release();
  // The e-mail loses its outer spaces but the password keeps them, so " pass word " shows up with
  // two spaces on either side. The -1 is what the fake writes when no device to revoke was passed.
  EXPECT_EQ(service.calls, QStringList{"login ada@example.com  pass word  -1"});
  EXPECT_EQ(session.admitted, QStringList{"u1"});
  EXPECT_TRUE(cubit.state().admit);
  EXPECT_TRUE(cubit.state().inflight);  // until the session answers
  session.answer->complete(true);
  // A true answer leaves inflight set, while a false one clears it, as the next test shows.
  EXPECT_TRUE(cubit.state().inflight);
}

TEST(LoginCubitTest, AFailedSessionStartFreesTheButtonAndTheNextTryClearsTheAdmit) {
  FakeAccountService service;
  FakeSessionEntry session;
  LoginCubit cubit(service, session.entry());
  // The third argument is the device to revoke, recorded in place of the -1.
  auto first = cubit.submit("a@b.c", "pw", 4);
  EXPECT_EQ(service.calls.last(), "login a@b.c pw 4");
  session.answer->complete(false);
  EXPECT_FALSE(cubit.state().inflight);
  EXPECT_TRUE(cubit.state().admit);

  service.failNext = refusal("INVALID_PASSWORD");
  auto second = cubit.submit("a@b.c", "pw");
  // This try failed too, so the admit of the first login was cleared by submitting again and not
  // by a new success.
  EXPECT_FALSE(cubit.state().admit);
  EXPECT_FALSE(cubit.state().inflight);
  EXPECT_EQ(cubit.state().failure->code, QStringLiteral("INVALID_PASSWORD"));

  service.failNext = unreachable();
  auto third = cubit.submit("a@b.c", "pw");
  // The failure is present, as the dereference needs, and only its code is absent.
  EXPECT_FALSE(cubit.state().failure->code);
}

TEST(LoginCubitTest, NothingAfterCloseOrDestruction) {
  FakeAccountService service;
  FakeSessionEntry session;
  LoginCubit cubit(service, session.entry());
  service.arm();
  auto running = cubit.submit("a@b.c", "pw");
  // The spy is made after submit() so that the change to inflight isn't counted, and anything it
  // sees comes after the close.
  QSignalSpy changes(&cubit, &StateHolderBase::stateChanged);
  cubit.close();
  service.release();
  EXPECT_EQ(changes.count(), 0);
  // The late login result must not start a session either, so the entry is never reached.
  EXPECT_TRUE(session.admitted.isEmpty());

  auto gone = std::make_unique<LoginCubit>(service, session.entry());
  // release() emptied the hold, so this login is answered at once and the holder is now waiting
  // for the session. That also fills session.answer, which the complete() below dereferences.
  auto waiting = gone->submit("a@b.c", "pw");
  gone.reset();
  session.answer->complete(false);  // must not touch the destroyed holder
  SUCCEED();
}

TEST(RegisterCubitTest, SendsTrimmedValuesOnceAndKeepsTheSignUp) {
  FakeAccountService service;
  RegisterCubit cubit(service);
  service.arm();
  auto first = cubit.submit(" Ada@Example.com ", "secret pw", "  Ada_1 ");
  auto second = cubit.submit("x@y.z", "secret pw", "x");
  service.release();
  // The e-mail is only trimmed and keeps its capitals, while the username is trimmed and
  // lower-cased: "  Ada_1 " becomes "ada_1". The password goes out as typed.
  EXPECT_EQ(service.calls, QStringList{"register Ada@Example.com secret pw ada_1"});
  // 900 and 60 are the durations the fake returns by default.
  const RegisterSuccessValue want{"Ada@Example.com", "ada_1", "secret pw", 900, 60};
  EXPECT_EQ(cubit.state().success, want);
  EXPECT_FALSE(cubit.state().inflight);

  service.failNext = refusal("USERNAME_TAKEN");
  auto third = cubit.submit("a@b.c", "secret pw", "ada");
  // The success of the first sign-up must not survive a later try that is refused.
  EXPECT_FALSE(cubit.state().success);
  EXPECT_TRUE(cubit.state().failure->hasCode("USERNAME_TAKEN"));
}

TEST(VerifyCubitTest, CheckAndResendRunIndependentlyButNeitherTwice) {
  FakeAccountService service;
  VerifyCubit cubit(service, {"a@b.c", "ada", "pw", 900, 60});
  EXPECT_EQ(cubit.state().expiresInSeconds, 900);
  service.arm();
  auto check = cubit.submit("123456");
  auto checkAgain = cubit.submit("123456");
  auto resend = cubit.resend();  // waits on the same hold, beside the check
  auto resendAgain = cubit.resend();
  EXPECT_TRUE(cubit.state().inflight && cubit.state().resendInflight);
  // The fake reads this value after its wait, so changing it while both calls are held still
  // decides what the resend returns.
  service.registered = {600, 30};
  service.release();
  // Four calls leave two records. The resend is a second registration with the e-mail, password
  // and username the holder was built with.
  EXPECT_EQ(service.calls, (QStringList{"verify 123456 a@b.c", "register a@b.c pw ada"}));
  EXPECT_TRUE(cubit.state().admit);
  EXPECT_EQ(cubit.state().resendGeneration, 1);
  EXPECT_EQ(cubit.state().expiresInSeconds, 600);
  EXPECT_EQ(cubit.state().resendAfterSeconds, 30);

  // A resend with the same durations still raises the generation (the countdowns restart).
  auto again = cubit.resend();
  EXPECT_EQ(cubit.state().resendGeneration, 2);
}

TEST(VerifyCubitTest, ADestroyedSignUpRefusesEveryFurtherCall) {
  // Each code gets a fresh service and holder, because the first refusal ends the sign-up for
  // good.
  for (const char* code : {"VERIFY_CODE_DESTROYED", "SIGNUP_NOT_FOUND"}) {
    FakeAccountService service;
    VerifyCubit cubit(service, {"a@b.c", "ada", "pw", 900, 60});
    service.failNext = refusal(code);
    auto check = cubit.submit("000000");
    EXPECT_TRUE(cubit.state().destroyed) << code;
    auto later = cubit.submit("111111");
    auto resend = cubit.resend();
    // The one recorded call is the refused check, so neither the later check nor the resend
    // reached the service.
    EXPECT_EQ(service.calls.size(), 1) << code;
  }
  FakeAccountService service;
  VerifyCubit cubit(service, {"a@b.c", "ada", "pw", 900, 60});
  // A wrong code is the contrast: it is reported but leaves the sign-up usable.
  service.failNext = refusal("VERIFY_CODE_WRONG");
  auto check = cubit.submit("000000");
  EXPECT_FALSE(cubit.state().destroyed);
  auto resend = cubit.resend();
  EXPECT_FALSE(cubit.state().failure);  // a successful resend clears the wrong-code line
}

TEST(PasswordCubitsTest, ForgotResetAndChangeSendOnceAndReportTheirOutcome) {
  FakeAccountService service;
  ForgotCubit forgot(service);
  service.arm();
  auto f1 = forgot.submit("  a@b.c ");
  auto f2 = forgot.submit("a@b.c");
  service.release();
  EXPECT_EQ(forgot.state().email, "a@b.c");
  EXPECT_EQ(forgot.state().success->expiresInSeconds, 900);

  ResetCubit reset(service, "a@b.c");
  // release() empties the hold, so each holder's turn needs its own arm().
  service.arm();
  auto r1 = reset.submit(" 123456", " new password ");
  auto r2 = reset.submit("123456", "x");
  service.release();
  EXPECT_TRUE(reset.state().done);

  ChangePasswordCubit change(service);
  service.arm();
  auto c1 = change.submit("old", "new password");
  auto c2 = change.submit("old", "new password");
  service.release();
  EXPECT_TRUE(change.state().done);
  // Only the forgot request trims its input here. The reset code and the new password keep their
  // spaces, which gives the double space after "reset" and after the e-mail.
  EXPECT_EQ(service.calls,
            (QStringList{"forgot a@b.c", "reset  123456 a@b.c  new password ", "change old new password"}));

  service.failNext = refusal("PASSWORD_INCORRECT");
  auto c3 = change.submit("bad", "new password");
  // done was true after the first change and has to fall back when a later one is refused.
  EXPECT_FALSE(change.state().done);
  EXPECT_TRUE(change.state().failure->hasCode("PASSWORD_INCORRECT"));
}

TEST(PasswordCubitsTest, ADestroyedResetCodeSendsNothingMore) {
  FakeAccountService service;
  ResetCubit reset(service, "a@b.c");
  service.failNext = refusal("RESET_CODE_DESTROYED");
  auto first = reset.submit("000000", "password1");
  EXPECT_TRUE(reset.state().destroyed);
  auto second = reset.submit("111111", "password1");
  // The second submit is dropped inside the holder, even with a different code.
  EXPECT_EQ(service.calls.size(), 1);
}

TEST(PasswordCubitsTest, ClosedHoldersDropLateAnswers) {
  FakeAccountService service;
  ForgotCubit forgot(service);
  ChangePasswordCubit change(service);
  // One arm() holds both calls, since each waits on a copy of the same completer and a single
  // release() lets both go.
  service.arm();
  auto f = forgot.submit("a@b.c");
  auto c = change.submit("old", "new password");
  QSignalSpy forgotChanges(&forgot, &StateHolderBase::stateChanged);
  QSignalSpy changeChanges(&change, &StateHolderBase::stateChanged);
  forgot.close();
  change.close();
  service.release();
  EXPECT_EQ(forgotChanges.count() + changeChanges.count(), 0);
}

}  // namespace
}  // namespace ravok::account
