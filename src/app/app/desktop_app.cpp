#include "app/desktop_app.h"

#include <qcoro/qcorotimer.h>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRunnable>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <clocale>

#include "app/account_pages.h"
#include "app/app_entry.h"
#include "app/app_log.h"
#include "app/app_shell.h"
#include "app/bot_pages.h"
#include "app/call_followers.h"
#include "app/call_holders.h"
#include "app/call_screens.h"
#include "app/channel_screens.h"
#include "app/chat_screens.h"
#include "app/conversation_pages.h"
#include "app/design_faces.h"
#include "app/graphics_probe.h"
#include "app/home_pages.h"
#include "app/late_window.h"
#include "app/notification_makers.h"
#include "app/people_pages.h"
#include "app/root_view_model.h"
#include "app/secret_channel_screens.h"
#include "app/server_people_pages.h"
#include "app/server_screens.h"
#include "app/session_adapters.h"
#include "app/settings_pages.h"
#include "app/voice_makers.h"
#include "app/voice_screens.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/lifecycle/linux/screensaver_inhibitor.h"
#include "core/lifecycle/qt_window_manager.h"
#include "core/lifecycle/window_state_service.h"
#include "core/media/media_store.h"
#include "core/network/app_update.h"
#include "core/network/auth_api.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/session/account_suspension.h"
#include "core/session/device_tab.h"
#include "core/session/session_admitter.h"
#include "core/settings/language.h"
#include "core/settings/sections_and_emoji.h"
#include "core/settings/simple_settings.h"
#include "core/settings/voice_shortcuts.h"
#include "core/storage/app_database.h"
#include "core/storage/audio_prefs.h"
#include "core/storage/daily_sweep.h"
#include "core/storage/secure_store.h"
#include "core/storage/storage_paths.h"
#include "core/storage/store_keys.h"
#include "core/tray/app_tray.h"
#include "core/tray/linux/system_tray_icon.h"
#include "core/tray/tray_prefs.h"
#include "core/update/self_update.h"
#include "core/update/tab_update.h"
#include "core/update/update_config.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/gates/another_tab_view_model.h"
#include "features/home/shell_faces.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_handler.h"
#include "features/notifications/notification_service.h"
#include "features/router/not_found_view_model.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "l10n/app_localizations.h"
#include "shared/design/faces/face_services.h"
#include "shared/design/fonts/bundled_fonts.h"
#include "shared/design/links/support_line.h"
#include "shared/design/links/url_launcher.h"
#include "shared/design/theme/app_theme.h"

namespace ravok::app {

namespace {

template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

// Whether an item named `name` is visible in the tree under `item`.
bool showsItem(const QQuickItem* item, const QString& name) {
  if (!item || !item->isVisible()) return false;
  if (item->objectName() == name) return true;
  const QList<QQuickItem*> children = item->childItems();
  return std::any_of(children.begin(), children.end(),
                     [&name](const QQuickItem* child) { return showsItem(child, name); });
}

}  // namespace

// What lives from its step to the end of the process.
struct DesktopApp::Parts {
  explicit Parts(Clock& clock) : theme(clock) {}

