/*
 * Registers the account pages with the page directory, pairing each page name with a QML file and
 * a factory that builds its view model. A factory reads what the route carries in `extra`, takes a
 * new environment and, where the page can start a session, a session entry from one shared object,
 * and gives the model the parent it was handed. The sign-in and device list models also follow the
 * session's state changes. The settings bodies reuse the same shared object through its untyped
 * handle, so addAccountPages has to run first and its result has to be kept.
 */
#include "app/account_pages.h"

#include <QPointer>

#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "features/account/account_ports.h"
#include "features/account/device_view_models.h"
#include "features/account/password_view_models.h"
#include "features/account/sign_in_view_model.h"
#include "features/account/signup_view_models.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/settings/settings_page_view_model.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {
namespace {

QUrl accountView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/") + QLatin1String(file));
}

// What the account pages share for the life of the app.
struct AccountPagesShared {
  explicit AccountPagesShared(AccountPagesParts p)
      : parts(std::move(p)), service(*parts.authApi, *parts.admitter), devices(*parts.deviceApi) {}

  // Built anew on each call, so a caller may move the result into its model. The moves hold a
  // guarded pointer to the router: once the router is destroyed they do nothing, and canPop
  // answers false.
  account::AccountViewEnv env() const {
    QPointer<navigation::Router> router(parts.router);
    account::AccountNavigation moves;
    moves.push = [router](const QString& location, const QVariant& extra) {
      if (router) router->push(location, extra);
    };
    moves.replace = [router](const QString& location, const QVariant& extra) {
      if (router) router->pushReplacement(location, extra);
    };
    moves.go = [router](const QString& location, const QVariant& extra) {
      if (router) router->go(location, extra);
    };
    moves.pop = [router] {
      if (router) router->pop();
    };
    moves.canPop = [router] { return router && router->canPop(); };
    // The clock, translations and overlays are dereferenced here, so those parts must be set
    // before the first page is made; the launcher is passed on as a pointer.
    return account::AccountViewEnv{*parts.clock,     *parts.translations,   *parts.overlays,
                                   std::move(moves), parts.chooseDarkTheme, parts.launcher};
  }

  // The session owner's admit: the page hands the admitted device over and learns whether the
  // session now runs.
  account::SessionEntry entry() const {
    // The bloc is captured as a plain pointer, unlike the router, so the session must outlive
    // whatever holds this entry.
    auth::AuthBloc* bloc = parts.session;
    return [bloc](network::AuthAdmitResult r) { return bloc->admit(r.userId, r.deviceId, r.username); };
  }

  // The device list, following the session's signing-out mark.
  account::DeviceListViewModel* deviceList(QObject* parent) {
    auth::AuthBloc* bloc = parts.session;
    auto* model = new account::DeviceListViewModel(
        env(), devices, [bloc] { bloc->add(auth::SignOutRequested{}); }, parent);
    // Reads the bloc's state afresh on each run instead of taking it from the signal, so the same
    // function serves the first call and the later changes.
    auto follow = [model, bloc] { model->setSigningOut(auth::signingOut(bloc->state())); };
    // The signal reports later changes alone; without this call a list opened while a sign-out is
    // already running would not show it.
    follow();
    // With the model as context object, Qt drops the connection when the model is destroyed, so
    // `follow` is not run with a dead model.
    QObject::connect(bloc, &StateHolderBase::stateChanged, model, follow);
    return model;
  }

  // Must stay declared before the two services: members are initialised in declaration order, and
  // both services are constructed from pointers read out of `parts`.
  AccountPagesParts parts;
  account::ServiceAccount service;
  account::ServiceDevices devices;
};

// QVariant::value gives a default-constructed T when `extra` is empty or holds an unrelated type,
// so a page opened without arguments still gets a model, with default arguments.
template <typename T>
T extraAs(const navigation::RoutePage& page) {
  return page.extra.value<T>();
}

}  // namespace

