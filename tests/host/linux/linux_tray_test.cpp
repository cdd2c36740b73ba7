// The Linux end of "ravok/tray" over the app's bus: the app's calls reach the desktop's icon and the
// autostart folder, and the icon's entries and the session's end reach the app.

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>

#include "core/tray/linux/session_end_watch.h"
#include "core/tray/linux/system_tray_icon.h"
#include "linux/app_bus.h"
#include "linux/linux_tray.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::host {
namespace {

// Puts both ends of the tray channel on one bus in one process: `app` plays the app's side and
// `tray` the host's. Calls made through `app` act on the icon and the autostart folder, while
// events from the icon and the session come back to the handler, which records their method names
// in `events`. The config folder is a temporary one for each test, and the variable that names it
// is put back afterwards.
class LinuxTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    app.setMethodCallHandler([this](const ravok::MethodCall& call) -> QCoro::Task<QVariant> {
      events << call.method;
      co_return QVariant();
    });
  }
  void TearDown() override {
    // A null value means the variable was not set, which differs from set but empty, so it is
    // removed again.
    if (before.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", before);
    }
  }
  // Blocks until the reply is in; an error reply is thrown here as a PlatformException.
  void call(const QString& method, const QVariantMap& arguments) { test::await(app.invokeMethod(method, arguments)); }

  test::TempDir config;
  QByteArray before;
  // The members below hold pointers to the bus. Members are destroyed in reverse order, so it must
  // stay declared before them to outlive them.
  ChannelMessenger bus;
  AppBusMessenger messenger{&bus};
  ravok::MethodChannel app{QStringLiteral("ravok/tray"), ChannelSide::App, &bus};
  QStringList events;
  int raises = 0;
  bool trayShown = false;
  LinuxTray tray{LinuxTray::Parts{
      .messenger = &messenger,
      .application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()),
      .raise = [this] { ++raises; },
      .appHasTray = [] { return true; },
      .trayAvailable = [this] { return trayShown; },
      .programPath = QStringLiteral("/opt/Ravok 1/ravok"),
  }};
};

TEST_F(LinuxTrayTest, TheAppsCallsReachTheIconAndTheAutostartFolder) {
  // A desktop without a tray yet: the call succeeds and the icon waits for one.
  call("show", {{"tooltip", "Ravok"}, {"open", "Open Ravok"}, {"quit", "Quit Ravok"}});
  EXPECT_FALSE(tray.icon().shown());
  trayShown = true;
  call("show", {{"tooltip", "Ravok"}, {"open", "Open Ravok"}, {"quit", "Quit Ravok"}});
  EXPECT_EQ(tray.icon().tooltip(), QStringLiteral("Ravok"));
  EXPECT_EQ(tray.icon().menuLabels(), QStringList({"Open Ravok", "Quit Ravok"}));
  call("remove", {});
  EXPECT_FALSE(tray.icon().shown());

  const QString entry = config.filePath("autostart/com.ravok.chatapp.desktop");
  call("startWithWindows", {{"on", true}});
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\nExec=\"/opt/Ravok 1/ravok\" --hidden\n"));
  call("startWithWindows", {{"on", false}});
  EXPECT_FALSE(QFile::exists(entry));
  try {
    // QVariant would turn the text "yes" into true, so this shows that the argument's type is
    // checked and not just converted.
    call("startWithWindows", {{"on", "yes"}});
    ADD_FAILURE() << "a text was taken for on";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("arguments"));
  }
}

TEST_F(LinuxTrayTest, TheIconsEntriesAndTheSessionReachTheApp) {
  emit tray.icon().openChosen();
  // Raising is a direct call and can be checked at once; the other events cross the bus and have
  // to be waited for.
  EXPECT_EQ(raises, 1);
  emit tray.icon().quitChosen();
  tray.session().saveRequested();
  ASSERT_TRUE(test::waitUntil([&] { return events.size() == 2; }, 5000));
  EXPECT_EQ(events, QStringList({"quitPressed", "sessionEnding"}));
  // The signal is emitted by hand, as no window becomes active here. Coming after the session's
  // end was announced, it tells the app that the session goes on after all.
  emit qobject_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(test::waitUntil([&] { return events.size() == 3; }, 5000));
  EXPECT_EQ(events.last(), QStringLiteral("sessionContinues"));
}

}  // namespace
}  // namespace ravok::host
