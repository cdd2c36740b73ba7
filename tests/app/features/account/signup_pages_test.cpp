// The create-account and e-mail code pages offscreen: local rules only after a press, the
// username's formatting, the code field's digits, the single auto-submit and the resend countdown.

#include <gtest/gtest.h>

#include "features/account/signup_view_models.h"

#include "account_view_fixture.h"

namespace ravok::account {
namespace {

using namespace account::test;
using ravok::test::FakeOverlayPresenter;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

const QUrl kCreatePage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/CreateAccountPage.qml"));
const QUrl kCodePage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/CheckEmailPage.qml"));

// Both pages share one set of fakes, so the calls and the moves of either land in the same lists.
// The harness is declared last so that it goes first, before the models its page points to.
struct SignupPagesTest : ::testing::Test {
  ViewStage stage;
  FakeAccountService service;
  FakeSessionEntry session;
  FakeOverlayPresenter overlays;
  Moves moves;
  AccountViewEnv env{stage.clock, stage.translations, overlays, moves.navigation(), {}};
  CreateAccountViewModel create{env, service, {}};
  VerifyViewModel verify{env, service, session.entry(),
                         navigation::RegisterSuccess{"ada@example.com", "ada", "secret pw", 900, 60}};
  QmlHarness harness;

  void showCreate(QSize size = QSize(1100, 720)) {
    ASSERT_NE(harness.load(kCreatePage, {{QStringLiteral("viewModel"), QVariant::fromValue(&create)}}, size), nullptr);
  }
  void showCode() {
    ASSERT_NE(harness.load(kCodePage, {{QStringLiteral("viewModel"), QVariant::fromValue(&verify)}}, QSize(720, 720)),
              nullptr);
  }
  // Sends real key events to the input inside the named field, so the page's own filters see each
  // character. Text is added to what the field already holds. The characters go through Latin-1,
  // so others can't be typed this way.
  void type(const char* objectName, const QString& text) {
    auto* field = harness.find(QString::fromLatin1(objectName))->property("field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    for (const QChar c : text) QTest::keyClick(harness.window(), c.toLatin1());
  }
};

TEST_F(SignupPagesTest, LocalErrorsShowOnlyAfterTheFirstPress) {
  showCreate();
  // Two fields are filled wrongly and the e-mail is left untouched, so both kinds of error are
  // held back until the press.
  type("create-account-username", "ab");
  type("create-account-password", "short");
  EXPECT_EQ(fieldError(harness, "create-account-email"), "");
  EXPECT_EQ(fieldError(harness, "create-account-username"), "");
  EXPECT_EQ(fieldError(harness, "create-account-password"), "");
  click(harness, "create-account-submit");
  // A form that breaks a local rule never reaches the service.
  EXPECT_TRUE(service.calls.isEmpty());
  EXPECT_EQ(fieldError(harness, "create-account-email"), "Enter your email.");
  EXPECT_EQ(fieldError(harness, "create-account-username"), "3–20 characters: a–z, 0–9 and _.");
  EXPECT_EQ(fieldError(harness, "create-account-password"), "At least 8 characters.");
  stage.language("tr", harness.engine());
  EXPECT_EQ(fieldError(harness, "create-account-username"), "3–20 karakter: a–z, 0–9 ve _.");
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(SignupPagesTest, TheUsernameIsTypedInLowerCaseWithoutSpacesAndTheSignUpGoesOn) {
  showCreate();
  // The sign-up below is sent with the outer spaces removed but the capitals kept; only the
  // username is put in lower case.
  type("create-account-email", " Ada@Example.com ");
  type("create-account-username", "Ab c_1");
  // "Ab c_1" loses its space and its capital as it is typed, so the user sees the name that will
  // be sent.
  EXPECT_EQ(textOf(harness, "create-account-username"), "abc_1");
  // The same formatting applies to a name set through the model, so it does not depend on the
  // keyboard.
  create.setUsername("  NAME ");
  EXPECT_EQ(create.username(), "name");
  type("create-account-password", "secret pw");
  click(harness, "create-account-submit");
  // The move to the code page is checked only after the pending events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(service.calls, QStringList{"register Ada@Example.com secret pw name"});
  EXPECT_EQ(moves.lines, QStringList{"push /auth/verify ravok::navigation::RegisterSuccess"});
}

TEST_F(SignupPagesTest, TheCodeFieldKeepsSixDigitsAndSubmitsOnce) {
  showCode();
  // Keeps the first verify call open, so that a second one could slip in if nothing held it back.
  service.arm();
  // The two letters are dropped and five digits remain, one short of a submit.
  type("verify-code", "12a34b5");
  EXPECT_EQ(textOf(harness, "verify-code"), "12345");
  EXPECT_TRUE(service.calls.isEmpty());
  // The 6 completes the code and sends it; the 7 is one too many and is not kept.
  type("verify-code", "67");
  EXPECT_EQ(textOf(harness, "verify-code"), "123456");
  EXPECT_EQ(service.calls, QStringList{"verify 123456 ada@example.com"});
  verify.verify();  // the button or Enter right after the sixth digit
  EXPECT_EQ(service.calls.size(), 1);
  service.release();
  // The session is admitted only once the service has answered.
  EXPECT_EQ(session.admitted, QStringList{"u1"});
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(SignupPagesTest, AWrongCodeEmptiesTheFieldAndResendsRestartTheCountdowns) {
  showCode();
  // The 900 s and 60 s given to the model read as 15:00 and 1:00.
  EXPECT_EQ(textOf(harness, "verify-status"), "The code expires in 15:00.");
  EXPECT_EQ(textOf(harness, "verify-resend"), "Resend code in 1:00");
  EXPECT_FALSE(harness.find<QQuickItem>("verify-resend")->isEnabled());

  service.failNext = refusal("VERIFY_CODE_WRONG", {{"attempts_remaining", 1}});
  // A code set through the model submits at six digits just as a typed one does, so no click is
  // needed.
  verify.setCode("000000");
  EXPECT_EQ(textOf(harness, "verify-code"), "");
  EXPECT_EQ(textOf(harness, "verify-status"), "That code isn't right. 1 try left before this sign-up is cancelled.");

  // Ends the resend wait of 60 s exactly. The code itself would still have 900 - 60 = 840 s, or
  // 14:00.
  stage.clock.advance(Millis(60'000));
  EXPECT_EQ(textOf(harness, "verify-resend"), "Resend code");
  click(harness, "verify-resend");
  EXPECT_EQ(overlays.calls.last(), "toast New code sent to ada@example.com.");
  // Back at 15:00 instead of 14:00: a resend restarts the expiry as well as its own wait, and
  // clears the wrong-code line.
  EXPECT_EQ(textOf(harness, "verify-status"), "The code expires in 15:00.");
  EXPECT_EQ(textOf(harness, "verify-resend"), "Resend code in 1:00");

  service.failNext = refusal("VERIFY_CODE_DESTROYED");
  verify.setCode("999999");
  EXPECT_TRUE(shown(harness, "verify-cancelled"));
  // The code entry gives way to the cancelled notice, so no further code can be typed for this
  // sign-up.
  EXPECT_FALSE(shown(harness, "verify-entry"));
  click(harness, "verify-cancelled-start-over");
  QCoreApplication::processEvents();
  // Starting over replaces the code page instead of pushing on top of it, and hands the register
  // page a prefill.
  EXPECT_EQ(moves.lines.last(), "replace /auth/register ravok::navigation::CreateAccountPrefill");
}

// build/<preset>/view-shots/account-create-*.png and account-code-*.png: the terms line and the
// password's mask in the design faces.
TEST_F(SignupPagesTest, Shots) {
  showCreate();
  // Pressed with an empty form, so the first picture shows the local errors.
  create.submit();
  stage.shoot(harness, QStringLiteral("account-create-tried"));
  type("create-account-email", "ada@example.com");
  type("create-account-username", "ada");
  type("create-account-password", "secret password");
  stage.shoot(harness, QStringLiteral("account-create-filled"));
  // Loads the second page into the same harness, so the create page's pictures must be taken
  // before this.
  showCode();
  service.failNext = refusal("VERIFY_CODE_WRONG", {{"attempts_remaining", 3}});
  verify.setCode("000000");
  stage.shoot(harness, QStringLiteral("account-code"));
}

}  // namespace
}  // namespace ravok::account