std::shared_ptr<void> addAccountPages(PageDirectory& directory, AccountPagesParts parts) {
  auto shared = std::make_shared<AccountPagesShared>(std::move(parts));
  // The factories capture this plain pointer, which keeps nothing alive; the shared_ptr returned
  // at the end is what owns the object.
  AccountPagesShared* s = shared.get();

  directory.add(QStringLiteral("SignInPage"),
                {accountView("SignInPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   account::AccountViewEnv env = s->env();
                   account::SessionEntry enter = s->entry();
                   // Captures just the shared object and takes a new environment and entry when
                   // run, because the ones made above are moved into the model and because the
                   // picker may be opened more than once.
                   auto openPicker = [s](navigation::DevicePickerArgs args) {
                     account::showDevicePicker(s->env(), s->service, s->entry(), std::move(args),
                                               /*desktopSurfaces=*/true);
                   };
                   // The type is checked first because toString would also convert other types: an
                   // integer 42 would become the address "42", whereas here it gives an empty
                   // string.
                   const QString routeEmail =
                       page.extra.typeId() == QMetaType::QString ? page.extra.toString() : QString();
                   auto* model = new account::SignInViewModel(std::move(env), s->service, std::move(enter), routeEmail,
                                                              std::move(openPicker), parent);
                   // Every signed-out state that comes while the page stands, the present one first.
                   auth::AuthBloc* bloc = s->parts.session;
                   // get_if yields null for the other session states, so those pass by without
                   // touching the model.
                   auto arrive = [model, bloc] {
                     if (const auto* out = std::get_if<auth::SignedOut>(&bloc->state()))
                       model->arrive(out->reason, out->ownerEmail);
                   };
                   arrive();
                   QObject::connect(bloc, &StateHolderBase::stateChanged, model, arrive);
                   return model;
                 }});
  directory.add(QStringLiteral("CreateAccountPage"),
                {accountView("CreateAccountPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) {
                   return new account::CreateAccountViewModel(s->env(), s->service,
                                                              extraAs<navigation::CreateAccountPrefill>(page), parent);
                 }});
  directory.add(QStringLiteral("CheckEmailPage"),
                {accountView("CheckEmailPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) {
                   return new account::VerifyViewModel(s->env(), s->service, s->entry(),
                                                       extraAs<navigation::RegisterSuccess>(page), parent);
                 }});
  directory.add(QStringLiteral("ForgotPasswordPage"),
                {accountView("ForgotPasswordPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) {
                   // The same rule as on the sign-in page: an `extra` that is not a string gives
                   // an empty address.
                   const QString email = page.extra.typeId() == QMetaType::QString ? page.extra.toString() : QString();
                   return new account::ForgotPasswordViewModel(s->env(), s->service, email, parent);
                 }});
  directory.add(QStringLiteral("ResetPasswordPage"),
                {accountView("ResetPasswordPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) {
                   return new account::ResetPasswordViewModel(s->env(), s->service,
                                                              extraAs<navigation::ResetArgs>(page), parent);
                 }});
  directory.add(QStringLiteral("ChangePasswordPage"),
                {accountView("ChangePasswordPage.qml"), [s](const navigation::RoutePage&, QObject* parent) {
                   QPointer<navigation::Router> router(s->parts.router);
                   // Asks canPop first, so a page with nothing beneath it stays where it is after
                   // the change.
                   auto done = [router] {
                     if (router && router->canPop()) router->pop();
                   };
                   auto manageDevices = [router] {
                     if (router) router->push(QStringLiteral("/settings/devices"));
                   };
                   return new account::ChangePasswordViewModel(s->env(), s->service, done, manageDevices, parent);
                 }});
  // Each call makes a separate model with its own connection to the session, so this page and the
  // settings body can exist side by side.
  directory.add(QStringLiteral("DeviceListPage"),
                {accountView("DeviceListPage.qml"),
                 [s](const navigation::RoutePage&, QObject* parent) { return s->deviceList(parent); }});
  directory.add(QStringLiteral("DevicePickerPage"),
                {accountView("DevicePickerPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) {
                   return new account::DevicePickerViewModel(s->env(), s->service, s->entry(),
                                                             extraAs<navigation::DevicePickerArgs>(page),
                                                             /*inDialog=*/false, {}, parent);
                 }});
  // The control block made by make_shared remembers the real type, so the object is destroyed
  // properly even though the caller holds it as void.
  return shared;
}

void addAccountSettingsBodies(const std::shared_ptr<void>& accountPages, settings_screens::SettingsBodies& bodies) {
  // A void pointer carries no type to check, so the handle must be the one addAccountPages
  // returned. An empty handle adds no bodies.
  auto* s = static_cast<AccountPagesShared*>(accountPages.get());
  if (!s) return;
  // The password body selects this entry by the same key, "devices"; change both together.
  bodies.add(QStringLiteral("devices"),
             {accountView("DeviceListBody.qml"),
              [s](QObject* parent, const settings_screens::SettingsBodies::Context&) -> QObject* {
                return s->deviceList(parent);
              }});
  bodies.add(QStringLiteral("password"),
             {accountView("ChangePasswordBody.qml"),
              [s](QObject* parent, const settings_screens::SettingsBodies::Context& context) -> QObject* {
                // In the workspace the body stays after a change; "Manage your devices" selects Devices.
                auto select = context.select;
                return new account::ChangePasswordViewModel(
                    s->env(), s->service, [] {},
                    [select] {
                      // `select` may be an empty function, and calling an empty std::function
                      // throws, hence the test.
                      if (select) select(QStringLiteral("devices"));
                    },
                    parent);
              }});
}

}  // namespace ravok::app
