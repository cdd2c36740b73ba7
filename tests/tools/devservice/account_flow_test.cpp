// The account screens' view models end to end against the loopback service, over a whole session
// layer (admitter, session owner, router): signing up through the form and the mailed code lands
// on "/home"; at the device limit the picker signs another device out in this one's place; a
// forgotten password is reset and the new one signs in; the device list signs another device out.

#include "core/navigation/route_args.h"
#include "features/account/device_view_models.h"
#include "features/account/password_view_models.h"
#include "features/account/sign_in_view_model.h"
#include "features/account/signup_view_models.h"
#include "service_fixture.h"
#include "session_core.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::devservice::test {
namespace {

using namespace ravok::account;

// One installation with the account screens' collaborators over its session layer.
struct AccountInstall {
  // The service wrapper is bound to the session's auth and admitter, so the session has to exist
  // first. The restore request then lets the session settle, for up to 5 seconds, in SignedOut,
  // the state the sign-up and sign-in flows start from.
  explicit AccountInstall(const QUrl& url) : session(url), service(*session.core.auth, session.admitter) {
    translations.install(QStringLiteral("en"));
    session.bloc->add(auth::SessionRestoreRequested{});
    waitUntil([&] { return std::holds_alternative<auth::SignedOut>(session.state()); }, 5000);
  }
  // The navigation callbacks capture the router through a local reference, so they refer to the
  // router itself and stay valid after this returns, as long as the installation lives. View
  // models made from this must not outlive the installation.
  AccountViewEnv env() {
    navigation::Router& r = *session.router;
    return AccountViewEnv{Clock::system(),
                          translations,
                          overlays,
                          AccountNavigation{[&r](const QString& l, const QVariant& e) { r.push(l, e); },
                                            [&r](const QString& l, const QVariant& e) { r.pushReplacement(l, e); },
                                            [&r](const QString& l, const QVariant& e) { r.go(l, e); },
                                            [&r] { r.pop(); }, [&r] { return r.canPop(); }},
                          {}};
  }
  // This is the step from an answer of the service to a signed-in session: the view models get a
  // function that passes the user id, device id and username on to the bloc.
  SessionEntry entry() {
    auth::AuthBloc& bloc = *session.bloc;
    return [&bloc](network::AuthAdmitResult r) { return bloc.admit(r.userId, r.deviceId, r.username); };
  }
  QString location() const { return session.location(); }
  // Navigation follows replies that arrive later, so this polls for an exact match of the location
  // and gives false after 10 seconds. Callers assert it before going on to the next page.
  bool lands(const QString& where) {
    return waitUntil([&] { return location() == where; }, 10000);
  }

  // Members are built in declaration order and destroyed in reverse, so the session must stay
  // above the service, which is constructed from its parts.
  SessionCore session;
  ServiceAccount service;
  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
};

// The fixture makes no installation itself. A test creates as many as it needs against the one
// service, which is how two devices of the same account come about.
class AccountFlowTest : public ServiceTest {
 protected:
  const QString email = QStringLiteral("ada@example.com");

