// The app as the host starts it, in its real window on an X display, against ravok-devservice in a
// process of its own: a fresh data folder starts on the sign-in page; an account is created through
// the form, confirmed with the code the service prints and lands on the home location; signed out,
// the same account signs in again. Every control is found by its objectName and driven by mouse
// and key events; each step's window is kept as a picture (build/<preset>/view-shots).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/channel_chat_adapters.h"
#include "app/desktop_app.h"
#include "app/graphics_probe.h"
#include "core/base/completer.h"
#include "core/base/method_channel.h"
#include "core/deeplink/app_links.h"
#include "core/lifecycle/app_lifecycle_service.h"
#include "core/media/media_platform.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "core/session/device_tab.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/sync/message_router.h"
#include "core/tray/tray_icon.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "shared/design/theme/app_theme.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/text_faces.h"
#include "sync_core.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::findItem;
using test::shown;

class LaunchFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    // A fresh data folder: the database, the secure store's key file and the window placement.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(data.path()).filePath(QString::fromLatin1(name)).toUtf8());
    test::openFreshSecureStore();
    ASSERT_TRUE(service.start({QStringLiteral("--control")}));
    base = service.base();
    // The host's end of the tray: what the app asks of it.
    ChannelMessenger::instance().setHandler(tray::kTrayChannel, ChannelSide::Native,
                                            [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                                              trayCalls.append(call);
                                              co_return QVariant();
                                            });
  }
  void TearDown() override {
    app.reset();
    ChannelMessenger::instance().setHandler(tray::kTrayChannel, ChannelSide::Native, {});
    service.stop();
  }

  // What the service has printed so far.
  QString printed() { return service.printed(); }
  QString mailedCode(const QString& email) { return service.mailedCode(email); }

  // Hands the service a test control ("suspend EMAIL", "lift EMAIL") and waits for its answer.
  bool control(const QString& line) {
    service.write(line);
    return waitUntil([&] { return printed().contains(QStringLiteral("control: done ") + line); }, 10000);
  }

  // Runs start-up to its end; its exit code, and the failed step's label in `failedStep`.
  // Links handed over before it starts are `links`; `lock` stands for the desktop's device tab.
  int start(QString* failedStep = nullptr, const QStringList& links = {}, session::TabLock* lock = nullptr) {
    DesktopApp::Options options;
    options.tabLock = lock;
    options.setting.baseUrl = base;
    options.showFailure = [failedStep](const StartupFailed& failure) {
      if (failedStep) {
        *failedStep = failure.step();
      } else {
        ADD_FAILURE() << failure.what();
      }
    };
    app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
    int exitCode = -1;
    QObject::connect(app.get(), &DesktopApp::finished, [&exitCode](int code) { exitCode = code; });
    for (const QString& link : links) app->openLink(link);
    app->start();
    waitUntil([&] { return exitCode >= 0; }, 10000);
    return exitCode;
  }
  void launch(const QStringList& links = {}) {
    ASSERT_EQ(start(nullptr, links), 0);
    ASSERT_NE(app->window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    // Qt chooses the render loop by the driver's check, which runs on a worker beside the first
    // steps: the window still draws on a render thread of its own, with the context the worker
    // made (which belongs to the main thread; one the render thread makes belongs to it).
    std::atomic<int> offMain = -1;
    std::atomic<int> lent = -1;
    const QMetaObject::Connection swapped = QObject::connect(
        app->window(), &QQuickWindow::frameSwapped, app->window(),
        [&offMain, &lent] {
          QThread* main = QCoreApplication::instance()->thread();
          const QOpenGLContext* context = QOpenGLContext::currentContext();
          lent = context && context->thread() == main;
          offMain = QThread::currentThread() != main;
        },
        Qt::DirectConnection);
    app->window()->update();
    const bool drawn = waitUntil([&] { return offMain >= 0; }, 10000);
    QObject::disconnect(swapped);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(offMain, 1) << "the window draws on the main thread";
    EXPECT_EQ(lent, 1) << "the window draws with a context of its own making";
  }

  QQuickItem* item(const QString& name) { return findItem(app->window()->contentItem(), name); }
  // Waits until the item shows, and returns it.
  QQuickItem* await(const QString& name, int timeoutMs = 10000) {
    return test::awaitItem(app->window(), name, timeoutMs);
  }
  void click(const QString& name) {
    QQuickItem* target = await(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(app->window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
  }
  void type(const QString& name, const QString& text) {
    click(name);
    // Over whatever the field holds (the secure store outlives an app of the same test).
    QTest::keyClick(app->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) QTest::keyClick(app->window(), c.toLatin1());
    QCoreApplication::processEvents();
  }
  // The page on view shows the router's `location`.
  bool onPage(const QString& location) {
    if (waitUntil([&] { return shown(item(QStringLiteral("page:") + location)); }, 30000)) return true;
    const auto& router = app->registry().ref<navigation::Router>(QStringLiteral("Router"));
    std::cout << "not on " << location.toStdString() << " but " << navigation::topLocationOf(router).toStdString()
              << "; the pages: " << pagesNow().toStdString() << '\n';
    return false;
  }
  // Every routed page of the window and the gates over them, as "name (visible, opacity)", in the
  // order a search meets them.
  QString pagesNow() {
    QStringList pages;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      if (at->objectName().startsWith(QLatin1String("page:")) || at->objectName().contains(QLatin1String("gate")))
        pages << QStringLiteral("%1 (%2, %3)").arg(at->objectName()).arg(at->isVisible()).arg(at->opacity());
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(app->window()->contentItem());
    return pages.join(QStringLiteral(", "));
  }
  // From the sign-in page: creates an account in the window, confirms it with the mailed code (six
  // digits submit by themselves) and lands on "/home". With `shots`, pictures of the filled form and
  // of the code, named "<shots>-2-create-account" and "<shots>-3-code".
  void signUpInTheWindow(const QString& email, const QString& username, const QString& password,
                         const QString& shots = {}) {
    click(QStringLiteral("sign-in-create-account"));
    ASSERT_TRUE(onPage(QStringLiteral("/auth/register")));
    type(QStringLiteral("create-account-email"), email);
    type(QStringLiteral("create-account-username"), username);
    type(QStringLiteral("create-account-password"), password);
    if (!shots.isEmpty()) picture(shots + QStringLiteral("-2-create-account"));
    click(QStringLiteral("create-account-submit"));
    ASSERT_TRUE(onPage(QStringLiteral("/auth/verify")));
    const QString code = mailedCode(email);
    ASSERT_EQ(code.size(), 6) << printed().toStdString();
    if (!shots.isEmpty()) picture(shots + QStringLiteral("-3-code"));
    type(QStringLiteral("verify-code"), code);
    ASSERT_TRUE(onPage(QStringLiteral("/home")));
  }
  void picture(const QString& name) { picture(*app->window(), name); }
  // The window as it stands in the light and dark theme, in English and Turkish ("<name>-<theme>-
  // <language>"); it ends light and in English. The shell's rail tells when the language took.
  void pictureInBothThemesAndLanguages(const QString& name) {
    auto& theme = app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
    auto& language = app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
    picture(name + QStringLiteral("-light-en"));
    ravok::test::await(theme.setMode(settings::ThemeMode::dark));
    picture(name + QStringLiteral("-dark-en"));
    ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
    ASSERT_TRUE(waitUntil([&] {
      return item(QStringLiteral("rail-servers"))->property("label").toString() == QStringLiteral("Sunucular (Ctrl+3)");
    }));
    picture(name + QStringLiteral("-dark-tr"));
    ravok::test::await(theme.setMode(settings::ThemeMode::light));
    picture(name + QStringLiteral("-light-tr"));
    ravok::test::await(language.setChoice(settings::LanguageChoice::en));
  }
  static void picture(QQuickWindow& window, const QString& name) {
    for (const QString& fault : ravok::test::textsOutsideDesignFaces(&window)) {
      ADD_FAILURE() << "text outside the design faces at " << name.toStdString() << ": " << fault.toStdString();
    }
    const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(300);  // the page's entrance and the theme's blend settle
    EXPECT_TRUE(window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
  }

  ravok::test::TempDir data;
  test::DevServiceProcess service;
  QString base;
  std::unique_ptr<DesktopApp> app;
  QList<MethodCall> trayCalls;
};

// Shows the window and answers whether its first frame was drawn with a context that belongs to
// the main thread (the probe's: one the render thread makes belongs to the render thread).
bool drawsWithALentContext(QQuickWindow& window) {
  std::atomic<int> lent = -1;
  const QMetaObject::Connection swapped = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&lent] {
        const QOpenGLContext* context = QOpenGLContext::currentContext();
        lent = context && context->thread() == QCoreApplication::instance()->thread();
      },
      Qt::DirectConnection);
  window.resize(200, 100);
  window.show();
  EXPECT_TRUE(waitUntil([&] { return lent >= 0; }, 10000));
  QObject::disconnect(swapped);
  window.hide();
  return lent == 1;
}

TEST(GraphicsProbeTest, LendsItsContextOnceAndOnlyToAWindowAskingForItsFormat) {
  {
    GraphicsProbe probe;
    probe.start();
    QQuickWindow other;
    QSurfaceFormat format = other.requestedFormat();
    format.setAlphaBufferSize(8);
    other.setFormat(format);
    probe.lendContextTo(other);
    QQuickWindow plain;
    probe.lendContextTo(plain);
    EXPECT_FALSE(drawsWithALentContext(other)) << "a context made for another format";
    EXPECT_FALSE(drawsWithALentContext(plain)) << "the context was given up with the first window";
  }
  GraphicsProbe probe;
  probe.start();
  QQuickWindow window;
  probe.lendContextTo(window);
  EXPECT_TRUE(drawsWithALentContext(window));
}

TEST_F(LaunchFlowTest, CreatesAnAccountConfirmsItWithTheMailedCodeAndSignsInAgain) {
  const QString email = QStringLiteral("launch@example.com");
  const QString password = QStringLiteral("launch-password-1");
  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  picture(QStringLiteral("launch-1-sign-in"));
  // The tray came up at launch: its icon with the entries' texts, and the window's closes held.
  ASSERT_NE(app->tray(), nullptr);
  ASSERT_FALSE(trayCalls.isEmpty());
  EXPECT_EQ(trayCalls.first().method, QStringLiteral("show"));
  EXPECT_EQ(trayCalls.first().arguments.toMap().value(QStringLiteral("open")).toString(),
            l10n::AppLocalizations::lookup(QStringLiteral("en")).text("trayOpen"));
  auto& lifecycle = app->registry().ref<lifecycle::AppLifecycleService>(QStringLiteral("AppLifecycleService"));
  EXPECT_FALSE(lifecycle.started()) << "signed out, nothing follows the window";
  // The media store's step made its folder in the fresh data folder.
  const QString media = app->registry().ref<media::MediaPlatform>(QStringLiteral("MediaPlatform")).mediaDirectoryPath();
  EXPECT_TRUE(media.startsWith(data.path())) << media.toStdString();
  EXPECT_TRUE(QFileInfo(media).isDir());

  ASSERT_NO_FATAL_FAILURE(signUpInTheWindow(email, QStringLiteral("launcher"), password, QStringLiteral("launch")));
  auto& session = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc"));
  EXPECT_TRUE(auth::isSignedIn(session.state()));
  // The chats list, empty for a new account.
  EXPECT_NE(await(QStringLiteral("conversation-list-empty")), nullptr);
  // The session follows the real window: shown, it is not hidden.
  EXPECT_TRUE(lifecycle.started());
  EXPECT_NE(lifecycle.windowState(), lifecycle::AppWindowState::hidden);
  picture(QStringLiteral("launch-4-home"));

  // The home shell's menu is not built yet: the sign-out goes to the session owner directly.
  session.add(auth::SignOutRequested{});
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  EXPECT_FALSE(lifecycle.started());
  type(QStringLiteral("sign-in-email"), email);
  type(QStringLiteral("sign-in-password"), password);
  picture(QStringLiteral("launch-5-sign-in-filled"));
  click(QStringLiteral("sign-in-submit"));
  ASSERT_TRUE(onPage(QStringLiteral("/home")));
  EXPECT_TRUE(auth::isSignedIn(session.state()));
  EXPECT_NE(await(QStringLiteral("conversation-list-empty")), nullptr)
      << "the list loads again for the new session; state "
      << app->registry()
             .ref<conversations::ConversationListBloc>(QStringLiteral("ConversationListBloc"))
             .state()
             .index();
  picture(QStringLiteral("launch-6-signed-in"));
}

// Before the test that leaves a held link and the Turkish choice in the process's secure store.
TEST_F(LaunchFlowTest, TheHomeShellSwitchesBranchesOpensItsMenuAndGivesWayToTheSuspensionPage) {
  const QString email = QStringLiteral("shell@example.com");
  const QString password = QStringLiteral("shell-password-1");
  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  picture(QStringLiteral("home-e2e-1-sign-in"));
  ASSERT_NO_FATAL_FAILURE(signUpInTheWindow(email, QStringLiteral("shelly"), password, QStringLiteral("home-e2e")));

  // The shell, on its chats branch, names its user.
  ASSERT_NE(await(QStringLiteral("home-shell")), nullptr);
  EXPECT_TRUE(item(QStringLiteral("rail-chats"))->property("selected").toBool());
  EXPECT_TRUE(waitUntil([&] {
    return item(QStringLiteral("rail-settings"))->property("label").toString() ==
           QStringLiteral("shelly \u00b7 Settings (Ctrl+4)");
  }));
  picture(QStringLiteral("home-e2e-4-shell"));

  auto& router = app->registry().ref<navigation::Router>(QStringLiteral("Router"));
  struct Branch {
    const char* key;
    const char* location;
  };
  for (const Branch& branch : {Branch{"rail-friends", "/friends"}, Branch{"rail-servers", "/servers"},
                               Branch{"rail-settings", "/settings"}, Branch{"rail-chats", "/home"}}) {
    click(QString::fromLatin1(branch.key));
    ASSERT_TRUE(onPage(QString::fromLatin1(branch.location))) << branch.location;
    EXPECT_EQ(navigation::topLocationOf(router), QString::fromLatin1(branch.location));
    EXPECT_TRUE(item(QString::fromLatin1(branch.key))->property("selected").toBool());
    if (QString::fromLatin1(branch.location) == QStringLiteral("/servers"))
      picture(QStringLiteral("home-e2e-5-servers"));
  }
  // The primary modifier with a digit, then with K (window shortcuts need the window active).
  app->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
  QTest::keyClick(app->window(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(onPage(QStringLiteral("/friends")));
  QTest::keyClick(app->window(), Qt::Key_K, Qt::ControlModifier);
  ASSERT_NE(await(QStringLiteral("command-menu")), nullptr);
  for (const QChar c : QStringLiteral("ada_l")) QTest::keyClick(app->window(), c.toLatin1());
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("command-menu-row-0")) != nullptr; }))
      << "a username-like text offers to start a chat";
  picture(QStringLiteral("home-e2e-6-command-menu"));
  // Enter on it opens the start-chat surface, empty whatever was typed.
  QTest::keyClick(app->window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("command-menu")) == nullptr; }));
  ASSERT_NE(await(QStringLiteral("start-chat-field")), nullptr);
  EXPECT_EQ(item(QStringLiteral("start-chat-field"))->property("text").toString(), QString());
  click(QStringLiteral("start-chat-cancel"));
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("start-chat-field")) == nullptr; }));
  // A server the user makes elsewhere comes into the rail's strip the next time the shell shows.
  const network::ServerSummary made = ravok::test::await(
      app->registry().ref<network::ServerApi>(QStringLiteral("ServerApi")).createServer(QStringLiteral("Makers")));
  click(QStringLiteral("rail-chats"));
  QTest::mouseMove(app->window(), QPoint(600, 400));  // no hover label over the rail

  // The shell in both themes and languages.
  ASSERT_NO_FATAL_FAILURE(pictureInBothThemesAndLanguages(QStringLiteral("home-e2e-shell")));

  // Suspended at the service: the suspension page takes the shell's place.
  ASSERT_TRUE(control(QStringLiteral("suspend ") + email)) << printed().toStdString();
  ASSERT_NE(await(QStringLiteral("suspended-screen"), 15000), nullptr);
  EXPECT_EQ(item(QStringLiteral("home-shell")), nullptr) << "nothing below the gate is built";
  picture(QStringLiteral("home-e2e-7-suspended"));
  click(QStringLiteral("suspended-sign-out"));
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  auto& list = app->registry().ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
  EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<servers::ServerListInitial>(list.state()); }))
      << "signing out forgets the session's servers";
  picture(QStringLiteral("home-e2e-8-signed-out"));

  // Lifted, the account signs in again and reaches the shell.
  ASSERT_TRUE(control(QStringLiteral("lift ") + email));
  type(QStringLiteral("sign-in-email"), email);
  type(QStringLiteral("sign-in-password"), password);
  click(QStringLiteral("sign-in-submit"));
  ASSERT_TRUE(onPage(QStringLiteral("/home")));
  ASSERT_NE(await(QStringLiteral("home-shell")), nullptr);
  ASSERT_NE(await(QStringLiteral("rail-server-") + made.id), nullptr) << "the server list, loaded again";
  QTest::mouseMove(app->window(), QPoint(600, 400));
  picture(QStringLiteral("home-e2e-9-signed-in-again"));
  click(QStringLiteral("rail-server-") + made.id);
  ASSERT_TRUE(onPage(QStringLiteral("/servers"))) << "a tile opens the servers branch";
}

