// The desktop's side of the tray on Linux: the icon's labels, the end of the session (SIGTERM and
// the session manager), and the still-running notice over a private D-Bus session with a stand-in
// notification service.

#include <gtest/gtest.h>
#include <signal.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include "core/base/log.h"
#include "core/tray/app_tray.h"
#include "core/tray/linux/session_end_watch.h"
#include "core/tray/linux/system_tray_icon.h"
#include "features/notifications/linux/freedesktop_notifications.h"
#include "features/notifications/notification_gateway.h"
#include "support/fake_notification_server.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

using namespace ravok;
using namespace ravok::tray;
using namespace ravok::test;

namespace {

// Shows the icon twice, in English and then in Turkish, and checks that the second call changes
// the two entries already there.
TEST(SystemTrayIconTest, ShowingAgainRelabelsTheMenuInPlace) {
  // Other widgets may already exist in the test process, so the checks compare with this count and
  // not with zero.
  const qsizetype widgets = QApplication::allWidgets().size();
  SystemTrayIcon icon;
  int opens = 0;
  QObject::connect(&icon, &SystemTrayIcon::openChosen, [&] { ++opens; });
  EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "its menu is made when it first shows";
  EXPECT_FALSE(icon.shown());
  icon.show(QStringLiteral("Ravok"), QStringLiteral("Open Ravok"), QStringLiteral("Quit Ravok"));
  EXPECT_GT(QApplication::allWidgets().size(), widgets);
  EXPECT_EQ(icon.tooltip(), QStringLiteral("Ravok"));
  // The app's mark, read from the resource as the PNG it is.
  EXPECT_EQ(icon.icon().availableSizes(), QList<QSize>({QSize(128, 128)}));
  EXPECT_EQ(icon.menuLabels(), QStringList({"Open Ravok", "Quit Ravok"}));
  icon.show(QStringLiteral("Ravok"), QString::fromUtf8("Ravok'u aç"), QString::fromUtf8("Ravok'tan çık"));
  // The whole list is compared, so a second show that added entries to the old ones would fail
  // with four labels.
  EXPECT_EQ(icon.menuLabels(), QStringList({QString::fromUtf8("Ravok'u aç"), QString::fromUtf8("Ravok'tan çık")}));
}

TEST(SessionEndWatchTest, SigtermEndsTheSessionAndASaveRequestAnnouncesIt) {
  // The cast gives null if the test binary runs on a plain QCoreApplication; the assertion then
  // ends the test before the pointer is used.
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  struct sigaction before {};
  // With a null new action, sigaction only reads the handler in place and changes nothing.
  sigaction(SIGTERM, nullptr, &before);
  {
    // The inner block ends the watch's life before the handler is read again, so the last check
    // sees what its destructor left behind.
    SessionEndWatch watch(*application);
    QStringList events;
    QObject::connect(&watch, &SessionEndWatch::sessionEnding, [&] { events << "ending"; });
    QObject::connect(&watch, &SessionEndWatch::sessionContinues, [&] { events << "continues"; });
    QObject::connect(&watch, &SessionEndWatch::sessionEnds, [&] { events << "ends"; });

    watch.saveRequested();
    // A repeated save request adds no second "ending" while the first still stands.
    watch.saveRequested();
    EXPECT_EQ(events, QStringList{"ending"});
    // Emitted by hand in place of a real activation: the application becoming active after a save
    // request means that the session goes on.
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(events, QStringList({"ending", "continues"}));

    // The watch must have its handler in place by now, since the default action of SIGTERM would
    // end the test process. The handler has run when raise returns, but the event may need the
    // event loop, hence the wait.
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }, 5000));
    EXPECT_EQ(events.last(), QStringLiteral("ends"));
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The still-running notice goes through the notifications' gateway; a click on it raises the
// window through their handler (tested there).
class TrayNoticeTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use `service` without
  // checking it. TearDown still runs, and resetting empty pointers does nothing.
  void SetUp() override {
    ASSERT_FALSE(privateBus.address().isEmpty());
    client = std::make_unique<QDBusConnection>(privateBus.connect(QStringLiteral("notice-client")));
    ASSERT_TRUE(client->isConnected());
    service = std::make_unique<notifications::FreedesktopNotifications>(*client, dir.filePath("notifications"));
  }
  void TearDown() override {
    // The service was built on the connection, so it goes first.
    service.reset();
    client.reset();
  }
  // The returned function keeps the bare pointer, so `locale` must outlive the gateway; a string
  // literal does.
  static notifications::NotificationGateway::Texts texts(const char* locale) {
    return [locale] { return l10n::AppLocalizations::lookup(QString::fromLatin1(locale)); };
  }

  TempDir dir;
  PrivateBus privateBus;
  std::unique_ptr<QDBusConnection> client;
  std::unique_ptr<notifications::FreedesktopNotifications> service;
};

TEST_F(TrayNoticeTest, TheNoticeIsShownInTheLanguageAndItsClickReportsItsPayload) {
  FakeNotificationServer server;
  // The server has to be on the bus before the notice is asked for, or the call finds nobody to
  // answer it.
  ASSERT_TRUE(server.serveOn(privateBus));
  notifications::NotificationGateway gateway(texts("tr"), *service);
  QStringList activated;
  gateway.initialize([&](notifications::ToastActivation a) -> QCoro::Task<void> {
    activated << a.payload;
    co_return;
  });

  auto shown = noticeClose([&] { return gateway.showDesktopTrayNotice(); });
  EXPECT_TRUE(await(std::move(shown)));
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().app, QStringLiteral("Ravok"));
  EXPECT_EQ(server.last().summary, QString::fromUtf8("Ravok çalışmaya devam ediyor"));
  // Only the opening words are checked, which leaves the rest of the sentence free to change.
  EXPECT_TRUE(server.last().body.startsWith(QString::fromUtf8("Sistem tepsisinde")));

  // "default" is the action key that the desktop notification specification gives to a click on
  // the notice itself. The signal crosses the bus, so the handler runs some time later and the
  // test waits for it.
  server.emitAction(server.last().id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return !activated.isEmpty(); }, 5000));
  EXPECT_EQ(activated, QStringList{"tray:"});
}

// The private bus belongs to the fixture, so a server from another test cannot answer here. The
// failure must come out as false and one log line, not as an exception.
TEST_F(TrayNoticeTest, WithoutANotificationServiceTheNoticeIsNotShown) {
  LogCapture log;
  notifications::NotificationGateway gateway(texts("en"), *service);
  auto shown = noticeClose([&] { return gateway.showDesktopTrayNotice(); });
  EXPECT_FALSE(await(std::move(shown)));
  // Stops the test before the index below would read an empty list.
  ASSERT_EQ(log.lines.size(), 1);
  // The rest of the line is the text of the bus error, so only the prefix is fixed.
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("tray notice failed: "))) << log.lines[0].toStdString();
}

}  // namespace