  // Signs up through the form and the code page; the installation ends on "/home".
  void signUpThroughThePages(AccountInstall& install) {
    // No QML page is built here, so the view models are driven directly and the router is put on
    // the form's route by hand. The helper returns void because the fatal ASSERT macros need a
    // void function.
    CreateAccountViewModel form(install.env(), install.service, {});
    install.session.router->push(QStringLiteral("/auth/register"));
    form.setEmail(email);
    form.setUsername(QStringLiteral("Ada"));
    form.setPassword(QStringLiteral("password1"));
    form.submit();
    ASSERT_TRUE(install.lands(QStringLiteral("/auth/verify")));
    const auto signup = form.cubit().state().success;
    ASSERT_TRUE(signup);
    // The name was typed as "Ada"; the sign-up carries it on in lower case.
    EXPECT_EQ(signup->username, "ada");
    // The code page's arguments are copied from the form's success state, so the second half of
    // the sign-up runs on what the first half really produced.
    VerifyViewModel code(install.env(), install.service, install.entry(),
                         navigation::RegisterSuccess{signup->email, signup->username, signup->password,
                                                     signup->expiresInSeconds, signup->resendAfterSeconds});
    code.setCode(QStringLiteral("x") + service->mailedCode(email));  // letters are dropped; six digits submit
    ASSERT_TRUE(install.lands(QStringLiteral("/home")));
  }
};

TEST_F(AccountFlowTest, SignUpWithTheMailedCodeLandsHome) {
  AccountInstall install(service->baseUrl());
  EXPECT_EQ(install.location(), "/auth");
  signUpThroughThePages(install);
  EXPECT_TRUE(std::holds_alternative<auth::Authenticated>(install.session.state()));
}

TEST_F(AccountFlowTest, AtTheDeviceLimitThePickerSignsAnotherDeviceOut) {
  // With a limit of 1, the device that signs up takes the one free place, and the next sign-in
  // must run into the limit.
  service->setDeviceLimit(1);
  AccountInstall first(service->baseUrl());
  signUpThroughThePages(first);
  // The token is read while the first device is still signed in, for a plain HTTP request after
  // its removal. It must not be empty, because a request without a token could also end in a 401
  // and the last check would prove nothing.
  const QString firstAccess = await(first.session.core.tokens->getAccessToken()).value_or(QString());
  ASSERT_FALSE(firstAccess.isEmpty());

  AccountInstall second(service->baseUrl());
  std::optional<navigation::DevicePickerArgs> offered;
  // The last argument takes the place of opening the picker page: it stores the offered devices,
  // and the wait below watches for them. The variable is declared before the view model, so it
  // outlives the callback that writes to it.
  SignInViewModel signIn(second.env(), second.service, second.entry(), QString(),
                         [&](navigation::DevicePickerArgs args) { offered = std::move(args); });
  signIn.arrive(std::nullopt, std::nullopt);
  signIn.setEmail(email);
  signIn.setPassword(QStringLiteral("password1"));
  signIn.submit();
  ASSERT_TRUE(waitUntil([&] { return offered.has_value(); }, 10000));
  EXPECT_EQ(offered->limit, 1);
  ASSERT_EQ(offered->devices.size(), 1);

  DevicePickerViewModel picker(second.env(), second.service, second.entry(), *offered, true, {});
  // The id comes from the refusal's own list, whose single entry is the first installation's
  // device.
  picker.choose(offered->devices.first().id);
  picker.retry();
  ASSERT_TRUE(second.lands(QStringLiteral("/home")));
  // The device signed out in this one's place is refused from now on.
  EXPECT_EQ(call("GET", "/v1/devices/me", {}, firstAccess).status, 401);
}

TEST_F(AccountFlowTest, AForgottenPasswordIsResetAndTheNewOneSignsIn) {
  {
    // The inner scope destroys this installation once the account exists, so the reset below
    // starts from a fresh, signed-out one that shares nothing with it but the service.
    AccountInstall owner(service->baseUrl());
    signUpThroughThePages(owner);
  }
  AccountInstall install(service->baseUrl());
  // The leading spaces check that the address is trimmed: the mailed code is looked up below under
  // the plain address.
  ForgotPasswordViewModel forgot(install.env(), install.service, QStringLiteral("  ") + email);
  install.session.router->push(QStringLiteral("/auth/forgot"));
  forgot.submit();
  ASSERT_TRUE(install.lands(QStringLiteral("/auth/reset")));

  ResetPasswordViewModel reset(install.env(), install.service, navigation::ResetArgs{email, 900, 60});
  reset.setCode(service->mailedCode(email));
  reset.setPassword(QStringLiteral("password2"));
  ASSERT_TRUE(reset.canReset());
  reset.submit();
  ASSERT_TRUE(install.lands(QStringLiteral("/auth")));
  EXPECT_TRUE(install.overlays.calls.contains("toast Password changed. Sign in with your new one."));

  SignInViewModel signIn(install.env(), install.service, install.entry(), email, {});
  signIn.arrive(std::nullopt, std::nullopt);
  // The address handed to the constructor must still be there after arriving without arguments,
  // since the test fills in just the password.
  EXPECT_EQ(signIn.email(), email);
  // The old password is tried first to show that the reset replaced it. The same view model then
  // takes the new one, so a refusal must leave the form usable.
  signIn.setPassword(QStringLiteral("password1"));
  signIn.submit();
  ASSERT_TRUE(waitUntil([&] { return !signIn.passwordError().isEmpty(); }, 10000));
  EXPECT_EQ(signIn.passwordError(), "The password you entered is incorrect.");
  signIn.setPassword(QStringLiteral("password2"));
  signIn.submit();
  ASSERT_TRUE(install.lands(QStringLiteral("/home")));
}

TEST_F(AccountFlowTest, TheDeviceListSignsAnotherDeviceOut) {
  AccountInstall first(service->baseUrl());
  signUpThroughThePages(first);
  const QString firstAccess = await(first.session.core.tokens->getAccessToken()).value_or(QString());

  AccountInstall second(service->baseUrl());
  // The limit is 5 here, as the count line below shows, so the second sign-in finds a free place
  // and the picker callback can stay empty.
  SignInViewModel signIn(second.env(), second.service, second.entry(), email, {});
  signIn.arrive(std::nullopt, std::nullopt);
  signIn.setPassword(QStringLiteral("password1"));
  signIn.submit();
  ASSERT_TRUE(second.lands(QStringLiteral("/home")));

  ServiceDevices devices(*second.session.core.devices);
  DeviceListViewModel list(second.env(), devices, [] {});
  list.load();
  ASSERT_TRUE(waitUntil([&] { return !list.loading(); }, 10000));
  ASSERT_EQ(list.rows().size(), 2);
  // The installation's own row comes first even though it signed in last, which leaves the other
  // device at index 1 for the tap below.
  EXPECT_TRUE(list.rows()[0].toMap()["current"].toBool());
  EXPECT_EQ(list.countLine(), "2 of 5 devices signed in.");

  // The fake presenter shows no dialog, so its answer has to be set before the tap that asks for
  // confirmation.
  second.overlays.confirmAnswer = true;
  list.tapDevice(list.rows()[1].toMap()["id"].toLongLong());
  // Waiting for both conditions makes sure that the row is gone and that no load is still running
  // when the checks follow.
  ASSERT_TRUE(waitUntil([&] { return list.rows().size() == 1 && !list.loading(); }, 10000));
  EXPECT_TRUE(second.overlays.calls.contains("confirm Sign out this device?"));
  EXPECT_EQ(call("GET", "/v1/devices/me", {}, firstAccess).status, 401);
}

}  // namespace
}  // namespace ravok::devservice::test