  design::AppTheme theme;
  // Goes after the faces that hand it to the views.
  std::unique_ptr<DesignFaces> designFaces;
  design::FaceServices faces{nullptr, nullptr};
  l10n::Translations translations;
  design::DesktopUrlLauncher launcher;
  std::unique_ptr<QQmlApplicationEngine> engine;
  std::unique_ptr<lifecycle::QtWindowManager> window;
  // The registry's window services read the window through this slot.
  LateWindow windowSlot;
  std::unique_ptr<lifecycle::WindowStateService> placement;
  std::unique_ptr<storage::DailySweep> sweep;
  update::SelfUpdate* selfUpdate = nullptr;
  session::AlwaysHeldTabLock alwaysHeld;
  std::unique_ptr<session::DeviceTab> deviceTab;
  std::shared_ptr<void> accountPages;
  // Before the pages and the root view's layers that follow them. The call holder is the
  // registry's (the voice holder asks it whether a call is on).
  std::shared_ptr<CallStateHolder> call;
  std::unique_ptr<VoiceScreens> voice;
  std::unique_ptr<CallScreens> callScreens;
  // The chats workspace's selection, one per run: it survives switching the shell's branches.
  conversations::ChatWorkspaceCubit chatWorkspace;
  std::unique_ptr<CubitWorkspaceSource> chatWorkspaceSource;
  // The screen held awake while a chat's video plays, one for every chat.
  std::unique_ptr<lifecycle::ScreenSaverInhibitor> awake;
  // The servers workspace's choice, one per run, and the servers' screens and flows; before the
  // shell's pages, which read them, and the links, which open on them.
  servers::ServerWorkspaceCubit serverWorkspace;
  std::shared_ptr<ServerScreens> serverPages;
  std::shared_ptr<ServerPeople> serverPeoplePages;
  std::shared_ptr<ChannelScreens> channelScreens;
  std::shared_ptr<SecretChannelScreens> secretScreens;
  std::shared_ptr<void> homePages;
  std::shared_ptr<void> conversationPages;
  std::shared_ptr<PeoplePages> peoplePages;
  std::shared_ptr<BotPages> botPages;
  std::shared_ptr<SettingsPages> settingsPages;
  // The router's moves for links tapped in messages.
  RouterLinks threadLinks;
  std::unique_ptr<notifications::NotificationGateway> notices;
  std::unique_ptr<tray::AppTray> tray;
  // Last, so that it is waited for before anything else goes.
  GraphicsProbe graphics;
};

DesktopApp::DesktopApp(QStringList arguments, Options options, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), options_(std::move(options)) {
  if (!options_.setting.clock) options_.setting.clock = &Clock::system();
  parts_ = std::make_unique<Parts>(*options_.setting.clock);
  if (!options_.setting.window) options_.setting.window = &parts_->windowSlot;
  if (!options_.setting.links) options_.setting.links = &parts_->threadLinks;
}

DesktopApp::~DesktopApp() {
  // The tray holds the window's closes and the window manager.
  parts_->tray.reset();
  // The window goes before the theme, the faces and the view model it reads.
  parts_->engine.reset();
  design::FaceServices::install(nullptr);
  design::AppTheme::install(nullptr);
}

QQuickWindow* DesktopApp::window() const {
  return parts_->window ? qobject_cast<QQuickWindow*>(parts_->window->window()) : nullptr;
}

void DesktopApp::start() {
  stepTimer_.start();
  run();
}

QCoro::Task<void> DesktopApp::run() {
  std::optional<StartupFailed> failure;
  try {
    co_await runStartup(arguments_, *this);
  } catch (const StartupFailed& e) {
    failure = e;
  }
  if (failure) {
    failed(*failure);
    co_return;
  }
  stepBegins(QString());
  emit finished(0);
}

void DesktopApp::failed(const StartupFailed& failure) {
  parts_->graphics.wait();
  log::failure(logCategory(), QStringLiteral("start-up at \"%1\"").arg(failure.step()),
               QString::fromUtf8(failure.what()));
  if (options_.showFailure) {
    options_.showFailure(failure);
  } else {
    // A plain window that names the step; the process ends with 1 when it closes.
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Ravok"),
                                QStringLiteral("Ravok could not start: the step \"%1\" failed.").arg(failure.step()),
                                QMessageBox::Close);
    box->setTextFormat(Qt::PlainText);
    box->setDetailedText(QString::fromUtf8(failure.what()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { QCoreApplication::exit(1); });
    box->show();
  }
  emit finished(1);
}

void DesktopApp::stepBegins(const QString& label) {
  const double now = double(stepTimer_.nsecsElapsed()) / 1e6;
  if (!stepTimes_.isEmpty()) {
    QPair<QString, double>& last = stepTimes_.last();
    last.second = now - last.second;
    log::debug(logCategory(), QStringLiteral("start-up: %1 %2 ms").arg(last.first).arg(last.second, 0, 'f', 1));
  }
  if (!label.isEmpty()) stepTimes_.append({label, now});
}

session::TabLock& DesktopApp::tabLock() { return options_.tabLock ? *options_.tabLock : parts_->alwaysHeld; }

void DesktopApp::initialiseBinding() {
  // The application exists (the host made it). The fonts, the theme and the texts go in before any
  // view is made: the system's theme and language until the settings are read.
  parts_->graphics.start();
  design::loadBundledFonts();
  design::AppTheme::install(&parts_->theme);
  design::FaceServices::install(&parts_->faces);
  parts_->theme.setDark(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
  parts_->translations.install(settings::resolveEffectiveLanguage(QLocale::system().uiLanguages(), std::nullopt));
}

QCoro::Task<bool> DesktopApp::claimDeviceTab() {
  // One process holds the data folder (the host's single instance): on the desktop the lock grants
  // the claim at once.
  parts_->deviceTab = std::make_unique<session::DeviceTab>(tabLock());
  co_return co_await parts_->deviceTab->start();
}

QCoro::Task<void> DesktopApp::runAnotherTabUntilHeld() {
  // The engine owns the view model and deletes its window first. The take-over completes inside the
  // page's click: the app goes on the next loop turn, after the click has returned.
  parts_->graphics.wait();
  auto* engine = new QQmlApplicationEngine;
  auto* viewModel = new gates::AnotherTabViewModel(*parts_->deviceTab, engine);
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
  engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/AnotherTabApp.qml")));
  if (engine->rootObjects().isEmpty()) {
    delete engine;
    throw std::runtime_error("the another-tab app did not load");
  }
  co_await parts_->deviceTab->held();
  for (QObject* window : engine->rootObjects())
    if (auto* w = qobject_cast<QWindow*>(window)) w->hide();
  engine->deleteLater();
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void DesktopApp::installSecureStorageQueue() {
  storage::installSecureStorageQueue();
  // The store's first call finds its key (the Secret Service over D-Bus, else the key file) and
  // opens its file on the store's worker: asked now, that runs while this thread makes the window,
  // and the placement and the settings read a store that is ready. A failure is only logged: the
  // next call meets it again.
  runDetached(QStringLiteral("secure store warm-up"), storage::appSecureStore().read(storage::setting_keys::themeMode));
}

QCoro::Task<void> DesktopApp::moveSecretsOutOfFormerFolder() {
  storage::moveSecretsOutOfFormerFolder();
  co_return;
}

void DesktopApp::initialiseMediaPlayer() {
  // libmpv refuses to make an engine unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<void> DesktopApp::initialiseWindowManager() {
  parts_->engine = std::make_unique<QQmlApplicationEngine>();
  RootViewParts bare;
  bare.clock = options_.setting.clock;
  root_ = new RootViewModel(std::move(bare), parts_->engine.get());
  // Hidden until the placement shows it (never, for a hidden start). Its layers compile on the
  // engine's loader thread while this one makes the window, and so does a stored session's first
  // page: once the session is in, the shell only has to be made. The window is made once the
  // driver's check, begun with the binding on a worker, has answered.
  if (!loadApp(*parts_->engine, *root_, {{QStringLiteral("visible"), false}, {QStringLiteral("layersLater"), true}},
               {rootLayersUrl(), homeShellView(), chatsPageView()}, [this] {
                 // While the check is still out, this thread makes the engines of the shell's first
                 // faces, which the launch page and the shell lay out after the first frame.
                 home::loadShellFaces([this] { return !parts_->graphics.answered(); });
                 parts_->graphics.wait();
               }))
    throw std::runtime_error("the root view did not load");
  auto* window = qobject_cast<QWindow*>(parts_->engine->rootObjects().value(0));
  if (!window) throw std::runtime_error("the root view is not a window");
  parts_->window = std::make_unique<lifecycle::QtWindowManager>(window);
  options_.setting.window->attach(*parts_->window);
  if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
    // Made while this thread made the window; it shows at the placement's step.
    parts_->graphics.lendContextTo(*quick);
    // Before each frame is synchronised, until the shell has been drawn once: whether it shows it.
    connect(quick, &QQuickWindow::afterAnimating, this, [this, quick] {
      if (shellFrameSeen_.load()) return;
      shellInFrame_ = showsItem(quick->contentItem(), QStringLiteral("home-shell"));
    });
    // On the render thread while the main one waits: what the frame now being drawn shows. Its swap
    // can come after the main thread has already looked at the next frame.
    connect(
        quick, &QQuickWindow::afterSynchronizing, this,
        [this] {
          shellInDrawnFrame_ = shellInFrame_.load();
          pageInDrawnFrame_ = rootViewRuns_.load();
        },
        Qt::DirectConnection);
    connect(
        quick, &QQuickWindow::frameSwapped, this,
        [this, quick] {
          // On the render thread: the time is taken here and kept on the main thread. The first
          // frame shows the bare window; the first after the root view's step, the page; the first
          // with the signed-in home shell, the shell.
          const qint64 at = stepTimer_.nsecsElapsed();
          if (shellInDrawnFrame_ && !shellFrameSeen_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this, at] {
                  shellFrameMs_ = double(at) / 1e6;
                  log::debug(
                      logCategory(),
                      QStringLiteral("start-up: first frame with the shell at %1 ms").arg(double(at) / 1e6, 0, 'f', 1));
                },
                Qt::QueuedConnection);
          }
          const bool withPage = pageInDrawnFrame_;
          std::atomic<bool>& seen = withPage ? pageFrameSeen_ : firstFrameSeen_;
          if (seen.exchange(true)) return;
          QMetaObject::invokeMethod(
              this,
              [this, at, withPage, quick] {
                (withPage ? pageFrameMs_ : firstFrameMs_) = double(at) / 1e6;
                // The render thread keeps engines of its own: those of the shell's first faces, which
                // the page's frame would make in its synchronisation while this thread waits, are
                // made now, while that thread has nothing to draw until the root view's step is over.
                if (!withPage)
                  quick->scheduleRenderJob(QRunnable::create([] { home::loadShellFaces([] { return true; }); }),
                                           QQuickWindow::NoStage);
                log::debug(logCategory(), QStringLiteral("start-up: first frame%1 at %2 ms")
                                              .arg(withPage ? QStringLiteral(" with the page") : QString())
                                              .arg(double(at) / 1e6, 0, 'f', 1));
              },
              Qt::QueuedConnection);
        },
        Qt::DirectConnection);
  }
  co_return;
}

