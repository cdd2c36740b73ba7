// The desktop's side of the tray on Linux: the icon's labels, the end of the session (SIGTERM and
// the session manager), and the still-running notice over a private D-Bus session with a stand-in
// notification service.

#include <gtest/gtest.h>
#include <signal.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

#include "core/base/log.h"
#include "core/tray/app_tray.h"
#include "core/tray/linux/notification_gateway.h"
#include "core/tray/linux/session_end_watch.h"
#include "core/tray/linux/system_tray_icon.h"
#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::tray;
using namespace ravok::test;

namespace {

TEST(SystemTrayIconTest, ShowingAgainRelabelsTheMenuInPlace) {
  SystemTrayIcon icon;
  int opens = 0;
  QObject::connect(&icon, &SystemTrayIcon::openChosen, [&] { ++opens; });
  icon.show(QStringLiteral("Ravok"), QStringLiteral("Open Ravok"), QStringLiteral("Quit Ravok"));
  EXPECT_EQ(icon.tooltip(), QStringLiteral("Ravok"));
  EXPECT_EQ(icon.menuLabels(), QStringList({"Open Ravok", "Quit Ravok"}));
  icon.show(QStringLiteral("Ravok"), QString::fromUtf8("Ravok'u aç"), QString::fromUtf8("Ravok'tan çık"));
  EXPECT_EQ(icon.menuLabels(), QStringList({QString::fromUtf8("Ravok'u aç"), QString::fromUtf8("Ravok'tan çık")}));
}

TEST(SessionEndWatchTest, SigtermEndsTheSessionAndASaveRequestAnnouncesIt) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    SessionEndWatch watch(*application);
    QStringList events;
    QObject::connect(&watch, &SessionEndWatch::sessionEnding, [&] { events << "ending"; });
    QObject::connect(&watch, &SessionEndWatch::sessionContinues, [&] { events << "continues"; });
    QObject::connect(&watch, &SessionEndWatch::sessionEnds, [&] { events << "ends"; });

    watch.saveRequested();
    watch.saveRequested();
    EXPECT_EQ(events, QStringList{"ending"});
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(events, QStringList({"ending", "continues"}));

    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }, 5000));
    EXPECT_EQ(events.last(), QStringLiteral("ends"));
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The desktop's notification service, as far as the notice uses it.
class FakeNotifications final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Shown {
    QString app, summary, body;
    QStringList actions;
  };
  QList<Shown> shown;

 public slots:
  uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    shown.append({app, summary, body, actions});
    return uint(shown.size());
  }
};

class NotificationGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(privateBus.address().isEmpty());
    client = std::make_unique<QDBusConnection>(privateBus.connect(QStringLiteral("notice-client")));
    ASSERT_TRUE(client->isConnected());
  }
  void TearDown() override { client.reset(); }
  QDBusConnection serve(FakeNotifications& service) {
    EXPECT_TRUE(
        privateBus.serve(QStringLiteral("notice-service"), kNotificationsService, kNotificationsPath, &service));
    return privateBus.connect(QStringLiteral("notice-service"));
  }
  NotificationGateway::Texts texts(const char* locale) {
    return [locale] { return l10n::AppLocalizations::lookup(QString::fromLatin1(locale)); };
  }

  PrivateBus privateBus;
  std::unique_ptr<QDBusConnection> client;
};

TEST_F(NotificationGatewayTest, TheNoticeIsShownInTheLanguageAndItsClickReportsItsPayload) {
  FakeNotifications service;
  QDBusConnection bus = serve(service);
  NotificationGateway gateway(texts("tr"), *client);
  QStringList activated;
  QObject::connect(&gateway, &NotificationGateway::activated, [&](const QString& p) { activated << p; });

  auto shown = noticeClose([&] { return gateway.showDesktopTrayNotice(); });
  EXPECT_TRUE(await(std::move(shown)));
  ASSERT_EQ(service.shown.size(), 1);
  EXPECT_EQ(service.shown[0].app, QStringLiteral("Ravok"));
  EXPECT_EQ(service.shown[0].summary, QString::fromUtf8("Ravok çalışmaya devam ediyor"));
  EXPECT_TRUE(service.shown[0].body.startsWith(QString::fromUtf8("Sistem tepsisinde")));

  QDBusMessage click = QDBusMessage::createSignal(kNotificationsPath, QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("ActionInvoked"));
  click << uint(1) << QStringLiteral("default");
  bus.send(click);
  ASSERT_TRUE(waitUntil([&] { return !activated.isEmpty(); }, 5000));
  EXPECT_EQ(activated, QStringList{"tray:"});
}

TEST_F(NotificationGatewayTest, WithoutANotificationServiceTheNoticeIsNotShown) {
  LogCapture log;
  NotificationGateway gateway(texts("en"), *client);
  auto shown = noticeClose([&] { return gateway.showDesktopTrayNotice(); });
  EXPECT_FALSE(await(std::move(shown)));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("tray notice failed: "))) << log.lines[0].toStdString();
}

}  // namespace

#include "linux_desktop_test.moc"