TEST_F(LaunchFlowTest, ASignedInAppStoresAMessageSentToItWhileItRuns) {
  const QString email = QStringLiteral("routed@example.com");
  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  ASSERT_NO_FATAL_FAILURE(signUpInTheWindow(email, QStringLiteral("routed"), QStringLiteral("routed-password-1")));
  const auth::AuthState session = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).state();
  const auto* signedIn = std::get_if<auth::Authenticated>(&session);
  ASSERT_NE(signedIn, nullptr);

  // Another user, in this process but over a data folder of its own, writes to the app.
  devservice::test::SyncCore sender{QUrl(base)};
  ravok::test::await(sender.auth->registerAccount(QStringLiteral("sender@example.com"), QStringLiteral("password1"),
                                                  QStringLiteral("sender")));
  sender.verify(QStringLiteral("sender@example.com"), mailedCode(QStringLiteral("sender@example.com")));
  ASSERT_TRUE(sender.start());
  const QString conversation = ravok::test::await(sender.creation->ensureDirectConversation(signedIn->userId));
  const QString sent = sender.sendText(conversation, QStringLiteral("hello, running app"));

  // The router took it in: opened and stored in the app's own database.
  auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  const auto stored = [&] {
    auto query = [sent](storage::Connection& c) {
      return c.selectFirst(
          "SELECT content FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); }, sent);
    };
    return ravok::test::await(database.run(std::move(query))).value_or(QString());
  };
  EXPECT_TRUE(waitUntil([&] { return stored() == QStringLiteral("hello, running app"); }, 15000))
      << "stored: " << stored().toStdString();
  // The shell counts it among the unread chats, read from the one conversation list.
  QQuickItem* shell = await(QStringLiteral("home-shell"));
  ASSERT_NE(shell, nullptr);
  auto* shellModel = shell->property("viewModel").value<QObject*>();
  ASSERT_NE(shellModel, nullptr);
  EXPECT_TRUE(waitUntil([&] { return shellModel->property("counts").toList().value(0).toInt() == 1; }))
      << shellModel->property("counts").toList().value(0).toInt();
  sender.stop();
}