QCoro::Task<void> DesktopApp::setMinimumWindowSize(QSize size) {
  parts_->window->setMinimumSize(size.width(), size.height());
  co_return;
}

void DesktopApp::configureDependencies() { app::configureDependencies(registry_, desktopMakers(options_.setting)); }

QCoro::Task<void> DesktopApp::openDatabase() { co_await the<storage::AppDatabase>(registry_, "AppDatabase").open(); }

void DesktopApp::startDailySweep() {
  parts_->sweep = std::make_unique<storage::DailySweep>(the<storage::AppDatabase>(registry_, "AppDatabase"),
                                                        *options_.setting.clock);
  parts_->sweep->start();
}

QCoro::Task<void> DesktopApp::restoreWindowPlacement(bool show) {
  parts_->placement = std::make_unique<lifecycle::WindowStateService>(
      storage::appSecureStore(), *parts_->window, lifecycle::screenVisibleAreas, *options_.setting.clock);
  co_await parts_->placement->restore(show);
  // The placement is in force before the window first shows (a hidden start shows it later, when
  // the host raises it).
  if (show && !parts_->window->isVisible()) parts_->window->show();
}

void DesktopApp::startWindowPlacement() { parts_->placement->start(); }

QCoro::Task<void> DesktopApp::loadSetting(QString name) {
  // Each setting by its own type; a registration still a placeholder has nothing to load.
  using Load = std::function<QCoro::Task<void>(ServiceRegistry&, const QString&)>;
  auto of = []<typename T>(std::type_identity<T>) -> Load {
    return [](ServiceRegistry& r, const QString& n) { return r.ref<T>(n).load(); };
  };
  static const QHash<QString, Load> loads{
      {QStringLiteral("ReadReceiptToggleService"), of(std::type_identity<settings::ReadReceiptToggleService>())},
      {QStringLiteral("ThemeModeService"), of(std::type_identity<settings::ThemeModeService>())},
      {QStringLiteral("EffectiveLanguage"), of(std::type_identity<settings::EffectiveLanguage>())},
      {QStringLiteral("AutoDownloadPolicyService"), of(std::type_identity<settings::AutoDownloadPolicyService>())},
      {QStringLiteral("ChosenCameraService"), of(std::type_identity<settings::ChosenCameraService>())},
      {QStringLiteral("ChosenMicrophoneService"), of(std::type_identity<settings::ChosenMicrophoneService>())},
      {QStringLiteral("ChosenSpeakerService"), of(std::type_identity<settings::ChosenSpeakerService>())},
      {QStringLiteral("OutputVolumeService"), of(std::type_identity<settings::OutputVolumeService>())},
      {QStringLiteral("NoiseSuppressionService"), of(std::type_identity<settings::NoiseSuppressionService>())},
      {QStringLiteral("AutoGainControlService"), of(std::type_identity<settings::AutoGainControlService>())},
      {QStringLiteral("PushToTalkService"), of(std::type_identity<settings::PushToTalkService>())},
      {QStringLiteral("ToggleShortcutService"), of(std::type_identity<settings::ToggleShortcutService>())},
      {QStringLiteral("LocalAudioPrefs"), of(std::type_identity<storage::LocalAudioPrefs>())},
      {QStringLiteral("CollapsedSectionsService"), of(std::type_identity<settings::CollapsedSectionsService>())},
      {QStringLiteral("EmojiPrefsService"), of(std::type_identity<settings::EmojiPrefsService>())},
      {QStringLiteral("TrayPrefs"), of(std::type_identity<tray::TrayPrefs>())},
  };
  const auto found = loads.constFind(name);
  if (found == loads.cend()) co_return;
  co_await (*found)(registry_, name);
}

