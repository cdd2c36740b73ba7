/*
 * Connects the settings screens to the running app and registers their pages in the page
 * directory. One `Shared` object stands behind the pages: it wraps the session, the calls and the
 * registry's services in the small interfaces the screens take, and hands out plain pointers to
 * the wrappers it owns. Wrappers around registry services are made when first needed and then
 * reused, while the environment of clock, texts and navigation is put together afresh on request.
 * Models that depend on what is on top of the router are set once and then follow its changes.
 */
#include "app/settings_pages.h"

#include <QPointer>
#include <QTimer>

#include "app/account_pages.h"
#include "app/app_shell.h"
#include "app/bot_pages.h"
#include "app/people_pages.h"
#include "app/voice_video_sources.h"
#include "core/base/task.h"
#include "core/lifecycle/app_quit.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/navigation/router.h"
#include "core/network/report_api.h"
#include "core/network/server_api.h"
#include "core/network/user_api.h"
#include "core/session/maker_approval_store.h"
#include "core/settings/language.h"
#include "core/settings/notification_switch.h"
#include "core/settings/simple_settings.h"
#include "core/tray/tray_prefs.h"
#include "features/account/device_view_models.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/settings/delete_account_view_model.h"
#include "features/settings/feedback_form.h"
#include "features/settings/preference_view_models.h"
#include "features/settings/release_notes.h"
#include "features/settings/settings_bodies.h"
#include "features/settings/settings_page_view_model.h"
#include "features/settings/storage_view_model.h"
#include "features/settings/whats_new.h"
#include "features/settings/whats_new_sheet.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {
namespace {

using settings_screens::SessionView;

// For services the caller cannot do without: unlike `optional`, it does not ask first whether the
// name is registered.
template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// Gives null for a name that is not registered, so the caller can leave that feature out.
template <typename T>
T* optional(ServiceRegistry& r, const char* name) {
  const QString key = QString::fromLatin1(name);
  return r.isRegistered(key) ? &r.ref<T>(key) : nullptr;
}

QUrl settingsView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/") + QLatin1String(file));
}

// The notification switch as its settings page reads and changes it. On this build the browser's
// permission is always unsupported: the page says what notices would bring and the switch stays
// off (turning it on only records that it was not switched off).
class NoticesSwitch final : public settings_screens::BrowserNotificationSwitch {
 public:
  // Relays the service's signal under the interface's own, so the page reads the values again when
  // the switch changes elsewhere. The service is held by reference and must outlive this adapter.
  explicit NoticesSwitch(settings::NotificationSwitch& notices) : notices_(notices) {
    connect(&notices_, &settings::NotificationSwitch::changed, this, &BrowserNotificationSwitch::changed);
  }
  bool supported() const override { return notices_.supported(); }
  bool isOn() const override { return notices_.isOn(); }
  bool blockedByBrowser() const override { return notices_.blockedByBrowser(); }
  QCoro::Task<void> setOn(bool on) override { return notices_.setOn(on); }

 private:
  settings::NotificationSwitch& notices_;
};

// The session holder as the settings screens see it.
class SessionOverBloc final : public SessionView {
 public:
  // Each new state of the bloc is passed on as `changed`, without saying what changed; listeners
  // ask `phase()` and the names again.
  explicit SessionOverBloc(auth::AuthBloc& bloc) : bloc_(&bloc) {
    connect(&bloc, &StateHolderBase::stateChanged, this, &SessionView::changed);
  }
  Phase phase() const override {
    if (!bloc_) return Phase::signedOut;
    const auth::AuthState& state = bloc_->state();
    if (std::holds_alternative<auth::AuthInitial>(state)) return Phase::restoring;
    // The state stays `Authenticated` while a sign-out is running, so the flag has to be read too:
    // `signingOut` true gives `Phase::signingOut`, false gives `Phase::signedIn`. What is neither
    // this nor `AuthInitial` counts as signed out.
    if (const auto* in = std::get_if<auth::Authenticated>(&state))
      return in->signingOut ? Phase::signingOut : Phase::signedIn;
    return Phase::signedOut;
  }
  // Still answers during a sign-out, because the state is `Authenticated` until that ends.
  // Otherwise the id is empty.
  QString userId() const override { return running() ? running()->userId : QString(); }
  // An empty name can mean two things: no running session, or a session whose username is not
  // known.
  QString username() const override { return running() ? running()->username.value_or(QString()) : QString(); }
  // Only queues an event on the bloc; the outcome comes back later through `changed`. Once the
  // bloc has gone the request is dropped.
  void signOut() override {
    if (bloc_) bloc_->add(auth::SignOutRequested{});
  }
  void accountDeleted() override {
    if (bloc_) bloc_->add(auth::AccountDeleted{});
  }

