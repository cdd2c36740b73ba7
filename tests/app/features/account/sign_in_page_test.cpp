// The sign-in page offscreen: where each refusal shows, by objectName, in both languages; the
// blocked countdown in place of the button; the arrival notices; the hand-off to the device picker.

#include <gtest/gtest.h>

#include "features/account/sign_in_view_model.h"

#include "account_view_fixture.h"

namespace ravok::account {
namespace {

using namespace account::test;
using ravok::test::FakeOverlayPresenter;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

const QUrl kSignInPage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/SignInPage.qml"));

// The fakes stand before the model because it is built from them. The harness comes last and so is
// destroyed first, which takes the page down while the model it points to still lives.
struct SignInPageTest : ::testing::Test {
  ViewStage stage;
  FakeAccountService service;
  FakeSessionEntry session;
  FakeOverlayPresenter overlays;
  Moves moves;
  QList<navigation::DevicePickerArgs> pickers;
  // The hand-off to the picker is only recorded, so a test can read the arguments without opening
  // another page.
  SignInViewModel model{AccountViewEnv{stage.clock, stage.translations, overlays, moves.navigation(), {}}, service,
                        session.entry(), QString(), [this](navigation::DevicePickerArgs args) { pickers << args; }};
  QmlHarness harness;

  // Resets the arrival and then loads the page. It may be called again to load the page at another
  // size with the same model. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void show(QSize size = QSize(1100, 720)) {
    model.arrive(std::nullopt, std::nullopt);
    ASSERT_NE(harness.load(kSignInPage, {{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}, size), nullptr);
  }
  // Sends a full form that the service turns down. The error must be set before submit, which
  // makes the call. The spaces around the address are deliberate: the tests below expect it
  // trimmed.
  void refuse(std::exception_ptr error) {
    model.setEmail(" ada@example.com ");
    model.setPassword("hunter22");
    service.failNext = std::move(error);
    model.submit();
  }
};

// The refusals follow one another on one page, so each step also checks that the place of the one
// before is empty again.
TEST_F(SignInPageTest, EachRefusalShowsInItsPlaceInBothLanguages) {
  show();
  refuse(refusal("ACCOUNT_NOT_FOUND"));
  EXPECT_EQ(fieldError(harness, "sign-in-email"), "We couldn't find an account with this email address.");
  EXPECT_TRUE(shown(harness, "sign-in-create-one"));
  EXPECT_EQ(fieldError(harness, "sign-in-password"), "");
  // No new request is made here: the error already on view has to change its language by itself.
  stage.language("tr", harness.engine());
  EXPECT_EQ(fieldError(harness, "sign-in-email"), "Bu e-posta adresiyle kayıtlı bir hesap bulunamadı.");
  stage.language("en", harness.engine());

  refuse(refusal("INVALID_PASSWORD"));
  EXPECT_EQ(fieldError(harness, "sign-in-email"), "");
  EXPECT_FALSE(shown(harness, "sign-in-create-one"));
  EXPECT_EQ(fieldError(harness, "sign-in-password"), "The password you entered is incorrect.");

  // A code the form doesn't know must still show something, in the general line.
  refuse(refusal("TEAPOT"));
  EXPECT_TRUE(shown(harness, "sign-in-general"));
  EXPECT_EQ(textOf(harness, "sign-in-general"), "Something went wrong. Try again.");
  EXPECT_EQ(fieldError(harness, "sign-in-password"), "");

  refuse(refusal("ACCOUNT_SUSPENDED", {{"reason", "spam"}}));
  EXPECT_TRUE(shown(harness, "sign-in-suspended"));
  EXPECT_EQ(textOf(harness, "sign-in-suspended", "body"), "Reason: spam");
  EXPECT_FALSE(shown(harness, "sign-in-general"));

  refuse(unreachable());
  // The fake presenter keeps each call as one line of text; the closing "failure" is part of what
  // was asked of it, not of the sentence.
  EXPECT_EQ(overlays.calls.last(), "toast Couldn't connect to Ravok. Please try again. failure");
  EXPECT_FALSE(shown(harness, "sign-in-general"));
  EXPECT_FALSE(shown(harness, "sign-in-suspended"));
  // Asked last, so that it covers all the states above. The warnings are printed if there are any.
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(SignInPageTest, TheBlockedCountdownReplacesTheButtonUntilItEnds) {
  show();
  // A wait of 2 s lets the test see one step in between (0:02, 0:01) and then the end.
  refuse(refusal("LOGIN_BLOCKED", {{"retry_after_seconds", 2}}));
  EXPECT_FALSE(shown(harness, "sign-in-submit"));
  EXPECT_EQ(textOf(harness, "sign-in-blocked"),
            "Too many sign-in attempts from this network. Please try again in 0:02.");
  stage.clock.advance(Millis(1000));
  EXPECT_EQ(textOf(harness, "sign-in-blocked"),
            "Too many sign-in attempts from this network. Please try again in 0:01.");
  stage.clock.advance(Millis(1000));
  // At 0 the two change places: the button is back and the line is gone, with no input from the
  // user.
  EXPECT_TRUE(shown(harness, "sign-in-submit"));
  EXPECT_FALSE(shown(harness, "sign-in-blocked"));

  // A wait given as text counts as none: the button stays.
  refuse(refusal("LOGIN_BLOCKED", {{"retry_after_seconds", "90"}}));
  EXPECT_TRUE(shown(harness, "sign-in-submit"));
}

TEST_F(SignInPageTest, ArrivalNoticesAndTheOwnerEmail) {
  // Called directly instead of through show(), which would arrive without a reason or an e-mail.
  model.arrive(QStringLiteral("SESSION_EXPIRED"), QStringLiteral("owner@example.com"));
  ASSERT_NE(harness.load(kSignInPage, {{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}), nullptr);
  EXPECT_EQ(textOf(harness, "sign-in-arrival", "title"), "Your session has expired.");
  EXPECT_EQ(textOf(harness, "sign-in-email"), "owner@example.com");
  // The page is already loaded, so this also checks that a later arrival changes the notice on
  // view.
  model.arrive(QStringLiteral("DEVICE_REVOKED"), std::nullopt);
  EXPECT_EQ(textOf(harness, "sign-in-arrival", "title"), "This device was signed out from one of your other devices.");
  EXPECT_TRUE(harness.find("sign-in-arrival")->property("warning").toBool());
  // An unknown reason takes the earlier notice away rather than leaving it or showing a general
  // one.
  model.arrive(QStringLiteral("SOMETHING_ELSE"), std::nullopt);
  EXPECT_FALSE(shown(harness, "sign-in-arrival"));
}

TEST_F(SignInPageTest, TheRouteEmailWinsAndAFilledFieldKeepsItsText) {
  // The address from the route is given at construction, so this test needs a model of its own and
  // no page.
  SignInViewModel routed(AccountViewEnv{stage.clock, stage.translations, overlays, moves.navigation(), {}}, service,
                         session.entry(), QStringLiteral("route@example.com"), {});
  // The owner's address only fills an empty field. Here the route has already filled it, and
  // further down the typed text has.
  routed.arrive(QStringLiteral("SESSION_EXPIRED"), QStringLiteral("owner@example.com"));
  EXPECT_EQ(routed.email(), "route@example.com");
  routed.setEmail("typed@example.com");
  routed.arrive(QStringLiteral("SESSION_EXPIRED"), QStringLiteral("owner@example.com"));
  EXPECT_EQ(routed.email(), "typed@example.com");
}

TEST_F(SignInPageTest, TwoQuickPressesSendOneLoginAndTheFormFreezes) {
  show();
  model.setEmail(" ada@example.com ");
  model.setPassword("hunter22");
  // Holds the service's answer back until release(), so the second click falls while the first
  // login is still under way.
  service.arm();
  click(harness, "sign-in-submit");
  click(harness, "sign-in-submit");
  // Counted before the release: a second call would already be in the list.
  EXPECT_EQ(service.calls.size(), 1);
  EXPECT_FALSE(harness.find<QQuickItem>("sign-in-email")->isEnabled());
  EXPECT_FALSE(harness.find<QQuickItem>("sign-in-submit")->isEnabled());
  service.release();
  // The address was sent without the spaces it was typed with.
  EXPECT_EQ(service.calls.first(), "login ada@example.com hunter22 -1");
  session.answer->complete(false);  // the session did not start: the button comes back
  EXPECT_TRUE(harness.find<QQuickItem>("sign-in-submit")->isEnabled());
}

TEST_F(SignInPageTest, TheDeviceLimitOpensThePickerWithTheRefusalsDevices) {
  show();
  // The middle entry is no object and is skipped without spoiling the rest, so three entries give
  // two devices.
  const QJsonArray devices{QJsonObject{{"id", 3}, {"platform", "linux"}, {"created_at", "2026-01-02T10:00:00Z"}},
                           "not an object",
                           QJsonObject{{"id", 4}, {"platform", "ios"}, {"created_at", "2026-02-02T10:00:00Z"}}};
  refuse(refusal("DEVICE_LIMIT_REACHED", {{"active_devices", devices}}));
  // The pending events have to run before the hand-off is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(pickers.size(), 1);
  EXPECT_EQ(pickers[0].email, "ada@example.com");
  EXPECT_EQ(pickers[0].password, "hunter22");
  EXPECT_EQ(pickers[0].devices.size(), 2);
  EXPECT_EQ(pickers[0].limit, 2);  // the number of devices when "limit" is absent
  // A limit in the details is used as it is, even when no devices are listed; the list is then
  // empty, not the one from the refusal before.
  refuse(refusal("DEVICE_LIMIT_REACHED", {{"limit", 5}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(pickers[1].limit, 5);
  EXPECT_TRUE(pickers[1].devices.isEmpty());
}

TEST_F(SignInPageTest, LinksGoWhereTheyShould) {
  show();
  model.setEmail(" ada@example.com ");
  click(harness, "sign-in-forgot");
  click(harness, "sign-in-create-account");
  QCoreApplication::processEvents();
  // The forgot page gets the trimmed address along, while the register page is opened without it.
  EXPECT_EQ(moves.lines, (QStringList{"push /auth/forgot ada@example.com", "push /auth/register"}));
  EXPECT_FALSE(shown(harness, "auth-stage-back"));
}

// build/<preset>/view-shots/account-sign-in-*.png.
TEST_F(SignInPageTest, Shots) {
  // Apart from the loading checks in show(), this test compares nothing: the pictures are for
  // looking at.
  show();
  stage.shoot(harness, QStringLiteral("account-sign-in-wide"));
  refuse(refusal("INVALID_PASSWORD"));
  show(QSize(420, 760));
  stage.shoot(harness, QStringLiteral("account-sign-in-compact"));
  // 95 s reads 1:35, and as the test doesn't advance the clock, the picture shows the same time on
  // every run.
  refuse(refusal("LOGIN_BLOCKED", {{"retry_after_seconds", 95}}));
  model.arrive(QStringLiteral("DEVICE_REVOKED"), std::nullopt);
  show();
  stage.shoot(harness, QStringLiteral("account-sign-in-blocked"));
}

}  // namespace
}  // namespace ravok::account