// The voice room's services at launch, their settings loaded in the steps before: the stored
// noise suppression level, push-to-talk (told whether the app is active) and the toggle shortcuts.
void DesktopApp::startNoiseSuppressionAtLaunch() {
  runDetached(QStringLiteral("preparing the stored noise suppression level"),
              the<roommedia::NoiseSuppressionLevels>(registry_, "NoiseSuppressionLevels").atLaunch());
}
void DesktopApp::startPushToTalk() {
  auto& talk = the<roommedia::PushToTalk>(registry_, "PushToTalk");
  talk.start();
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &talk,
                   [&talk](Qt::ApplicationState state) { talk.appStateChanged(state == Qt::ApplicationActive); });
}
void DesktopApp::startToggleShortcuts() {
  // The voice holder once the root view has made its screens, the call holder once it is made. A
  // holder set from outside (the call engine's end-to-end driver) takes the slot first.
  the<roommedia::ToggleShortcuts>(registry_, "ToggleShortcuts")
      .start(
          [this]() -> roommedia::CallToggleHolder* {
            if (toggleCall_) return toggleCall_;
            if (parts_->call) return parts_->call.get();
            return &idleCallHolder();
          },
          [this]() -> roommedia::VoiceToggleHolder* {
            if (toggleVoice_) return toggleVoice_;
            if (parts_->voice) return parts_->voice.get();
            return &idleVoiceHolder();
          });
}

CallStateHolder* DesktopApp::callHolder() const { return parts_->call.get(); }

void DesktopApp::setToggleHolders(roommedia::CallToggleHolder* call, roommedia::VoiceToggleHolder* voice) {
  toggleCall_ = call;
  toggleVoice_ = voice;
}

QCoro::Task<void> DesktopApp::leaveRooms() {
  return leaveRoomsAndCall(RoomHolders{parts_->voice.get(), parts_->call.get()});
}

QCoro::Task<void> DesktopApp::ensureMediaStoreReady() {
  co_await the<media::MediaStore>(registry_, "MediaStore").ensureReady();
}
QCoro::Task<void> DesktopApp::startTray() {
  auto& language = the<settings::EffectiveLanguage>(registry_, "EffectiveLanguage");
  // The notice goes through the notifications' service, set up first; its click raises the window
  // through their handler.
  co_await the<notifications::NotificationService>(registry_, "NotificationService").initialize();
  parts_->notices = std::make_unique<notifications::NotificationGateway>(
      [&language] { return l10n::AppLocalizations::lookup(language.locale()); }, appDesktopNotifications(registry_));
  tray::AppTrayServices services;
  services.prefs = &the<tray::TrayPrefs>(registry_, "TrayPrefs");
  services.language = &language;
  services.window = parts_->window.get();
  services.trayAvailable = tray::SystemTrayIcon::available;
  services.closeSocket = [&ws = the<network::WsManager>(registry_, "WsManager")] { return ws.stop(); };
  services.closeDatabase = [&db = the<storage::AppDatabase>(registry_, "AppDatabase")] { return db.close(); };
  services.noticeClose = [notices = parts_->notices.get()] {
    return tray::noticeClose([notices] { return notices->showDesktopTrayNotice(); });
  };
  services.clock = options_.setting.clock;
  services.voiceHolder = [this]() -> lifecycle::VoiceRoomHolder* { return parts_->voice.get(); };
  services.callHolder = [this]() -> lifecycle::CallHolder* { return parts_->call.get(); };
  services.exitProcess = options_.exitProcess;
  parts_->tray = tray::appTray(std::move(services));
  co_await parts_->tray->controller().start();
}