 private:
  // The result points into the bloc's current state, so read it at once and do not keep it: the
  // next state may replace what it points to.
  const auth::Authenticated* running() const {
    return bloc_ ? std::get_if<auth::Authenticated>(&bloc_->state()) : nullptr;
  }
  QPointer<auth::AuthBloc> bloc_;
};

// Whether a call or a voice room is going on, from the window's holders.
class CallsOverHolders final : public settings_screens::CallsAndRooms {
 public:
  // Either holder may be null; then nothing is subscribed for it. The callbacks capture `this`, so
  // the subscriptions are kept as members beside the holders they came from.
  CallsOverHolders(lifecycle::CallHolder* call, lifecycle::VoiceRoomHolder* voice) : call_(call), voice_(voice) {
    if (call_) callStates_ = call_->onCallState([this](lifecycle::CallSessionState) { emit changed(); });
    if (voice_) voiceStates_ = voice_->onVoiceStatus([this](lifecycle::VoiceStatus) { emit changed(); });
  }
  bool inCallOrRoom() const override {
    // The `app::` is needed: without it the name would find this method, which takes no arguments,
    // instead of the free function. A missing holder counts as `idle` or `out`, so with both
    // missing the question is asked for (idle, out).
    return app::inCallOrRoom(call_ ? call_->callState() : lifecycle::CallSessionState::idle,
                             voice_ ? voice_->voiceStatus() : lifecycle::VoiceStatus::out);
  }

 private:
  lifecycle::CallHolder* call_;
  lifecycle::VoiceRoomHolder* voice_;
  lifecycle::Subscription callStates_;
  lifecycle::Subscription voiceStates_;
};

// The service's deletion steps through the user and server clients.
class ServiceDeletionSteps final : public settings_screens::AccountDeletionSteps {
 public:
  // Both clients are held by reference and must outlive the deletion dialog or page that runs
  // these steps.
  ServiceDeletionSteps(network::UserApi& users, network::ServerApi& servers) : users_(users), servers_(servers) {}
  QCoro::Task<network::AccountDeletionFacts> deletionFacts() override { return users_.deletionFacts(); }
  QCoro::Task<void> deleteServer(QString serverId) override { return servers_.deleteServer(std::move(serverId)); }
  QCoro::Task<void> transferOwnership(QString serverId, QString userId) override {
    return servers_.transferOwnership(std::move(serverId), std::move(userId));
  }
  QCoro::Task<void> deleteAccount(QString password) override { return users_.deleteAccount(std::move(password)); }

 private:
  network::UserApi& users_;
  network::ServerApi& servers_;
};

// The face directory's stamped writes of the members and servers a deletion lists.
class DirectoryDeletionFaces final : public settings_screens::DeletionFaces {
 public:
  explicit DirectoryDeletionFaces(media::FaceDirectory& faces) : faces_(faces) {}
  QCoro::Task<void> rememberUsers(QHash<QString, Face> users) override {
    std::vector<std::pair<QString, std::optional<QString>>> stamps;
    QHash<QString, media::PersonNames> names;
    // One pass fills both containers under the same user id, so names and stamps are matched by
    // key. That matters because a hash has no fixed order to match them by.
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
      stamps.emplace_back(it.key(), it->stamp);
      names.insert(it.key(), media::PersonNames{it->displayName, it->username});
    }
    co_await faces_.upsertManyStamped(media::FaceKind::user, std::move(stamps), std::move(names));
  }
  QCoro::Task<void> rememberServers(QHash<QString, std::optional<QString>> icons) override {
    std::vector<std::pair<QString, std::optional<QString>>> stamps;
    // A server without an icon is passed on with its empty value, not skipped. Servers carry no
    // names here, so the call below leaves that argument out.
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) stamps.emplace_back(it.key(), *it);
    co_await faces_.upsertManyStamped(media::FaceKind::server, std::move(stamps));
  }

 private:
  media::FaceDirectory& faces_;
};