// A server of 5,000 members in the real window: its owner signs in, opens the server from the rail,
// and the shell's command menu finds one of the members the service seated, in both themes and
// languages.
TEST_F(LaunchFlowTest, TheCommandMenuFindsOneOfFiveThousandSeatedMembers) {
  const QString email = QStringLiteral("guild@example.com");
  const QString password = QStringLiteral("guild-password-1");
  devservice::test::SyncCore founder{QUrl(base)};
  ravok::test::await(founder.auth->registerAccount(email, password, QStringLiteral("guildmaster")));
  founder.verify(email, mailedCode(email));
  const network::ServerSummary guild = ravok::test::await(founder.servers->createServer(QStringLiteral("Guild")));
  ASSERT_TRUE(control(QStringLiteral("seat %1 4999 guest").arg(guild.id))) << printed().toStdString();

  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  type(QStringLiteral("sign-in-email"), email);
  type(QStringLiteral("sign-in-password"), password);
  click(QStringLiteral("sign-in-submit"));
  ASSERT_TRUE(onPage(QStringLiteral("/home")));
  click(QStringLiteral("rail-server-") + guild.id);
  ASSERT_TRUE(onPage(QStringLiteral("/servers")));

  app->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
  QTest::keyClick(app->window(), Qt::Key_K, Qt::ControlModifier);
  ASSERT_NE(await(QStringLiteral("command-menu")), nullptr);
  for (const QChar c : QStringLiteral("guest4321")) QTest::keyClick(app->window(), c.toLatin1());
  const auto firstTitle = [&] {
    QQuickItem* row = item(QStringLiteral("command-menu-row-0"));
    return row ? row->property("entry").toMap().value(QStringLiteral("title")).toString() : QString();
  };
  EXPECT_TRUE(waitUntil([&] { return firstTitle() == QStringLiteral("guest4321"); }, 20000))
      << firstTitle().toStdString();
  EXPECT_EQ(item(QStringLiteral("command-menu-row-1")), nullptr) << "one member answers to it";
  QQuickItem* row = item(QStringLiteral("command-menu-row-0"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("entry").toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("Guild"));

  ASSERT_NO_FATAL_FAILURE(pictureInBothThemesAndLanguages(QStringLiteral("servers-members-menu")));
  EXPECT_EQ(firstTitle(), QStringLiteral("guest4321")) << "the results stay through both switches";
}

// The chats workspace in the real window: a message from another user opens its conversation
// from the shell's command menu; a reply typed in the composer goes out; a picture dropped on the chat opens
// the preview and is sent; narrowed below 760 pixels the chat shows alone with its way back.
TEST_F(LaunchFlowTest, TheChatWorkspaceExchangesTextAndSendsAPictureThroughThePreview) {
  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  ASSERT_NO_FATAL_FAILURE(signUpInTheWindow(QStringLiteral("chatter@example.com"), QStringLiteral("chatter"),
                                            QStringLiteral("chatter-password-1")));
  const auth::AuthState session = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).state();
  const auto* signedIn = std::get_if<auth::Authenticated>(&session);
  ASSERT_NE(signedIn, nullptr);
  EXPECT_NE(await(QStringLiteral("workspace-placeholder")), nullptr);

  devservice::test::SyncCore sender{QUrl(base)};
  ravok::test::await(sender.auth->registerAccount(QStringLiteral("ayse@example.com"), QStringLiteral("password1"),
                                                  QStringLiteral("ayse")));
  sender.verify(QStringLiteral("ayse@example.com"), mailedCode(QStringLiteral("ayse@example.com")));
  ASSERT_TRUE(sender.start());
  const QString conversation = ravok::test::await(sender.creation->ensureDirectConversation(signedIn->userId));
  sender.sendText(conversation, QStringLiteral("Merhaba! How is the new place?"));

  // The command menu opens it in the workspace: its recent chats come first, Enter opens the top one.
  ASSERT_NE(await(QStringLiteral("conversation-row-") + conversation), nullptr);
  app->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
  QTest::keyClick(app->window(), Qt::Key_K, Qt::ControlModifier);
  ASSERT_NE(await(QStringLiteral("command-menu-row-0")), nullptr);
  QTest::keyClick(app->window(), Qt::Key_Return);
  QQuickItem* view = await(QStringLiteral("chat-view"));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(await(QStringLiteral("chat-") + conversation), nullptr);
  EXPECT_NE(await(QStringLiteral("conversation-header")), nullptr);
  EXPECT_TRUE(waitUntil([&] { return shown(item(QStringLiteral("chat-thread-list"))); }, 15000));

  // Enter in the menu's search handed the focus to the chat's composer: typed at once, no click.
  for (const QChar c : QStringLiteral("All good, come visit")) QTest::keyClick(app->window(), c.toLatin1());
  EXPECT_EQ(item(QStringLiteral("composer-field"))->property("text").toString(),
            QStringLiteral("All good, come visit"));
  QTest::keyClick(app->window(), Qt::Key_Return);
  auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
  const auto statusOf = [&](const char* where) {
    auto query = [where, conversation](storage::Connection& c) {
      return c.selectFirst(
          QStringLiteral("SELECT status FROM messages WHERE conversation_id = ? AND %1").arg(QLatin1String(where)),
          [](const storage::Row& r) { return r.value<qint64>(0); }, conversation);
    };
    return ravok::test::await(database.run(std::move(query))).value_or(-1);
  };
  EXPECT_TRUE(waitUntil([&] { return statusOf("content = 'All good, come visit'") >= 1; }, 15000))
      << "the reply reached the service";
  picture(QStringLiteral("chat-1-wide"));
  // The composer's hint, chosen in C++, follows a language switch in place.
  const auto placeholder = [&] { return item(QStringLiteral("composer-placeholder"))->property("text").toString(); };
  EXPECT_EQ(placeholder(), QStringLiteral("Message ayse"));
  auto& language = app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
  EXPECT_TRUE(waitUntil([&] { return placeholder() == QStringLiteral("ayse için mesaj"); }))
      << placeholder().toStdString();
  picture(QStringLiteral("chat-1-wide-tr"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::en));
  EXPECT_TRUE(waitUntil([&] { return placeholder() == QStringLiteral("Message ayse"); }));

  // A picture dropped on the chat: the preview, Enter sends it; the upload commits.
  QImage image(640, 400, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  const QString photo = QDir(data.path()).filePath(QStringLiteral("balcony.png"));
  ASSERT_TRUE(image.save(photo));
  auto* chat = view->property("viewModel").value<QObject*>();
  ASSERT_NE(chat, nullptr);
  QMetaObject::invokeMethod(chat, "dropUrls", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(photo)}));
  ASSERT_NE(await(QStringLiteral("media-preview-dialog")), nullptr);
  picture(QStringLiteral("chat-2-preview"));
  QTest::keyClick(app->window(), Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return !shown(item(QStringLiteral("media-preview-dialog"))); }));
  EXPECT_TRUE(waitUntil([&] { return statusOf("attachment IS NOT NULL") >= 1; }, 20000))
      << "the picture was uploaded and sent";
  picture(QStringLiteral("chat-3-picture-sent"));

  // Narrow: the chat alone with its way back to the list.
  app->window()->resize(740, 720);
  ASSERT_NE(await(QStringLiteral("workspace-back")), nullptr);
  EXPECT_FALSE(shown(item(QStringLiteral("workspace-list-column"))));
  picture(QStringLiteral("chat-4-narrow"));
  click(QStringLiteral("workspace-back"));
  EXPECT_NE(await(QStringLiteral("workspace-list-column")), nullptr);
  picture(QStringLiteral("chat-5-narrow-list"));
  sender.stop();
}

