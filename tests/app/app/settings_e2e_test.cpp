// The settings screens in the real app against the loopback service (a process of its own), the
// window driven by mouse and keys under Xvfb. Ayşe opens every category in the workspace and in
// the narrow list, chooses the dark theme and Turkish on their pages and the window follows in
// place (Qt's own file chooser too), sends feedback from the shell's rail (the service holds it
// with the running platform), is shown what's new after a restored start with a stored marker of
// 1.0.9, and signs out from Settings (her device is revoked). Then she deletes her account: it
// owns a server with one more member (Cem, a sync core in this process) and a bot; she hands the
// server over by its typed name, a wrong password shows its line, the right one signs her out, and
// neither her data folder nor her secure store keeps anything of the account, nor the service
// anything of her id but the channel message Cem still sees as a deleted account's. And an app
// whose access token expired while its socket was down, with no request of its own to refresh it,
// renews it and is back online: a friend request reaches its window. Pictures go to
// build/<preset>/view-shots ("e2e-settings-...").

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "app_driver.h"
#include "core/media/media_store.h"
#include "core/navigation/router.h"
#include "core/network/api_client_module.h"
#include "core/network/auth_api.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/user_api.h"
#include "core/network/ws_manager.h"
#include "core/settings/notification_switch.h"
#include "core/settings/simple_settings.h"
#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"
#include "support/temp_dir.h"
#include "sync_core.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::shown;

class SettingsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(data.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
  }
  void TearDown() override {
    ayse.reset();
    service.stop();
  }
  void open() {
    ayse = std::make_unique<Driver>(base, QStringLiteral("settings"));
    ASSERT_TRUE(ayse->ok);
    ayse->width(1100);
  }
  void signUp() {
    ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"), password,
                             [&](const QString& email) { return service.mailedCode(email); }));
  }
  // A test control's answer (what follows " = "); empty when refused or none came.
  QString control(const QString& line) {
    service.write(line);
    QString value;
    const QString done = QStringLiteral("control: done ") + line;
    waitUntil([&] {
      const QString printed = service.printed();
      const qsizetype at = printed.lastIndexOf(done);
      if (at < 0) return printed.contains(QStringLiteral("control: refused ") + line);
      value = printed.mid(at + done.size()).section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(" = "), 1);
      return true;
    });
    return value;
  }
  QString text(const QString& name, const char* property = "text") {
    QQuickItem* item = ayse->item(name);
    return item ? item->property(property).toString() : QString();
  }
  // The settings page's view model (its workspace selects categories as a click would).
  QObject* settingsModel() {
    QQuickItem* page = ayse->await(QStringLiteral("page:/settings"));
    if (!page) return nullptr;
    for (QQuickItem* child : page->findChildren<QQuickItem*>()) {
      const QVariant model = child->property("viewModel");
      if (QObject* object = model.value<QObject*>();
          object && QByteArray(object->metaObject()->className()).endsWith("SettingsPageViewModel"))
        return object;
    }
    return nullptr;
  }
  bool openSettings() {
    return waitUntil([&] {
      ayse->click(QStringLiteral("rail-settings"), 1000);
      return shown(ayse->item(QStringLiteral("page:/settings")));
    });
  }
  std::optional<QString> secret(const QString& key) { return ravok::test::await(storage::appSecureStore().read(key)); }

  ravok::test::TempDir data;
  test::DevServiceProcess service;
  QString base;
  // The password the sync core signs in with (the revocation is checked through a new sign-in).
  const QString password = QStringLiteral("password1");
  std::unique_ptr<Driver> ayse;
};

const QStringList kCategories = {"profile",  "devices", "privacy",     "blocked", "password", "appearance",
                                 "language", "media",   "voice-video", "windows", "storage",  "about"};