// Lets the feedback sheet send through the HTTP client; a failed send reaches the sheet as the
// client's own exception.
class ApiFeedback final : public settings_screens::FeedbackSender {
 public:
  explicit ApiFeedback(network::FeedbackApi& api) : api_(api) {}
  QCoro::Task<void> send(network::FeedbackType type, QString words, network::FeedbackOrigin origin) override {
    return api_.send(type, std::move(words), std::move(origin));
  }

 private:
  network::FeedbackApi& api_;
};

// Gives the storage page the media store's file list and removal, and nothing else of the store.
class StoreMedia final : public settings_screens::StoredMedia {
 public:
  explicit StoreMedia(media::MediaStore& store) : store_(store) {}
  QCoro::Task<std::vector<storage::MediaFile>> allFiles() override { return store_.allFiles(); }
  QCoro::Task<void> removeFile(storage::MediaFile row) override { return store_.removeFile(std::move(row)); }

 private:
  media::MediaStore& store_;
};

// The state behind all the settings pages. The page makers and many callbacks hold a plain pointer
// to it, and view models hold pointers to its members, so it must live longer than they do.
struct Shared final : SettingsPages {
  // `parts` is declared before `session` and `calls`, so it is already filled when they read from
  // it; keep that order. `parts.session` is dereferenced here and must not be null.
  explicit Shared(SettingsPagesParts p)
      : parts(std::move(p)), session(*parts.session), calls(parts.call, parts.voice) {}

  ServiceRegistry& registry() { return *parts.registry; }

  // Builds a new environment on each call. The clock, the translations and the overlays are
  // dereferenced, so they must be set. The moves hold the router weakly and do nothing once it has
  // gone, but the compact-window question captures `this` and needs this object alive.
  settings_screens::SettingsEnv env() {
    QPointer<navigation::Router> router(parts.router);
    settings_screens::SettingsNavigation moves;
    moves.push = [router](const QString& location) {
      if (router) router->push(location);
    };
    moves.go = [router](const QString& location) {
      if (router) router->go(location);
    };
    moves.pop = [router] {
      if (router) router->pop();
    };
    // Without a router there is nothing to go back to, so the answer is false.
    moves.canPop = [router] { return router && router->canPop(); };
    return settings_screens::SettingsEnv{
        *parts.clock,  *parts.translations, *parts.overlays, std::move(moves), [this] { return compactWindow(); },
        parts.launcher};
  }

  // With no `windowSize` function the window counts as wide, which leads to the desktop form of
  // the screens.
  bool compactWindow() const override { return parts.windowSize && !design::desktopSurfacesOf(parts.windowSize()); }