// What one restored start showed: from the start to the shell's first frame and to the last
// backlog message acknowledged by the router, and the longest main-thread stall that a 1 ms
// watchdog timer saw before that frame (one that began before it) and after it.
struct RestoredStart {
  qint64 signedInMs = -1;  // the session owner's signed-in state
  qint64 shellFrameMs = -1;
  qint64 firstAckMs = -1;
  qint64 lastAckMs = -1;
  int handled = 0;
  double stallBeforeShellMs = 0;
  qint64 stallBeforeShellAtMs = 0;
  double stallAfterShellMs = 0;
  qint64 stallAfterShellAtMs = 0;
};

// Restored starts over a stored session, for the hand-run figures below.
class RestoredStartTest : public LaunchFlowTest {
 protected:
  // Closes the app once the session's last steps after sign-in (held links read from the secure
  // store) are over: its objects are not there for them afterwards.
  void closeApp() {
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] { return quiet.elapsed() >= 1000; }, 2000);
    app.reset();
  }

  // Signs up `email` in the window of a fresh start and closes the app; the account's user id.
  QString signUpAndClose(const QString& email, const QString& username) {
    launch();
    EXPECT_TRUE(onPage(QStringLiteral("/auth")));
    signUpInTheWindow(email, username, username + QStringLiteral("-password-1"));
    const auth::AuthState session = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).state();
    const auto* signedIn = std::get_if<auth::Authenticated>(&session);
    const QString own = signedIn ? signedIn->userId : QString();
    closeApp();
    return own;
  }

  // Another user (writer<n>) writes `count` direct messages to `own`, which are waiting for it at the
  // service when this returns.
  void sendBacklog(const QString& own, int count, int n) {
    devservice::test::SyncCore sender{QUrl(base)};
    const QString writer = QStringLiteral("writer%1@example.com").arg(n);
    ravok::test::await(
        sender.auth->registerAccount(writer, QStringLiteral("password1"), QStringLiteral("writer%1").arg(n)));
    sender.verify(writer, mailedCode(writer));
    ASSERT_TRUE(sender.start());
    const QString conversation = ravok::test::await(sender.creation->ensureDirectConversation(own));
    QElapsedTimer sending;
    sending.start();
    for (int i = 0; i < count; ++i) sender.sendText(conversation, QStringLiteral("backlog message %1").arg(i));
    ASSERT_TRUE(sender.outboxDrained(600'000));
    std::printf("backlog of %d messages sent in %.1f s\n", count, double(sending.elapsed()) / 1000);
    sender.stop();
  }

  // Starts the app over its stored session and follows it until `waiting` messages are
  // acknowledged (and at least `settle` ms after the shell's first frame), then closes it.
  RestoredStart restoredStart(int waiting, qint64 settle) {
    DesktopApp::Options options;
    options.setting.baseUrl = base;
    app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
    RestoredStart seen;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    bool probing = false;
    bool following = false;
    QQuickWindow* watched = nullptr;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      const double stall = double(sinceTick.nsecsElapsed()) / 1e6;
      // A stall that began before the shell's first frame holds that frame back.
      const bool before = seen.shellFrameMs < 0 || double(clock.elapsed()) - stall < double(seen.shellFrameMs);
      double& longest = before ? seen.stallBeforeShellMs : seen.stallAfterShellMs;
      qint64& at = before ? seen.stallBeforeShellAtMs : seen.stallAfterShellAtMs;
      if (stall > longest) {
        longest = stall;
        at = clock.elapsed();
      }
      sinceTick.restart();
      // The router is made with the registry, well before the restored session starts it.
      if (!probing && app->registry().isBuilt(QStringLiteral("MessageRouter"))) {
        probing = true;
        app->registry()
            .ref<sync::MessageRouter>(QStringLiteral("MessageRouter"))
            .setProbe([&](sync::RouterProbe reached, const QString&) {
              if (reached != sync::RouterProbe::acknowledged) return;
              ++seen.handled;
              seen.lastAckMs = clock.elapsed();
              if (seen.firstAckMs < 0) seen.firstAckMs = seen.lastAckMs;
            });
      }
      if (!following && app->registry().isBuilt(QStringLiteral("AuthBloc"))) {
        following = true;
        auto& owner = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc"));
        QObject::connect(&owner, &StateHolderBase::stateChanged, &watchdog, [&seen, &clock, &owner] {
          if (seen.signedInMs < 0 && std::holds_alternative<auth::Authenticated>(owner.state()))
            seen.signedInMs = clock.elapsed();
        });
      }
      if (!watched && app->window()) {
        watched = app->window();
        QObject::connect(watched, &QQuickWindow::frameSwapped, watched, [&] {
          if (seen.shellFrameMs < 0 && shown(item(QStringLiteral("home-shell")))) seen.shellFrameMs = clock.elapsed();
        });
      }
    });
    clock.start();
    sinceTick.start();
    watchdog.start();
    app->start();
    waitUntil(
        [&] {
          return seen.handled >= waiting && seen.shellFrameMs >= 0 && clock.elapsed() >= seen.shellFrameMs + settle;
        },
        600'000);
    watchdog.stop();
    closeApp();
    return seen;
  }
};