tray::AppTray* DesktopApp::tray() const { return parts_->tray.get(); }

void DesktopApp::watchAppUpdate() {
  network::AppUpdateHooks hooks;
  hooks.ask = [&api = the<network::AppUpdateApi>(registry_, "AppUpdateApi")] { return api.ask(); };
  hooks.leaveVoiceAndHangUp = [this] { runDetached(QStringLiteral("leaving the rooms for an update"), leaveRooms()); };
  hooks.stopWebSocket = [&ws = the<network::WsManager>(registry_, "WsManager")] { ws.stop(); };
  network::AppUpdateWatch* watch =
      network::watchAppUpdate(the<network::AppUpdateStore>(registry_, "AppUpdateStore"), std::move(hooks),
                              the<network::WsManager>(registry_, "WsManager"), this);
  // The build-files flag of browser builds (never raised here) reaches the same watch.
  connect(&the<update::BuildFilesGone>(registry_, "BuildFilesGone"), &update::BuildFilesGone::goneChanged, watch,
          &network::AppUpdateWatch::onBuildFilesGone);
}

void DesktopApp::watchAccountSuspension() {
  session::SuspensionWatchHooks hooks;
  hooks.probe = [&api = the<network::AccountSuspensionApi>(registry_, "AccountSuspensionApi")] { return api.probe(); };
  hooks.stopSocket = [&ws = the<network::WsManager>(registry_, "WsManager")] { return ws.stop(); };
  hooks.leaveRooms = [this] { return leaveRooms(); };
  session::watchAccountSuspension(the<session::AccountSuspensionStore>(registry_, "AccountSuspensionStore"),
                                  std::move(hooks), the<network::WsManager>(registry_, "WsManager"), this);
}

QCoro::Task<void> DesktopApp::startSelfUpdate() {
  parts_->selfUpdate = &the<update::SelfUpdate>(registry_, "SelfUpdate");
  connect(parts_->selfUpdate, &update::SelfUpdate::stateChanged, this,
          [this] { root_->showSelfUpdate(parts_->selfUpdate->state()); });
  co_await parts_->selfUpdate->start();
}

void DesktopApp::watchDeviceTabLoss() {
  session::TabLossHooks hooks;
  hooks.stopSocket = [&ws = the<network::WsManager>(registry_, "WsManager")] { return ws.stop(); };
  hooks.leaveRooms = [this] { return leaveRooms(); };
  hooks.last = [] {};
  session::holdUntilLost(tabLock(), std::move(hooks));
}

void DesktopApp::followTheme() {
  const settings::ThemeMode mode = the<settings::ThemeModeService>(registry_, "ThemeModeService").mode();
  // Qt 6.4 has no colour-scheme request: the system's choice is read off its palette.
  const bool systemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  parts_->theme.setDark(mode == settings::ThemeMode::dark || (mode == settings::ThemeMode::system && systemDark));
}

void DesktopApp::followLanguage() {
  const QString locale = the<settings::EffectiveLanguage>(registry_, "EffectiveLanguage").locale();
  if (locale == parts_->engine->uiLanguage()) return;
  parts_->translations.install(locale);
  parts_->engine->setUiLanguage(locale);
  parts_->engine->retranslate();
}