  // The directory of bodies, filled when the first settings screen needs it (the services exist
  // once a session runs).
  settings_screens::SettingsBodies& bodies() {
    // Filled at most once. A service registered after the first call is not picked up, so the
    // first settings screen must not open before the services are registered.
    if (bodiesMade) return bodyDirectory;
    bodiesMade = true;
    ServiceRegistry& r = registry();
    // The wrappers must exist before `services` takes their pointers below. Without a media store
    // `storedMedia` stays null, and that null is what the storage entry receives.
    if (auto* store = optional<media::MediaStore>(r, "MediaStore")) storedMedia = std::make_unique<StoreMedia>(*store);
    settings_screens::OwnBodyServices services;
    services.theme = optional<settings::ThemeModeService>(r, "ThemeModeService");
    services.language = optional<settings::LanguageChoiceService>(r, "LanguageChoiceService");
    services.media = optional<settings::AutoDownloadPolicyService>(r, "AutoDownloadPolicyService");
    services.receipts = optional<settings::ReadReceiptToggleService>(r, "ReadReceiptToggleService");
    services.tray = optional<tray::TrayPrefs>(r, "TrayPrefs");
    // Its entry stays out of the list here; "/settings/notifications" still shows the switch.
    if (auto* notices = optional<settings::NotificationSwitch>(r, "NotificationSwitch"))
      noticesSwitch = std::make_unique<NoticesSwitch>(*notices);
    services.notifications = noticesSwitch.get();
    services.storage = storedMedia.get();
    // Runs when the user asks, so `env()` is built at that moment. With no release notes at all it
    // shows nothing.
    services.showWhatsNew = [this] {
      if (std::optional<settings_screens::ReleaseNotesEntry> latest = settings_screens::latestReleaseNotes())
        runDetached(QStringLiteral("showing the release notes"), settings_screens::showWhatsNewSheet(env(), {*latest}));
    };
    settings_screens::addOwnSettingsBodies(bodyDirectory, env(), std::move(services));
    addAccountSettingsBodies(parts.accountPages, bodyDirectory);
    addVoiceVideoBody(bodyDirectory, env(), r);
    // The makers capture a plain pointer; `parts.peoplePages` keeps the object alive for as long
    // as this one. Without it the "profile" and "blocked" bodies are not added here.
    if (PeoplePages* people = parts.peoplePages.get()) {
      bodyDirectory.add(QStringLiteral("profile"),
                        {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/ProfileBody.qml")),
                         [people](QObject* parent, const settings_screens::SettingsBodies::Context&) {
                           return people->profileBody(parent);
                         }});
      bodyDirectory.add(QStringLiteral("blocked"),
                        {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/BlockedUsersBody.qml")),
                         [people](QObject* parent, const settings_screens::SettingsBodies::Context&) {
                           return people->blockedUsersBody(parent);
                         }});
    }
    // Same arrangement as for the people pages: no bot pages, no "bots" body from here.
    if (BotPages* bots = parts.botPages.get()) {
      bodyDirectory.add(QStringLiteral("bots"),
                        {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/YourBotsBody.qml")),
                         [bots](QObject* parent, const settings_screens::SettingsBodies::Context&) {
                           return bots->yourBotsBody(parent);
                         }});
    }
    return bodyDirectory;
  }

  // Used by both the dialog and the routed page. The steps and faces are made on the first call
  // and shared by later ones, so the pointers handed out stay valid while this object lives.
  settings_screens::DeleteAccountParts deletion() {
    ServiceRegistry& r = registry();
    if (!deletionSteps) {
      deletionSteps = std::make_unique<ServiceDeletionSteps>(the<network::UserApi>(r, "UserApi"),
                                                             the<network::ServerApi>(r, "ServerApi"));
      // The face directory is optional: without it `out.faces` is null. It is looked up only
      // together with the steps, so one registered later is not noticed.
      if (auto* faces = optional<media::FaceDirectory>(r, "FaceDirectory"))
        deletionFaces = std::make_unique<DirectoryDeletionFaces>(*faces);
    }
    settings_screens::DeleteAccountParts out;
    out.steps = deletionSteps.get();
    out.faces = deletionFaces.get();
    // Reaches the session holder even after the dialog or page has gone.
    QPointer<SessionOverBloc> owner(&session);
    out.onDeleted = [owner] {
      if (owner) owner->accountDeleted();
    };
    out.serversChanged = parts.refreshServerList;
    return out;
  }