// Calls `look` before the app handles each event, for as long as it lives.
class EveryEvent final : public QObject {
 public:
  explicit EveryEvent(std::function<void()> look) : look_(std::move(look)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent*) override {
    look_();
    return false;
  }

 private:
  std::function<void()> look_;
};

// The faces laid out by the items below `root` (shown or not): family, pixel size and weight.
QSet<QString> facesBelow(QQuickItem* root) {
  QSet<QString> faces;
  if (!root) return faces;
  if (root->inherits("QQuickText")) {
    const QFont font = root->property("font").value<QFont>();
    faces.insert(QStringLiteral("%1 %2px %3").arg(font.family()).arg(font.pixelSize()).arg(font.weight()));
  }
  for (QQuickItem* child : root->childItems()) faces.unite(facesBelow(child));
  return faces;
}

// A restored start lays out beneath its launch page every face that the shell lays out for its
// first frame: one the shell gained and the list lacks is made in the shell's frame again.
TEST_F(RestoredStartTest, TheLaunchPageLaysOutTheShellsFirstFacesBeneathIt) {
  ASSERT_FALSE(signUpAndClose(QStringLiteral("faces@example.com"), QStringLiteral("faces")).isEmpty());
  DesktopApp::Options options;
  options.setting.baseUrl = base;
  app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
  QSet<QString> beneath;
  QSet<QString> firstFrame;
  QQuickWindow* watched = nullptr;
  QTimer watch;
  watch.setInterval(1);
  // The faces are looked for before every event the app handles (the restore may end before a
  // frame shows them under load, and a busy queue of posted events holds timers back), the shell
  // before each frame is synchronised: what that frame lays out.
  auto lookForFaces = [&] {
    if (!app || !app->window() || !beneath.isEmpty()) return;
    if (QQuickItem* faces = item(QStringLiteral("shell-faces"))) beneath = facesBelow(faces);
  };
  EveryEvent beforeEach(lookForFaces);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (watched || !app->window()) return;
    watched = app->window();
    QObject::connect(watched, &QQuickWindow::afterAnimating, watched, [&] {
      lookForFaces();
      QQuickItem* shell = item(QStringLiteral("home-shell"));
      if (firstFrame.isEmpty() && shown(shell)) firstFrame = facesBelow(shell);
    });
  });
  watch.start();
  app->start();
  ASSERT_TRUE(waitUntil([&] { return !firstFrame.isEmpty(); }, 60'000));
  watch.stop();
  ASSERT_FALSE(beneath.isEmpty()) << "the faces were laid out while the session was restored";
  EXPECT_EQ(item(QStringLiteral("shell-faces")), nullptr) << "gone with the launch page";
  for (const QString& face : firstFrame) EXPECT_TRUE(beneath.contains(face)) << face.toStdString();
  closeApp();
}

// Run by hand (--gtest_also_run_disabled_tests --gtest_filter='*Backlog*'; RAVOK_BACKLOG sets the
// count, 2,000 by default; RAVOK_BACKLOG_RUNS the number of starts of each kind, 3 by default): a
// signed-in app closes and starts again over its stored session with nothing waiting, then another
// user writes it a backlog of direct messages and it starts again the same way. Prints each start's
// figures and the medians: the shell's first frame with and without the backlog, the last backlog
// message acknowledged, and the longest main-thread stalls before and after the shell's first frame.
TEST_F(RestoredStartTest, DISABLED_BacklogAtARestoredStart) {
  const int backlog = qEnvironmentVariableIsSet("RAVOK_BACKLOG") ? qEnvironmentVariableIntValue("RAVOK_BACKLOG") : 2000;
  const int runs =
      qEnvironmentVariableIsSet("RAVOK_BACKLOG_RUNS") ? qEnvironmentVariableIntValue("RAVOK_BACKLOG_RUNS") : 3;
  const QString own = signUpAndClose(QStringLiteral("backlog@example.com"), QStringLiteral("backlog"));
  ASSERT_FALSE(own.isEmpty());
  const auto print = [](const char* kind, const RestoredStart& seen) {
    std::printf(
        "%s: signed in %lld ms, shell's first frame %lld ms, backlog messages acknowledged from %lld ms to %lld ms "
        "(%d handled), longest main-thread stall %.1f ms at %lld ms before the shell's first frame and %.1f ms at "
        "%lld ms after it\n",
        kind, seen.signedInMs, seen.shellFrameMs, seen.firstAckMs, seen.lastAckMs, seen.handled,
        seen.stallBeforeShellMs, seen.stallBeforeShellAtMs, seen.stallAfterShellMs, seen.stallAfterShellAtMs);
  };
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };

  std::vector<RestoredStart> idle;
  for (int run = 0; run < runs; ++run) {
    idle.push_back(restoredStart(0, 1000));
    print("restored start, nothing waiting", idle.back());
    EXPECT_GE(idle.back().shellFrameMs, 0);
  }

  std::vector<RestoredStart> busy;
  for (int run = 0; run < runs; ++run) {
    ASSERT_NO_FATAL_FAILURE(sendBacklog(own, backlog, run));
    busy.push_back(restoredStart(backlog, 0));
    print("restored start with the backlog waiting", busy.back());
    EXPECT_EQ(busy.back().handled, backlog);
    EXPECT_GE(busy.back().shellFrameMs, 0);
  }

  const auto of = [](const std::vector<RestoredStart>& starts, auto field) {
    std::vector<double> values;
    for (const RestoredStart& seen : starts) values.push_back(double(field(seen)));
    return values;
  };
  std::printf(
      "medians of %d starts each: shell's first frame %.0f ms without backlog and %.0f ms with %d messages "
      "waiting; last backlog message acknowledged %.0f ms; longest stall before the shell's first frame %.1f ms "
      "without and %.1f ms with; after it %.1f ms without and %.1f ms with\n",
      runs, median(of(idle, [](const RestoredStart& s) { return s.shellFrameMs; })),
      median(of(busy, [](const RestoredStart& s) { return s.shellFrameMs; })), backlog,
      median(of(busy, [](const RestoredStart& s) { return s.lastAckMs; })),
      median(of(idle, [](const RestoredStart& s) { return s.stallBeforeShellMs; })),
      median(of(busy, [](const RestoredStart& s) { return s.stallBeforeShellMs; })),
      median(of(idle, [](const RestoredStart& s) { return s.stallAfterShellMs; })),
      median(of(busy, [](const RestoredStart& s) { return s.stallAfterShellMs; })));
}