TEST_F(SettingsE2eTest, PagesPreferencesFeedbackWhatsNewAndSignOut) {
  open();
  signUp();
  ASSERT_TRUE(openSettings());
  QObject* model = settingsModel();
  ASSERT_NE(model, nullptr);

  // Every category in the workspace, then the dark theme and Turkish chosen on their pages.
  for (const QString& id : kCategories) {
    QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, id));
    ASSERT_NE(ayse->await(QStringLiteral("settings-detail-") + id), nullptr) << id.toStdString();
    if (id == QLatin1String("storage")) {
      EXPECT_NE(ayse->await(QStringLiteral("storage_empty")), nullptr) << "nothing kept yet: the empty state shows";
    }
    ayse->picture(QStringLiteral("workspace-") + id);
  }
  EXPECT_EQ(ayse->item(QStringLiteral("settings_notifications_row")), nullptr) << "never on this build";
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("appearance")));
  ASSERT_TRUE(ayse->click(QStringLiteral("theme_mode_dark")));
  auto& theme = ayse->app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
  EXPECT_TRUE(waitUntil([&] { return theme.mode() == settings::ThemeMode::dark; }));
  QTest::qWait(600);  // the theme's change of colours runs its course
  const QColor canvas = ayse->app->window()->grabWindow().pixelColor(1050, 700);
  EXPECT_LT(canvas.lightness(), 80) << "the window turned dark in place";
  ayse->picture(QStringLiteral("dark-appearance"));
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("language")));
  ASSERT_TRUE(ayse->click(QStringLiteral("language_tr")));
  EXPECT_TRUE(waitUntil([&] { return model->property("title").toString() == QStringLiteral("Ayarlar"); }));
  ayse->picture(QStringLiteral("dark-tr-language"));
  // Qt's own texts follow: the file chooser of the profile photo speaks Turkish.
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("profile")));
  ASSERT_TRUE(ayse->click(QStringLiteral("avatar_set_button")));
  QFileDialog* chooser = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) chooser = dialog;
    }
    return chooser != nullptr;
  }));
  const auto label = [&](const char* name) {
    auto* found = chooser->findChild<QLabel*>(QString::fromLatin1(name));
    return found ? found->text() : QString();
  };
  EXPECT_EQ(label("lookInLabel"), "Arama konumu:");
  EXPECT_EQ(label("fileNameLabel"), "Dosya a&dı:");
  auto* buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  ASSERT_TRUE(buttons->button(QDialogButtonBox::Open) && buttons->button(QDialogButtonBox::Cancel));
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), "&Aç");
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "İptal");
  if (const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS"); !folder.isEmpty()) {
    QTest::qWait(300);
    chooser->grab().save(QDir(folder).filePath(QStringLiteral("e2e-settings-tr-file-chooser.png")));
  }
  chooser->reject();
  ASSERT_TRUE(waitUntil([&] { return !chooser->isVisible(); }));
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("language")));
  ASSERT_TRUE(ayse->click(QStringLiteral("language_system")));
  EXPECT_EQ(secret(storage::setting_keys::languageChoice), std::nullopt) << "\"System default\" deletes the key";
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("windows")));
  ASSERT_TRUE(ayse->click(QStringLiteral("tray_starts_with_windows_switch")));
  EXPECT_TRUE(waitUntil([&] { return secret(storage::shell_keys::trayStartsWithWindows) == QStringLiteral("false"); }));
  ASSERT_TRUE(ayse->click(QStringLiteral("tray_starts_with_windows_switch")));
  EXPECT_TRUE(waitUntil([&] { return secret(storage::shell_keys::trayStartsWithWindows) == QStringLiteral("true"); }));
  QMetaObject::invokeMethod(model, "selectCategory", Q_ARG(QString, QStringLiteral("appearance")));
  ASSERT_TRUE(ayse->click(QStringLiteral("theme_mode_light")));

  // The narrow list: every entry pushes its page, whose back returns to the list.
  ayse->width(600);
  ASSERT_NE(ayse->await(QStringLiteral("settings-list")), nullptr);
  ayse->picture(QStringLiteral("list"));
  {
    // Scrolled to its end, the list's last row stands clear of the bottom navigation bar.
    QQuickItem* list = ayse->await(QStringLiteral("settings-list"));
    QQuickItem* bar = ayse->await(QStringLiteral("shell-tab-bar"));
    ASSERT_TRUE(list && bar && bar->isVisible());
    list->setProperty("contentY", std::max<qreal>(0, list->property("contentHeight").toReal() - list->height()));
    QTest::qWait(100);
    QQuickItem* last = ayse->await(QStringLiteral("settings_delete_account_row"));
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y(), bar->mapToScene(QPointF(0, 0)).y());
    ayse->picture(QStringLiteral("list-end"));
    list->setProperty("contentY", 0);
  }
  auto& router = ayse->app->registry().ref<navigation::Router>(QStringLiteral("Router"));
  for (const QString& id : kCategories) {
    const QString row = id == "profile"       ? QStringLiteral("settings_profile_row")
                        : id == "appearance"  ? QStringLiteral("settings_theme_row")
                        : id == "blocked"     ? QStringLiteral("settings_blocked_users_row")
                        : id == "voice-video" ? QStringLiteral("settings_voice_video_row")
                                              : QStringLiteral("settings_") + id + QStringLiteral("_row");
    // Scrolled into view first, as a user would.
    QQuickItem* list = ayse->await(QStringLiteral("settings-list"));
    QQuickItem* target = ayse->await(row);
    ASSERT_TRUE(list && target) << row.toStdString();
    // Clear of the bottom navigation bar of the compact shell.
    const qreal top = target->mapToScene(QPointF(0, 0)).y();
    if (top > 400) {
      const qreal most = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
      list->setProperty("contentY", std::min(most, list->property("contentY").toReal() + top - 200));
      QTest::qWait(100);
    }
    ASSERT_TRUE(ayse->clickItem(target)) << row.toStdString();
    ASSERT_TRUE(ayse->onPage(QStringLiteral("/settings/") + id)) << id.toStdString();
    if (id == QLatin1String("storage")) {
      EXPECT_NE(ayse->await(QStringLiteral("storage_empty")), nullptr);
    }
    ayse->picture(QStringLiteral("page-") + id, 500);
    router.pop();
    ASSERT_NE(ayse->await(QStringLiteral("settings-list")), nullptr);
  }
  // Not listed on this build, the notifications page still answers its route with its switch:
  // turning it on records the choice, and the switch stays off.
  router.push(QStringLiteral("/settings/notifications"));
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/settings/notifications")));
  QQuickItem* notices = ayse->await(QStringLiteral("notifications_switch"));
  ASSERT_NE(notices, nullptr) << "the page's switch, not a stand-in";
  EXPECT_FALSE(notices->property("checked").toBool());
  ASSERT_TRUE(ayse->click(QStringLiteral("notifications_switch")));
  EXPECT_TRUE(waitUntil([&] { return secret(settings::NotificationSwitch::kSwitchedOff) == QStringLiteral("false"); }));
  EXPECT_FALSE(notices->property("checked").toBool()) << "no browser grants notices here";
  ayse->picture(QStringLiteral("page-notifications"), 500);
  router.pop();
  ASSERT_NE(ayse->await(QStringLiteral("settings-list")), nullptr);
  ayse->width(1100);

  // Feedback from the rail reaches the service; the sheet thanks with a toast.
  ASSERT_TRUE(ayse->click(QStringLiteral("rail-feedback")));
  ASSERT_NE(ayse->await(QStringLiteral("feedback-words")), nullptr);
  ASSERT_TRUE(ayse->type(QStringLiteral("feedback-words"), QStringLiteral("more themes please")));
  ayse->picture(QStringLiteral("feedback"));
  ASSERT_TRUE(ayse->click(QStringLiteral("feedback-send")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("feedback-words"))); }));
  EXPECT_EQ(control(QStringLiteral("feedback ayse@example.com")), "bug 1.0.11 linux more themes please");

  // Storage lists a photo kept as a download keeps it (the service no longer holds it) and frees
  // it once confirmed.
  auto& store = ayse->app->registry().ref<media::MediaStore>(QStringLiteral("MediaStore"));
  const QString key = QStringLiteral("dm/0f8fad5b-d9cb-469f-a165-70867728950e");
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPEG");
  const QString path =
      ravok::test::await(store.save(jpeg, std::nullopt, QStringLiteral("beach.jpg"),
                                    media::MediaOwner::direct(QStringLiteral("c-1"), QStringLiteral("m-1")), key));
  ASSERT_TRUE(QFileInfo::exists(path));
  ASSERT_TRUE(openSettings());
  QMetaObject::invokeMethod(settingsModel(), "selectCategory", Q_ARG(QString, QStringLiteral("storage")));
  ASSERT_NE(ayse->await(QStringLiteral("storage_item_") + key), nullptr);
  ayse->picture(QStringLiteral("storage-photo"));
  ASSERT_TRUE(ayse->click(QStringLiteral("storage_free_") + key));
  ASSERT_TRUE(ayse->click(QStringLiteral("storage_only_copy_confirm_delete")));
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("storage_item_") + key)); }));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_NE(ayse->await(QStringLiteral("storage_empty")), nullptr) << "the last file freed";
  ayse->picture(QStringLiteral("storage-freed"));

  // A stored marker of 1.0.9: the restored start shows 1.0.11 and 1.0.10.
  ravok::test::await(storage::appSecureStore().write(storage::setting_keys::whatsNewSeen, QStringLiteral("1.0.9")));
  ravok::test::await(storage::secureStorageIdle());
  ayse.reset();
  open();
  ASSERT_NE(ayse->await(QStringLiteral("whats-new-sheet"), 20000), nullptr);
  ayse->picture(QStringLiteral("whats-new"), 600);
  ASSERT_TRUE(ayse->click(QStringLiteral("whats-new-got-it")));
  EXPECT_TRUE(waitUntil([&] { return secret(storage::setting_keys::whatsNewSeen) == QStringLiteral("1.0.11"); }));

  // Sign-out from Settings asks, revokes this device and returns to sign-in.
  const QString userId = ayse->userId();
  ASSERT_TRUE(openSettings());
  ASSERT_TRUE(ayse->click(QStringLiteral("settings_sign_out_row")));
  ASSERT_NE(ayse->await(QStringLiteral("confirm-dialog")), nullptr);
  ayse->picture(QStringLiteral("sign-out-question"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/auth")));
  EXPECT_EQ(control(QStringLiteral("holdings ") + userId).count(QStringLiteral("devices.user_id")), 1)
      << "the revoked device's row";
  devservice::test::SyncCore probe{QUrl(base)};
  probe.login(QStringLiteral("ayse@example.com"));
  const QList<network::DeviceRow> devices = ravok::test::await(probe.devices->listMyDevices()).devices;
  EXPECT_EQ(devices.size(), 1) << "only the probe's own device is active";
}

TEST_F(SettingsE2eTest, DeletionHandsTheServerOverAndLeavesNothingOfTheAccount) {
  open();
  signUp();
  const QString ayseId = ayse->userId();
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));

  // Ayşe's server, with Cem in it, a bot she made, and a message of hers.
  auto& servers = ayse->app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi"));
  const QString club = ravok::test::await(servers.createServer(QStringLiteral("Club"))).id;
  ASSERT_FALSE(club.isEmpty());
  const QString code = control(QStringLiteral("invite ") + club);
  ASSERT_FALSE(code.isEmpty());
  ravok::test::await(cem.invites->redeem(code));
  const QString bot = control(QStringLiteral("made-by %1 helperbot ayse@example.com").arg(club));
  ASSERT_FALSE(bot.isEmpty());
  const QString channel = control(QStringLiteral("channel %1 text chat").arg(club));
  ASSERT_FALSE(control(QStringLiteral("post ayse@example.com %1 hello from ayse").arg(channel)).isEmpty());

  ASSERT_TRUE(openSettings());
  ASSERT_TRUE(ayse->click(QStringLiteral("settings_delete_account_row")));
  ASSERT_NE(ayse->await(QStringLiteral("delete-account-server-") + club), nullptr);
  ASSERT_NE(ayse->await(QStringLiteral("delete-account-bot-") + bot), nullptr);
  ayse->picture(QStringLiteral("delete-owns-a-server"), 500);
  EXPECT_FALSE(ayse->item(QStringLiteral("delete-account-button"))->isEnabled());

  // The hand-over: the member, then the server's name typed.
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-hand-over-") + club));
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-candidate-") + cem.userId()));
  ASSERT_NE(ayse->await(QStringLiteral("confirm-dialog-typed")), nullptr);
  ASSERT_TRUE(ayse->type(QStringLiteral("confirm-dialog-typed"), QStringLiteral("Club")));
  ayse->picture(QStringLiteral("delete-hand-over-typed"));
  ASSERT_TRUE(ayse->click(QStringLiteral("confirm-dialog-confirm")));
  ASSERT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("delete-account-server-") + club)); }, 15000));

  // A wrong password shows its line and keeps the text.
  ASSERT_TRUE(ayse->type(QStringLiteral("delete-account-password"), QStringLiteral("not-my-password")));
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-button")));
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-confirm")));
  EXPECT_TRUE(waitUntil([&] {
    return text("delete-account-password", "errorText") == QStringLiteral("That isn't your current password.");
  }));
  ayse->picture(QStringLiteral("delete-wrong-password"));
  EXPECT_FALSE(service.printed().contains(QStringLiteral("not-my-password"))) << "the password is never logged";

  ASSERT_TRUE(ayse->type(QStringLiteral("delete-account-password"), password));
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-button")));
  ASSERT_TRUE(ayse->click(QStringLiteral("delete-account-confirm")));
  ASSERT_TRUE(ayse->onPage(QStringLiteral("/auth")));
  ayse->picture(QStringLiteral("deleted-signed-out"));
  ravok::test::await(storage::secureStorageIdle());

  // The data folder: nothing but the emptied database and the device's own files.
  QStringList files;
  QDirIterator it(data.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(data.path()).relativeFilePath(it.next());
  const QRegularExpression devicesOwn(
      QStringLiteral("(secure_store\\.(dat|key)|\\.(db|db-wal|db-shm|sqlite.*)|"
                     "\\.conf|\\.lock|autostart/.*)$"));
  for (const QString& file : files) EXPECT_TRUE(devicesOwn.match(file).hasMatch()) << file.toStdString();
  auto& database = ayse->app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  const auto rows = [&database](const char* table) {
    auto count = [table](storage::Connection& c) {
      return c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)),
                           [](const storage::Row& r) { return r.value<qint64>(0); });
    };
    return ravok::test::await(database.run(count)).value_or(-1);
  };
  for (const char* table : {"messages", "conversations", "face_directory", "friends", "media_files"})
    EXPECT_EQ(rows(table), 0) << table;
  // The secure store: none of the account's entries.
  const QStringList accountKeys = {storage::session_keys::accessToken,
                                   storage::session_keys::refreshToken,
                                   storage::session_keys::userId,
                                   storage::session_keys::deviceId,
                                   storage::session_keys::username,
                                   storage::session_keys::ownerMarker,
                                   storage::secret_keys::identitySigningKey,
                                   storage::secret_keys::identityAgreementKey,
                                   storage::secret_keys::nextOneTimePrekeyId,
                                   storage::secret_keys::nextWeeklyPrekeyId,
                                   storage::secret_keys::pushKeyPrivate,
                                   storage::setting_keys::appearOffline,
                                   storage::setting_keys::avatarVisibility,
                                   storage::session_keys::erasePending};
  for (const QString& key : accountKeys) EXPECT_EQ(secret(key), std::nullopt) << key.toStdString();

  // The service: nothing of her id but the channel message, which Cem sees as a deleted account's.
  EXPECT_EQ(control(QStringLiteral("holdings ") + ayseId), QStringLiteral("channel_messages.sender_user=1,users.id=1"));
  EXPECT_EQ(control(QStringLiteral("holdings ") + bot), QString());
  const network::UserProfile shown = ravok::test::await(cem.users->getUserById(ayseId));
  EXPECT_TRUE(shown.deleted);
  EXPECT_NE(shown.username.value_or(QString()), QStringLiteral("ayse"));
}