  // Makes the model of the settings branch's page, with the parts it asks and the actions it
  // starts. `parent` owns the model. Missing optional services are passed on as null.
  QObject* settingsPage(QObject* parent) {
    ServiceRegistry& r = registry();
    settings_screens::SettingsPageParts page;
    page.session = &session;
    page.makerApproval = optional<session::MakerApprovalStore>(r, "MakerApprovalStore");
    page.theme = optional<settings::ThemeModeService>(r, "ThemeModeService");
    page.language = optional<settings::LanguageChoiceService>(r, "LanguageChoiceService");
    page.media = optional<settings::AutoDownloadPolicyService>(r, "AutoDownloadPolicyService");
    // The switch of the browser's notices: never supported on this build, so "Notifications" stays out.
    auto* notices = optional<settings::NotificationSwitch>(r, "NotificationSwitch");
    page.browserNotifications = notices && notices->supported();
    // The page itself is where the thanks toast shows; it is made just below.
    auto self = std::make_shared<QPointer<QObject>>();
    // The callback has to exist before the model does, so both share a pointer that is filled
    // after the model is made. It turns null when the page is destroyed, and then no feedback
    // sheet is opened.
    page.openFeedback = [this, self] {
      if (*self) openFeedback(self->data());
    };
    // The environment and the deletion parts are built on the click, not when the page is made, so
    // the API clients are not looked up for a user who never deletes the account.
    page.openDeleteAccount = [this] {
      runDetached(QStringLiteral("account deletion"), settings_screens::showDeleteAccount(env(), deletion()));
    };
    page.askEraseAndRevoke = [this]() -> QCoro::Task<bool> {
      // The question is worded at the moment of asking, so it uses the texts in force then.
      design::ConfirmSpec question = account::eraseAndRevokeQuestion(env().texts());
      co_return co_await parts.overlays->showConfirm(std::move(question));
    };
    auto* model = new settings_screens::SettingsPageViewModel(env(), bodies(), std::move(page), parent);
    *self = model;
    // On view while the settings branch is the shell's current one and nothing is stacked over it.
    navigation::Router* router = parts.router;
    // With the shell on top and branch 3 current the page is shown; on branch 2, or on branch 3
    // with a page stacked above, it is not. The router is used without a null check.
    auto follow = [model, router] { model->setShown(router->shellOnTop() && router->currentBranch() == 3); };
    // The connection reports later changes only, so the first value is set by hand.
    follow();
    // With the model as the receiver, the connection ends when the model is destroyed, and
    // `follow` cannot run on a dead page.
    QObject::connect(router, &navigation::Router::changed, model, follow);
    return model;
  }

  // A category's page above the shell: covered while another page stands over it.
  QObject* bodyPage(const QString& id, const QString& location, QObject* parent) {
    QObject* model = settings_screens::makeSettingsBody(bodies(), env(), id, parent);
    // A body of another type is returned as it is, without being told whether it is covered.
    if (auto* body = qobject_cast<settings_screens::SettingsBodyModel*>(model)) {
      navigation::Router* router = parts.router;
      // Compares the page's own location with the top one. A page made for "/settings/privacy" is
      // uncovered while that is the top location and covered as soon as another one is; going back
      // uncovers it.
      auto follow = [body, router, location] { body->setCovered(navigation::topLocationOf(*router) != location); };
      follow();
      QObject::connect(router, &navigation::Router::changed, body, follow);
    }
    return model;
  }

  // The session wrapper is handed over rather than a state, so the run's start can be followed
  // through `phase()` and `changed`. Without a registered `WhatsNew` nothing is watched.
  void watchStart() override {
    if (auto* whatsNew = optional<settings_screens::WhatsNew>(registry(), "WhatsNew")) whatsNew->watchStart(session);
  }

  // Without a registered `FeedbackApi` the sheet still opens, with a null sender, and the next
  // call looks again. The context is held weakly because it may be destroyed while the sheet is
  // open.
  void openFeedback(QObject* context) override {
    if (!feedback) {
      if (auto* api = optional<network::FeedbackApi>(registry(), "FeedbackApi"))
        feedback = std::make_unique<ApiFeedback>(*api);
    }
    runDetached(QStringLiteral("the feedback sheet"),
                settings_screens::showFeedbackSheet(env(), feedback.get(), QPointer<QObject>(context)));
  }