// Run by scripts/startup-benchmark (RAVOK_STARTUP_FOLDER names an empty folder; RAVOK_STARTUP_MESSAGES
// the count, 2,000 by default): a signed-in data folder for the program's restored starts. An account
// signs up in the window, another user writes it the messages, and a restored start takes them in;
// the folder then holds the app's data (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME) and the
// service's ("service.sqlite", "blobs"), which `ravok-devservice --data --blob-folder` serves again
// at the address in "service.url", the one the stored session was made at.
TEST_F(RestoredStartTest, DISABLED_SignedInFolderForTheStartUpBenchmark) {
  const QString folder = qEnvironmentVariable("RAVOK_STARTUP_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "RAVOK_STARTUP_FOLDER names no folder";
  const int count = qEnvironmentVariableIsSet("RAVOK_STARTUP_MESSAGES")
                        ? qEnvironmentVariableIntValue("RAVOK_STARTUP_MESSAGES")
                        : 2000;
  const QDir into(folder);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(name, into.filePath(QString::fromLatin1(name)).toUtf8());
  // The data goes where the program keeps it: its folders are named after the application.
  struct Named {
    QString application = QCoreApplication::applicationName();
    QString organization = QCoreApplication::organizationName();
    Named() {
      QCoreApplication::setApplicationName(QStringLiteral("Ravok"));
      QCoreApplication::setOrganizationName(QStringLiteral("Ravok"));
    }
    ~Named() {
      QCoreApplication::setApplicationName(application);
      QCoreApplication::setOrganizationName(organization);
    }
  } named;
  service.stop();
  ASSERT_TRUE(service.start({QStringLiteral("--data"), into.filePath(QStringLiteral("service.sqlite")),
                             QStringLiteral("--blob-folder"), into.filePath(QStringLiteral("blobs"))}));
  base = service.base();
  // A stored session belongs to the address it was made at: the program's service takes it again.
  QFile address(into.filePath(QStringLiteral("service.url")));
  ASSERT_TRUE(address.open(QIODevice::WriteOnly));
  address.write(base.toUtf8());
  address.close();
  const QString own = signUpAndClose(QStringLiteral("startup@example.com"), QStringLiteral("startup"));
  ASSERT_FALSE(own.isEmpty());
  ASSERT_NO_FATAL_FAILURE(sendBacklog(own, count, 0));
  const RestoredStart seen = restoredStart(count, 1000);
  EXPECT_EQ(seen.handled, count);
  EXPECT_GE(seen.shellFrameMs, 0);
}

TEST_F(LaunchFlowTest, TheThemeAndLanguageSettingsRebindThePageInPlaceAndLinksReachTheDoorOnce) {
  // A link the host hands over before the root view runs waits for it.
  launch({QStringLiteral("ravok://bot/early_helper")});
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  auto& held = app->registry().ref<deeplink::PendingAddLink>(QStringLiteral("PendingAddLink"));
  EXPECT_EQ(held.held(), QStringLiteral("early_helper")) << "signed out, the session owner holds it";
  app->openLink(QStringLiteral("ravok://bot/late_helper"));
  EXPECT_EQ(held.held(), QStringLiteral("late_helper"));

  type(QStringLiteral("sign-in-email"), QStringLiteral("kept@example.com"));
  QQuickItem* page = item(QStringLiteral("page:/auth"));
  picture(QStringLiteral("launch-frame-light-en"));

  auto& theme = app->registry().ref<settings::ThemeModeService>(QStringLiteral("ThemeModeService"));
  ravok::test::await(theme.setMode(settings::ThemeMode::dark));
  EXPECT_TRUE(design::AppTheme::current()->isDark());
  picture(QStringLiteral("launch-frame-dark-en"));

  auto& language = app->registry().ref<settings::LanguageChoiceService>(QStringLiteral("LanguageChoiceService"));
  ravok::test::await(language.setChoice(settings::LanguageChoice::tr));
  const QString turkish = l10n::AppLocalizations::lookup(QStringLiteral("tr")).text("accountSignIn");
  EXPECT_TRUE(
      waitUntil([&] { return item(QStringLiteral("sign-in-submit"))->property("text").toString() == turkish; }));
  picture(QStringLiteral("launch-frame-dark-tr"));
  ravok::test::await(theme.setMode(settings::ThemeMode::light));
  EXPECT_FALSE(design::AppTheme::current()->isDark());
  picture(QStringLiteral("launch-frame-light-tr"));

  // Rebound in place: the same page, with what was typed.
  EXPECT_EQ(item(QStringLiteral("page:/auth")), page);
  EXPECT_EQ(item(QStringLiteral("sign-in-email"))->property("text").toString(), QStringLiteral("kept@example.com"));
}

// A device tab held elsewhere, as a browser tab meets it; the desktop's is always held.
class ElsewhereLock final : public session::TabLock {
 public:
  QCoro::Task<bool> claim() override { co_return false; }
  QCoro::Task<std::optional<bool>> holderInCall() override { co_return std::optional<bool>(false); }
  QCoro::Task<void> takeOver() override { co_return; }
  QCoro::Task<void> lost() override { co_await never.wait(); }
  Completer<void> never;
};

TEST_F(LaunchFlowTest, WhileTheDeviceIsHeldElsewhereTheAnotherTabAppShowsUntilItIsTakenOver) {
  ElsewhereLock lock;
  int exitCode = -1;
  QQuickWindow* another = nullptr;
  // Start-up waits in its device-tab step: run it without waiting for its end.
  DesktopApp::Options options;
  options.setting.baseUrl = base;
  options.tabLock = &lock;
  app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
  QObject::connect(app.get(), &DesktopApp::finished, [&exitCode](int code) { exitCode = code; });
  app->start();
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* window : QGuiApplication::topLevelWindows())
      if (window->objectName() == QLatin1String("another-tab-window") && window->isVisible())
        another = qobject_cast<QQuickWindow*>(window);
    return another != nullptr;
  }));
  EXPECT_EQ(app->window(), nullptr) << "nothing of the app is made while the tab is held elsewhere";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(another));
  QQuickItem* useHere = findItem(another->contentItem(), QStringLiteral("another-tab-use-here"));
  ASSERT_TRUE(shown(useHere));
  picture(*another, QStringLiteral("launch-another-tab"));
  const QPointF centre = useHere->mapToScene(QPointF(useHere->width() / 2, useHere->height() / 2));
  QTest::mouseClick(another, Qt::LeftButton, {}, centre.toPoint());

  ASSERT_TRUE(waitUntil([&] { return exitCode >= 0; }));
  EXPECT_EQ(exitCode, 0);
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  for (QWindow* window : QGuiApplication::topLevelWindows())
    EXPECT_NE(window->objectName(), QStringLiteral("another-tab-window")) << "the another-tab app is gone";
}