void DesktopApp::runRootView() {
  ServiceRegistry& r = registry_;
  auto& bloc = the<auth::AuthBloc>(r, "AuthBloc");
  auto& router = the<navigation::Router>(r, "Router");
  auto& themeMode = the<settings::ThemeModeService>(r, "ThemeModeService");

  followTheme();
  connect(&themeMode, &settings::SettingsService::changed, this, &DesktopApp::followTheme);
  // Faces and names of every view follow the face directory and the avatar cache.
  parts_->designFaces = std::make_unique<DesignFaces>(the<media::FaceDirectory>(r, "FaceDirectory"),
                                                      the<media::AvatarCache>(r, "AvatarCache"));
  parts_->faces.registerServices(parts_->designFaces.get(), parts_->designFaces.get());
  followLanguage();
  connect(&the<settings::EffectiveLanguage>(r, "EffectiveLanguage"), &settings::EffectiveLanguage::localeChanged, this,
          &DesktopApp::followLanguage);

  pages_.add(QStringLiteral("LaunchPage"),
             {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Router/LaunchPage.qml")), {}});
  pages_.add(QStringLiteral("NotFoundPage"),
             {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Router/NotFoundPage.qml")),
              [&router](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                QPointer<navigation::Router> to(&router);
                return new router::NotFoundViewModel(
                    page.location,
                    [to] {
                      if (to) to->go(QStringLiteral("/home"));
                    },
                    parent);
              }});
  AccountPagesParts account;
  account.clock = options_.setting.clock;
  account.translations = &parts_->translations;
  account.overlays = &root_->overlays();
  account.router = &router;
  account.session = &bloc;
  account.authApi = &the<network::AuthApi>(r, "AuthApi");
  account.deviceApi = &the<network::DeviceApi>(r, "DeviceApi");
  account.admitter = &the<session::SessionAdmitter>(r, "SessionAdmitter");
  account.launcher = &parts_->launcher;
  account.chooseDarkTheme = [&themeMode](bool dark) {
    themeMode.setMode(dark ? settings::ThemeMode::dark : settings::ThemeMode::light);
  };
  parts_->accountPages = addAccountPages(pages_, std::move(account));
  parts_->call = r.get<CallStateHolder>(QStringLiteral("ActiveCallProbe"));
  VoiceScreensParts voiceParts{&r, &router, &parts_->translations, &root_->overlays(), {}, {}, nullptr};
  // The server as the list knows it (its role and permissions), else as the voice channel names it.
  voiceParts.showInWorkspace = [this, &r](const QString& serverId, const QString& channelId, const QString& name) {
    navigation::ChannelRouteArgs channel{serverId,           channelId,    name,        network::ServerRole::member,
                                         ChannelKind::voice, std::nullopt, std::nullopt};
    if (const auto* ready = r.ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc")).ready()) {
      for (const servers::ServerRow& row : ready->servers) {
        if (row.id != serverId) continue;
        channel.role = row.role;
        channel.permissions = row.permissions;
        channel.serverName = row.name;
      }
    }
    const auto& shown = parts_->serverWorkspace.state().server;
    if (!shown || shown->serverId != serverId) {
      parts_->serverWorkspace.selectServer(navigation::ServerRouteArgs{serverId, channel.serverName.value_or(QString()),
                                                                       channel.role, channel.permissions});
    }
    parts_->serverWorkspace.selectChannel(channel);
  };
  auto& serverList = r.ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
  voiceParts.serverList = &serverList;
  voiceParts.serverNameOf = [&serverList](const QString& serverId) -> std::optional<QString> {
    if (const auto* ready = serverList.ready()) {
      for (const servers::ServerRow& row : ready->servers) {
        if (row.id == serverId) return row.name;
      }
    }
    return std::nullopt;
  };
  parts_->voice = std::make_unique<VoiceScreens>(std::move(voiceParts));
  addVoicePages(pages_, *parts_->voice);
  parts_->callScreens =
      std::make_unique<CallScreens>(CallScreensParts{&r, &router, &parts_->translations, &root_->overlays()});
  parts_->callScreens->addPages(pages_);
  HomePagesParts home;
  home.call = parts_->call.get();
  home.voice = parts_->voice.get();
  home.callStripView = CallScreens::stripView();
  home.callStripModel = parts_->callScreens->strip();
  home.openStartChat = [this](QObject* context) { openStartChat(parts_->conversationPages, context); };
  home.translations = &parts_->translations;
  home.overlays = &root_->overlays();
  home.router = &router;
  home.session = &bloc;
  home.registry = &r;
  parts_->chatWorkspaceSource = std::make_unique<CubitWorkspaceSource>(parts_->chatWorkspace);
  home.chats = parts_->chatWorkspaceSource.get();
  ServerScreensParts servers;
  servers.translations = &parts_->translations;
  servers.overlays = &root_->overlays();
  servers.router = &router;
  servers.registry = &r;
  servers.workspace = &parts_->serverWorkspace;
  servers.voice = parts_->voice.get();
  servers.voicePanes = parts_->voice->voicePanes();
  servers.windowSize = [this] {
    QQuickWindow* w = window();
    return w ? QSizeF(w->size()) : QSizeF();
  };
  ChannelScreensParts channels;
  channels.translations = &parts_->translations;
  channels.overlays = &root_->overlays();
  channels.registry = &r;
  channels.router = &router;
  channels.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  channels.windowSize = servers.windowSize;
  channels.people = serverDoorsOver([this] { return parts_->peoplePages.get(); });
  parts_->channelScreens = std::make_shared<ChannelScreens>(std::move(channels));
  servers.channelBodies = [screens = parts_->channelScreens.get()](
                              std::shared_ptr<servers::ChannelChatBloc> chat, const navigation::ChannelRouteArgs& args,
                              bool wide) { return screens->body(std::move(chat), args, wide); };
  SecretChannelScreensParts secrets;
  secrets.translations = &parts_->translations;
  secrets.overlays = &root_->overlays();
  secrets.registry = &r;
  secrets.clock = options_.setting.clock;
  secrets.awake = [this]() -> lifecycle::IdleInhibitor* { return parts_->awake.get(); };
  secrets.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  secrets.windowSize = servers.windowSize;
  secrets.people = serverDoorsOver([this] { return parts_->peoplePages.get(); });
  secrets.router = &router;
  parts_->secretScreens = std::make_shared<SecretChannelScreens>(std::move(secrets));
  servers.secretBodies = [screens = parts_->secretScreens.get()](std::shared_ptr<servers::SecretChannelBloc> secret,
                                                                 const navigation::ChannelRouteArgs& args, bool wide) {
    return screens->body(std::move(secret), args, wide);
  };
  BotPagesParts bots;
  bots.clock = options_.setting.clock;
  bots.translations = &parts_->translations;
  bots.overlays = &root_->overlays();
  bots.router = &router;
  bots.registry = &r;
  bots.windowSize = servers.windowSize;
  // The server screens are made next: reached through their flows when a bot was added.
  bots.openServerAfterAdd = [this](const QString& serverId) {
    if (parts_->serverPages) servers::openServerAfterAdd(parts_->serverPages->flows().openers, serverId);
  };
  parts_->botPages = addBotPages(pages_, std::move(bots));
  servers.bots = parts_->botPages;
  // The people and conversation screens are made below: reached through their pages when used.
  servers.people = serverDoorsOver([this] { return parts_->peoplePages.get(); });
  servers.ensureDirectConversation = [this](QString userId) {
    return ensureDirectConversation(parts_->conversationPages, std::move(userId));
  };
  ServerCardDoors cardDoors;
  cardDoors.showNewChat = [this](QObject* context, QString userId) {
    openNewChat(parts_->conversationPages, context, userId);
  };
  cardDoors.rootFriends = [this]() -> people::FriendsCubit* {
    return parts_->peoplePages ? parts_->peoplePages->rootFriends() : nullptr;
  };
  cardDoors.presence = [this]() -> conversations::PresenceFacts* {
    return parts_->peoplePages ? &parts_->peoplePages->presence() : nullptr;
  };
  parts_->serverPeoplePages = addServerPeoplePages(pages_, servers, std::move(cardDoors));
  servers.serverPeople = parts_->serverPeoplePages.get();
  parts_->serverPages = addServerPages(pages_, std::move(servers));
  addChannelPage(
      pages_, parts_->channelScreens, [pages = parts_->serverPages.get()] { return pages->env(); },
      [pages = parts_->serverPages.get()] { return pages->levels(); },
      [pages = parts_->serverPages.get()] {
        const servers::ServerWorkspaceParts w = pages->workspaceParts();
        return ChannelPageCards{w.cards, w.blocs.membersFor};
      });
  addSecretChannelPage(
      pages_, parts_->secretScreens, [pages = parts_->serverPages.get()] { return pages->env(); },
      [pages = parts_->serverPages.get()] { return pages->levels(); },
      [pages = parts_->serverPages.get()] { return pages->readerCalls(); },
      [pages = parts_->serverPages.get()] {
        const servers::ServerWorkspaceParts w = pages->workspaceParts();
        return ChannelPageCards{w.cards, w.blocs.membersFor};
      });
  home.servers = parts_->serverPages.get();
  // The settings screens are made below: reached through their pages when used.
  home.openFeedback = [this](QObject* context) {
    if (parts_->settingsPages) parts_->settingsPages->openFeedback(context);
  };
  home.afterShell = [this](QObject* shell) {
    if (parts_->settingsPages) parts_->settingsPages->afterShell(shell);
  };
  parts_->homePages = addHomePages(pages_, home);
  PeoplePagesParts people;
  people.clock = options_.setting.clock;
  people.translations = &parts_->translations;
  people.overlays = &root_->overlays();
  people.router = &router;
  people.registry = &r;
  people.windowSize = [this] {
    QQuickWindow* w = window();
    return w ? QSizeF(w->size()) : QSizeF();
  };
  // The conversation screens are made next: reached through their pages when used.
  people.conversations.showNewChat = [this](QObject* context, QString userId) {
    openNewChat(parts_->conversationPages, context, userId);
  };
  people.conversations.ensureDirectConversation = [this](QString userId) {
    return ensureDirectConversation(parts_->conversationPages, std::move(userId));
  };
  people.conversations.placeCall = [this](QObject* context, QString conversationId, bool video) {
    return placeCallFromConversation(parts_->conversationPages, context, std::move(conversationId), video);
  };
  people.call = parts_->call.get();
  people.serverWorkspace = &parts_->serverWorkspace;
  people.faces = &parts_->faces;
  parts_->peoplePages = addPeoplePages(pages_, std::move(people));
  ConversationPagesParts conversations;
  conversations.clock = options_.setting.clock;
  conversations.translations = &parts_->translations;
  conversations.overlays = &root_->overlays();
  conversations.router = &router;
  conversations.windowSize = [this] {
    QQuickWindow* w = window();
    return w ? QSizeF(w->size()) : QSizeF();
  };
  conversations.copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  conversations.workspace = &parts_->chatWorkspace;
  parts_->awake = std::make_unique<lifecycle::ScreenSaverInhibitor>();
  conversations.awake = parts_->awake.get();
  conversations.people = &parts_->peoplePages->conversationDoors();
  conversations.peoplePages = parts_->peoplePages.get();
  conversations.presence = &parts_->peoplePages->presence();
  parts_->conversationPages = addConversationPages(pages_, r, std::move(conversations));
  SettingsPagesParts settingsParts;
  settingsParts.clock = options_.setting.clock;
  settingsParts.translations = &parts_->translations;
  settingsParts.overlays = &root_->overlays();
  settingsParts.router = &router;
  settingsParts.session = &bloc;
  settingsParts.registry = &r;
  settingsParts.launcher = &parts_->launcher;
  settingsParts.windowSize = [this] {
    QQuickWindow* w = window();
    return w ? QSizeF(w->size()) : QSizeF();
  };
  settingsParts.call = parts_->call.get();
  settingsParts.voice = parts_->voice.get();
  settingsParts.accountPages = parts_->accountPages;
  settingsParts.peoplePages = parts_->peoplePages;
  settingsParts.botPages = parts_->botPages;
  settingsParts.refreshServerList = [this] { refreshServerList(parts_->homePages); };
  parts_->settingsPages = addSettingsPages(pages_, std::move(settingsParts));

  RootViewParts root;
  root.updates = &the<network::AppUpdateStore>(r, "AppUpdateStore");
  root.suspension = &the<session::AccountSuspensionStore>(r, "AccountSuspensionStore");
  root.router = &router;
  root.pages = &pages_;
  root.clock = options_.setting.clock;
  QPointer<auth::AuthBloc> owner(&bloc);
  root.restoreSession = [owner] {
    if (owner) owner->add(auth::SessionRestoreRequested{});
  };
  update::SelfUpdate* updater = parts_->selfUpdate;
  auto launch = [this](const QString& address) { parts_->launcher.launch(QUrl(address)); };
  root.pageActions.install = [updater] {
    if (updater) updater->install();
  };
  root.pageActions.openAddress = launch;
  root.promptActions.install = [updater] {
    if (updater) updater->installFromPrompt();
  };
  root.promptActions.later = [updater] {
    if (updater) updater->later();
  };
  root.promptActions.closeFailedPrompt = [updater] {
    if (updater) updater->closeFailedPrompt();
  };
  root.promptActions.openAddress = launch;
  if (updater) root.downloadAddress = updater->downloadAddress().toString();
  auto& suspensionApi = the<network::AccountSuspensionApi>(r, "AccountSuspensionApi");
  auto& ws = the<network::WsManager>(r, "WsManager");
  // The start's last mark: the socket up, when the app is live to the service.
  connect(&ws, &network::WsManager::stateChanged, this, [this](network::WsConnectionState state) {
    if (state != network::WsConnectionState::Connected || connectedMs_ >= 0) return;
    connectedMs_ = double(stepTimer_.nsecsElapsed()) / 1e6;
    log::debug(logCategory(), QStringLiteral("start-up: connected at %1 ms").arg(connectedMs_, 0, 'f', 1));
  });
  root.suspendedHooks.recheck = [&store = *root.suspension, &suspensionApi, &ws] {
    return session::recheckSuspension(
        store, [&suspensionApi] { return suspensionApi.probe(); }, [&ws] { return ws.start(); });
  };
  root.suspendedHooks.signOut = [owner] {
    if (owner) owner->add(auth::SignOutRequested{});
  };
  root.suspendedHooks.writeToSupport = [this] { design::writeToSupport(parts_->launcher); };
  root.tabUpdate = &the<update::TabUpdate>(r, "TabUpdate");
  root.call = parts_->call.get();
  root.callFollowers = [this, call = parts_->call.get()] {
    QList<std::shared_ptr<home::CallFollower>> followers = makeCallFollowers(*call);
    followers << doorbellFollower(*call, registry_);
    return followers;
  };
  root.voice = parts_->voice.get();
  root.voiceBar = parts_->voice ? parts_->voice->voiceBar() : nullptr;
  root.callStrip = parts_->callScreens ? parts_->callScreens->strip() : nullptr;
  // Links tapped in messages: app links through the door and the router, the emoji row's recents.
  root.threadKit.door = &the<deeplink::AppLinkDoor>(r, "AppLinkDoor");
  parts_->threadLinks.attach(router);
  // An invite link, tapped in a chat or handed in from outside, opens the join flow over the app.
  parts_->threadLinks.setMountedContext(parts_->serverPages.get());
  root.threadKit.links = &parts_->threadLinks;
  root.threadKit.emojiPrefs = &the<settings::EmojiPrefsService>(r, "EmojiPrefsService");
  root.threadKit.translations = &parts_->translations;
  root.reloadTab = [] {};  // a desktop window has no tab to reload
  root.quit = [this] {
    if (parts_->tray) parts_->tray->controller().quit();
  };
  // Before the root view asks the session to restore the stored one.
  parts_->settingsPages->watchStart();
  root_->attach(std::move(root));
  connect(&bloc, &StateHolderBase::stateChanged, root_, [this, owner] {
    if (owner)
      root_->sessionChanged(std::holds_alternative<auth::SignedOut>(owner->state()), auth::signingOut(owner->state()));
  });
  if (updater) root_->showSelfUpdate(updater->state());
  openKeptLinks();
  // The routed layer loads on the next loop turn (a timer started by `attach`); a zero timer started
  // now fires after it, when the page exists.
  QTimer::singleShot(0, this, [this] { rootViewRuns_ = true; });
}

void DesktopApp::openLink(const QString& link) {
  keptLinks_.append(link);
  if (linksOpen_) openKeptLinks();
}

void DesktopApp::openKeptLinks() {
  linksOpen_ = true;
  auto& door = the<deeplink::AppLinkDoor>(registry_, "AppLinkDoor");
  for (const QString& link : std::exchange(keptLinks_, {})) door.open(QUrl(link));
}

}  // namespace ravok::app