  // Does nothing without a shell or without `WhatsNew`. As a child of the shell, the watcher goes
  // with it, so a new sign-in with a new shell needs a new call.
  void afterShell(QObject* shell) override {
    auto* whatsNew = optional<settings_screens::WhatsNew>(registry(), "WhatsNew");
    if (!whatsNew || !shell) return;
    auto show = [this](QList<settings_screens::ReleaseNotesEntry> entries) {
      return settings_screens::showWhatsNewSheet(env(), std::move(entries));
    };
    // The watcher gets the address of `calls`, a member of this object, so this object must
    // outlive the shell.
    auto* watcher = new settings_screens::WhatsNewAfterShell(*whatsNew, &calls, std::move(show), shell);
    navigation::Router* router = parts.router;
    // Here the branch does not matter, unlike on the settings page: any branch counts as long as
    // no page stands over the shell.
    auto follow = [watcher, router] { watcher->setRouteCurrent(router->shellOnTop()); };
    QObject::connect(router, &navigation::Router::changed, watcher, follow);
    follow();
  }

  // Declared first because the next two members are built from it.
  SettingsPagesParts parts;
  SessionOverBloc session;
  CallsOverHolders calls;
  settings_screens::SettingsBodies bodyDirectory;
  // Set by the first `bodies()` call and never cleared.
  bool bodiesMade = false;
  std::unique_ptr<StoreMedia> storedMedia;
  // Null until `deletion()` first runs; it also decides whether the faces below are looked up.
  std::unique_ptr<ServiceDeletionSteps> deletionSteps;
  std::unique_ptr<DirectoryDeletionFaces> deletionFaces;
  // Null until the first feedback sheet, and after it too if no `FeedbackApi` is registered.
  std::unique_ptr<ApiFeedback> feedback;
  std::unique_ptr<NoticesSwitch> noticesSwitch;
};

// The routed pages of the settings room's own categories, each its body under an app bar.
const char* const kBodyPages[][2] = {
    {"PrivacySettingsPage", "privacy"},       {"AppearanceSettingsPage", "appearance"},
    {"LanguageSettingsPage", "language"},     {"MediaSettingsPage", "media"},
    {"StorageSettingsPage", "storage"},       {"NotificationSettingsPage", "notifications"},
    {"WindowsSettingsPage", "windows"},       {"AboutSettingsPage", "about"},
    {"VoiceVideoSettingsPage", "voice-video"}};

}  // namespace

// The seen-notes service is fetched when the maker runs, not when it is added, so the two can be
// registered in either order.
void addSettingsMakers(Makers& m) {
  m.insert(QStringLiteral("WhatsNew"), [](ServiceRegistry& r, const QList<Built>&, const QVariant&) {
    return built(
        std::make_shared<settings_screens::WhatsNew>(the<settings::WhatsNewSeenService>(r, "WhatsNewSeenService")));
  });
}

// The makers capture the plain pointer `s`, which does not keep the object alive: the caller has
// to hold the returned pointer for as long as pages can be made or shown.
std::shared_ptr<SettingsPages> addSettingsPages(PageDirectory& directory, SettingsPagesParts parts) {
  auto shared = std::make_shared<Shared>(std::move(parts));
  Shared* s = shared.get();
  directory.add(QStringLiteral("SettingsPage"),
                {settingsView("SettingsPage.qml"),
                 [s](const navigation::RoutePage&, QObject* parent) -> QObject* { return s->settingsPage(parent); }});
  // Each pair is a route's page name and the id of its body, so "PrivacySettingsPage" shows the
  // body "privacy". An id listed here needs a body of the same name in the directory that
  // `bodies()` fills.
  for (const auto& [page, id] : kBodyPages) {
    const QString category = QString::fromLatin1(id);
    directory.add(QString::fromLatin1(page),
                  {settingsView("SettingsBodyPage.qml"),
                   [s, category](const navigation::RoutePage& route, QObject* parent) -> QObject* {
                     // The location comes from the route being opened, and `bodyPage` later
                     // compares it with the top one.
                     return s->bodyPage(category, route.location, parent);
                   }});
  }
  // Shares the app-bar page with the categories, but its model is made directly and does not go
  // through the directory of bodies.
  directory.add(QStringLiteral("DeleteAccountPage"),
                {settingsView("SettingsBodyPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return settings_screens::makeDeleteAccountPage(s->env(), s->deletion(), parent);
                 }});
  return shared;
}

}  // namespace ravok::app
