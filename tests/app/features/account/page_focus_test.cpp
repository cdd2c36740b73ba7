// The account pages as the router shows them (a routed page on view): each takes typing in its first
// text field at once, with the keyboard's own events and no click first.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "features/account/password_view_models.h"
#include "features/account/sign_in_view_model.h"
#include "features/account/signup_view_models.h"

#include "account_view_fixture.h"
#include "support/task_helpers.h"

namespace ravok::account {
namespace {

using namespace account::test;
using ravok::test::FakeOverlayPresenter;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// Members are built in the order they stand here, and env takes the stage, the overlays and the
// moves, so it must stay below them.
struct PageFocusTest : ::testing::Test {
  ViewStage stage;
  FakeAccountService service;
  FakeSessionEntry session;
  FakeOverlayPresenter overlays;
  Moves moves;
  AccountViewEnv env{stage.clock, stage.translations, overlays, moves.navigation(), {}};
};

// One case per page. Each gets its own model and its own window, so neither focus nor text can
// carry over from the page before.
TEST_F(PageFocusTest, EachAccountPageTakesTypingInItsFirstField) {
  using Make = std::function<std::unique_ptr<QObject>(PageFocusTest&)>;
  struct Case {
    const char* page;
    const char* firstField;
    // A function rather than a ready model: the model is built only when its case runs, from the
    // fixture's own fakes.
    Make make;
  };
  const Case cases[] = {
      {"SignInPage", "sign-in-email",
       [](PageFocusTest& f) {
         auto model = std::make_unique<SignInViewModel>(f.env, f.service, f.session.entry(), QString(),
                                                        [](navigation::DevicePickerArgs) {});
         // With no reason and no e-mail to fill in, the field starts empty, which the exact
         // comparison with "123" at the end needs.
         model->arrive(std::nullopt, std::nullopt);
         return model;
       }},
      {"CreateAccountPage", "create-account-email",
       [](PageFocusTest& f) {
         return std::make_unique<CreateAccountViewModel>(f.env, f.service, navigation::CreateAccountPrefill{});
       }},
      {"CheckEmailPage", "verify-code",
       [](PageFocusTest& f) {
         // The two numbers are seconds: the code expires after 900 and a resend is possible after
         // 60.
         return std::make_unique<VerifyViewModel>(
             f.env, f.service, f.session.entry(),
             navigation::RegisterSuccess{"ada@example.com", "ada", "secret pw", 900, 60});
       }},
      {"ForgotPasswordPage", "forgot-email",
       [](PageFocusTest& f) { return std::make_unique<ForgotPasswordViewModel>(f.env, f.service, QString()); }},
      {"ResetPasswordPage", "reset-code",
       [](PageFocusTest& f) {
         return std::make_unique<ResetPasswordViewModel>(f.env, f.service,
                                                         navigation::ResetArgs{"ada@example.com", 900, 60});
       }},
      {"ChangePasswordPage", "change-password-current",
       [](PageFocusTest& f) {
         return std::make_unique<ChangePasswordViewModel>(
             f.env, f.service, [] {}, [] {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Declared before the harness, so it is destroyed after it. The page gets only a raw pointer
    // to the model, and the model must outlive the page.
    std::unique_ptr<QObject> model = c.make(*this);
    QmlHarness harness;
    const QUrl view(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/%1.qml").arg(QLatin1String(c.page)));
    // A failed ASSERT ends the whole test, so the pages after the failing one are not tried; the
    // trace above names the page.
    ASSERT_NE(harness.loadInline("import Ravok.Design\nRoutedPage {}\n",
                                 {{QStringLiteral("view"), view},
                                  {QStringLiteral("viewModel"), QVariant::fromValue(model.get())},
                                  {QStringLiteral("shown"), true},
                                  {QStringLiteral("location"), QStringLiteral("/auth")}},
                                 QSize(1100, 720)),
              nullptr);
    // The window must be active before focus is checked, since an item has active focus only in an
    // active window.
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    // The page gives its first field the keyboard a turn or more after it shows.
    ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::focusWithin(harness, c.firstField); }));
    // Digits, because the code field drops letters, and only three of them, because the sixth
    // digit would submit the code by itself. The e-mail and password fields take digits as well.
    ravok::test::typeKeys(harness.window(), u"123");
    EXPECT_EQ(textOf(harness, c.firstField), "123");
  }
}

}  // namespace
}  // namespace ravok::account