// Holds back every request of the app but the token refresh while `holding`: the app asks the
// service nothing, as an idle one does.
class HeldRequests final : public network::Interceptor {
 public:
  HeldRequests() { stop_.cancel(); }
  QCoro::Task<network::ApiRequest> onRequest(network::ApiRequest request) override {
    if (holding && request.path != QLatin1String("/v1/auth/refresh")) request.cancel = stop_.token();
    co_return request;
  }
  bool holding = false;

 private:
  CancellationSource stop_;
};

TEST_F(SettingsE2eTest, AnExpiredTokenOfASocketThatDroppedIsRenewedAndTheAppIsBackOnline) {
  open();
  signUp();
  auto& socket = ayse->app->registry().ref<network::WsManager>(QStringLiteral("WsManager"));
  const auto online = [&] { return socket.state() == network::WsConnectionState::Connected; };
  ASSERT_TRUE(waitUntil(online, 30000));
  auto held = std::make_unique<HeldRequests>();
  HeldRequests& requests = *held;
  ayse->app->registry()
      .ref<network::ApiClientModule>(QStringLiteral("HttpClient:api"))
      .http()
      .addInterceptor(std::move(held));
  const QString refreshes = QStringLiteral("requests POST /v1/auth/refresh");
  const QString before = service.control(refreshes);
  ASSERT_FALSE(before.isEmpty());

  // The token expires while the socket is down, and no request of the app meets the expiry.
  requests.holding = true;
  ASSERT_EQ(service.control(QStringLiteral("expire ayse@example.com")), "-");
  ASSERT_EQ(service.control(QStringLiteral("cut ayse@example.com 1")), "-");
  ASSERT_TRUE(waitUntil([&] { return !online(); }));
  EXPECT_TRUE(waitUntil(online, 60000)) << "still offline";
  EXPECT_EQ(service.control(refreshes).toInt(), before.toInt() + 1);
  requests.holding = false;

  // Online as the window shows it: a friend request made now lifts the Friends badge.
  devservice::test::SyncCore cem{QUrl(base)};
  ravok::test::await(cem.auth->registerAccount(QStringLiteral("cem@example.com"), QStringLiteral("cem-password-1"),
                                               QStringLiteral("cem")));
  cem.verify(QStringLiteral("cem@example.com"), service.mailedCode(QStringLiteral("cem@example.com")));
  ravok::test::await(cem.friendApi->sendRequest(QStringLiteral("ayse")));
  EXPECT_TRUE(waitUntil(
      [&] {
        QQuickItem* destination = ayse->item(QStringLiteral("rail-friends"));
        QQuickItem* badge = destination ? test::findItem(destination, QStringLiteral("rail-badge")) : nullptr;
        return shown(badge) && badge->property("shownText").toString() == QStringLiteral("1");
      },
      15000));
  ayse->picture(QStringLiteral("back-online"));
}

}  // namespace
}  // namespace ravok::app