TEST_F(LaunchFlowTest, AFailedStepIsShownByNameAndEndsWithOne) {
  // A data folder where a file stands: the database cannot be made.
  QFile blocker(QDir(data.path()).filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
  QString step;
  EXPECT_EQ(start(&step), 1);
  EXPECT_EQ(step, QStringLiteral("open the database"));
  // Nothing after it ran: no settings were loaded, the window never showed.
  EXPECT_FALSE(app->window()->isVisible());
}

// A text channel's holder made as the servers' holder factory makes it, over the running app's
// services: it reads the page, the roster and the command menu of a seated test bot, leaves the
// read position at the service alone while the channel is not on screen, and its send is
// acknowledged.
TEST_F(LaunchFlowTest, ATextChannelsHolderOverTheAppsServices) {
  const QString email = QStringLiteral("channels@example.com");
  launch();
  ASSERT_TRUE(onPage(QStringLiteral("/auth")));
  ASSERT_NO_FATAL_FAILURE(signUpInTheWindow(email, QStringLiteral("channels"), QStringLiteral("channels-password-1")));
  ServiceRegistry& registry = app->registry();
  network::ServerApi& servers = registry.ref<network::ServerApi>(QStringLiteral("ServerApi"));
  const network::ServerSummary club = ravok::test::await(servers.createServer(QStringLiteral("Club")));
  const std::optional<network::ChannelSummary> general =
      ravok::test::await(servers.createChannel(club.id, ChannelKind::text, QStringLiteral("general"), {}));
  ASSERT_TRUE(general);
  ASSERT_TRUE(control(QStringLiteral("seed %1 3").arg(general->id))) << printed().toStdString();
  ASSERT_TRUE(control(QStringLiteral("bot %1 dice").arg(club.id))) << printed().toStdString();

  navigation::ChannelRouteArgs args;
  args.serverId = club.id;
  args.channelId = general->id;
  args.channelName = QStringLiteral("general");
  const std::shared_ptr<servers::ChannelChatBloc> bloc = makeChannelChatBloc(registry, args);
  bloc->add(servers::ChannelChatOpened{});
  const auto ready = [&] { return bloc->state().ready(); };
  ASSERT_TRUE(waitUntil([&] { return ready() && ready()->hasCommands(); }, 10000));
  ASSERT_EQ(ready()->rows.size(), 3);
  const qint64 newest = *ready()->rows.last()->id;
  EXPECT_TRUE(ready()->serverHasBots());
  EXPECT_EQ(ready()->commandBots.first().username, QStringLiteral("dice"));
  EXPECT_TRUE(ready()->names.contains(ready()->myUserId));

  network::ReadPositionApi& positions = registry.ref<network::ReadPositionApi>(QStringLiteral("ReadPositionApi"));
  const auto readUpTo = [&]() -> std::optional<qint64> {
    for (const network::ChannelReadPosition& p : ravok::test::await(positions.listReadPositions(club.id))) {
      if (p.channelId == general->id) return p.lastReadMessageId;
    }
    return std::nullopt;
  };

  Completer<bool> sent;
  bloc->add(servers::ChannelChatSendRequested{QStringLiteral("hello"), {}, sent});
  ASSERT_TRUE(ravok::test::await(sent.wait()));
  // Acknowledged, and its echo (whichever came first) taken as the same message.
  const auto rowsNow = [&] {
    QStringList seen;
    ready()->rows.forEach([&](qsizetype, const servers::RowRef& row) {
      seen << (row->id ? QString::number(*row->id) : QStringLiteral("[%1]").arg(row->clientMsgId.value_or("?")));
    });
    return seen.join(u' ');
  };
  EXPECT_TRUE(
      waitUntil([&] { return ready()->rows.size() == 4 && ready()->rows.last()->id.value_or(0) > newest; }, 5000))
      << rowsNow().toStdString();
  // The open's read went out long before the send's round trip ended, had there been one.
  EXPECT_EQ(readUpTo(), std::nullopt) << "the channel was not seen";
  bloc->close();
}

}  // namespace
}  // namespace ravok::app
