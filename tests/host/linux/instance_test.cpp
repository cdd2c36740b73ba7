// Two or more real Linux hosts at once, each in its own runtime and data folder for the test: a
// link arrives once, "--quit" ends a cooperative and a stubborn instance, a SIGKILLed instance's
// lock is taken over, a stranger on the socket gets nothing, and the desktop entry is written.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include "linux/linux_host.h"
#include "support/task_helpers.h"

namespace {

// Runs hosts as child processes that share one temporary runtime folder and one data folder, so
// they find each other and not a host of the user's. A test starts a child with Start or Probe,
// waits with WaitForLine until it has printed its start line, and then starts others against it.
// Exit codes are judged through Finish, and Rest adds the output that came after the last wait.
// The QmlRootView tests use no child: they load the real root view in the test's own process.
class Instances : public ::testing::Test {
 protected:
  QTemporaryDir runtime, data;

  void SetUp() override {
    // The XDG base directory specification wants the runtime folder open to its owner alone, mode
    // 0700.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments,
                                  const QStringList& extraEnvironment = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("XDG_DATA_HOME", data.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Only the first "=" splits the pair, so "A=b=c" sets A to "b=c". These come last and so
    // override the values above.
    for (const QString& pair : extraEnvironment) environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    // A program that does not start is not reported here; it shows later as a missing line or as
    // -1 from Finish.
    process->waitForStarted(5000);
    return process;
  }
  std::unique_ptr<QProcess> Probe(const QStringList& arguments, const QStringList& environment = {}) {
    return Start(QStringLiteral(RAVOK_HOST_PROBE), arguments, environment);
  }

  // Waits for a line of output; the lines read so far stay in `seen`.
  static bool WaitForLine(QProcess& process, const QString& line, QStringList& seen, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    // Lines already in `seen` count, so a line read during an earlier wait is found at once. The
    // short waits below let the time limit be checked between reads.
    while (!seen.contains(line) && timer.elapsed() < ms) {
      process.waitForReadyRead(100);
      while (process.canReadLine()) seen << QString::fromUtf8(process.readLine()).trimmed();
    }
    return seen.contains(line);
  }
  // Gives -1 when no end was seen in time and -2 when a signal ended the process, so comparing
  // with 0 fails for both. Call it once for each process: waitForFinished returns false for one
  // whose end was already seen.
  static int Finish(QProcess& process, int ms = 15000) {
    if (!process.waitForFinished(ms)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  }
  // Meant for after the process has ended, when no more output can come. Whole lines are taken
  // first, then what is left, so a last line without a newline is kept too. `seen` is a copy; the
  // caller's list does not change.
  static QStringList Rest(QProcess& process, QStringList seen) {
    while (process.canReadLine()) seen << QString::fromUtf8(process.readLine()).trimmed();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
      if (!line.isEmpty()) seen << QString::fromUtf8(line).trimmed();
    }
    return seen;
  }
};

TEST_F(Instances, EveryLinkReachesTheRunningAppOnce) {
  QStringList seen;
  auto first = Probe({"ravok:bot/helper"});
  ASSERT_TRUE(WaitForLine(*first, "started", seen));
  auto later = Probe({"RAVOK:invite/abc123"});
  EXPECT_EQ(Finish(*later), 0);
  auto hidden = Probe({"--hidden"});
  EXPECT_EQ(Finish(*hidden), 0);
  // A link beside a second argument is not passed on as a link: its count below stays at 1, and
  // this start only raises the window.
  auto twoArguments = Probe({"ravok:invite/abc123", "x"});
  EXPECT_EQ(Finish(*twoArguments), 0);
  // Waiting here puts the link's arrival before the quit, so the two cannot race.
  ASSERT_TRUE(WaitForLine(*first, "link RAVOK:invite/abc123", seen));
  auto quit = Probe({"--quit"});
  EXPECT_EQ(Finish(*quit), 0);
  EXPECT_EQ(Finish(*first), 0) << "without a tray in the app, the host quits on its own";
  seen = Rest(*first, seen);
  EXPECT_EQ(seen.count("link ravok:bot/helper"), 1) << seen.join(" | ").toStdString();
  EXPECT_EQ(seen.count("link RAVOK:invite/abc123"), 1) << seen.join(" | ").toStdString();
  EXPECT_EQ(seen.count("raised"), 2) << "the link start and the two-argument start raise; the hidden one does not";
}

TEST_F(Instances, QuitEndsACooperativeAndAStubbornInstance) {
  QStringList seen;
  auto cooperative = Probe({"--hidden"}, {"RAVOK_PROBE_TRAY=cooperative"});
  ASSERT_TRUE(WaitForLine(*cooperative, "started hidden", seen));
  auto quit = Probe({"--quit"});
  EXPECT_EQ(Finish(*quit), 0);
  EXPECT_EQ(Finish(*cooperative), 0);
  EXPECT_TRUE(Rest(*cooperative, seen).contains("quit-pressed"));

  seen.clear();
  auto stubborn = Probe({}, {"RAVOK_PROBE_TRAY=stubborn"});
  ASSERT_TRUE(WaitForLine(*stubborn, "started", seen));
  QElapsedTimer timer;
  timer.start();
  // The shorter wait keeps the test quick, and the lower bound on the elapsed time below shows
  // that the stubborn instance was given those 500 ms before it was killed.
  auto quitAgain = Probe({"--quit"}, {"RAVOK_PROBE_QUIT_WAIT_MS=500"});
  EXPECT_EQ(Finish(*quitAgain), 0) << "killed, and ended within the kill wait";
  EXPECT_GE(timer.elapsed(), 500);
  // Finish is not used since a killed process is what is wanted here; it would give -2.
  stubborn->waitForFinished(5000);
  EXPECT_EQ(stubborn->exitStatus(), QProcess::CrashExit);
  EXPECT_TRUE(Rest(*stubborn, seen).contains("quit-pressed"));

  auto nothing = Probe({"--quit"});
  EXPECT_EQ(Finish(*nothing, 3000), 0) << "nothing running";
}

TEST_F(Instances, AKilledInstancesLockIsTakenOver) {
  QStringList seen;
  auto killed = Probe({});
  ASSERT_TRUE(WaitForLine(*killed, "started", seen));
  ::kill(pid_t(killed->processId()), SIGKILL);
  // This also reaps the child. Until then its process id still exists, and a check of the lock
  // owner's id would find it alive.
  killed->waitForFinished(5000);

  // Without this the dead instance's "started" would satisfy the next wait at once.
  seen.clear();
  auto next = Probe({});
  ASSERT_TRUE(WaitForLine(*next, "started", seen)) << "the dead owner's lock and socket were taken over";
  auto link = Probe({"ravok:invite/again"});
  EXPECT_EQ(Finish(*link), 0);
  EXPECT_TRUE(WaitForLine(*next, "link ravok:invite/again", seen));
  next->kill();
  next->waitForFinished(5000);
}

TEST_F(Instances, AStrangerOnTheSocketGetsNothing) {
  // Another program holds the lock and listens where the running instance would.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QLockFile lock(runtime.path() + "/com.ravok.chatapp.one-copy.lock");
  // Zero means no waiting: the lock must be free, as the runtime folder is new for each test.
  ASSERT_TRUE(lock.tryLock(0));
  QLocalServer stranger;
  ASSERT_TRUE(stranger.listen(runtime.path() + "/com.ravok.chatapp.one-copy.sock"));
  QByteArray received;
  QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* socket = stranger.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, [&received, socket] { received += socket->readAll(); });
    }
  });
  for (const QStringList& arguments : {QStringList{"ravok:invite/secret"}, QStringList{"--quit"}}) {
    auto start = Probe(arguments);
    bool done = false;
    // The stranger's server lives in this process and accepts connections only while events are
    // processed. A blocking wait such as Finish would leave `received` empty whatever the child
    // sent, so the loop below runs events until the child ends.
    QObject::connect(start.get(), &QProcess::finished, [&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(done);
    EXPECT_EQ(start->exitCode(), 0) << arguments.join(' ').toStdString();
  }
  // One more pass takes in bytes that arrived just as the child ended.
  QCoreApplication::processEvents();
  EXPECT_TRUE(received.isEmpty()) << "no link and no quit reached another program";
}

// Walks the visual tree depth first through childItems, which can differ from the QObject children
// that findChild searches.
bool HasItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return true;
  for (QQuickItem* child : item->childItems())
    if (HasItem(child, name)) return true;
  return false;
}

TEST(QmlRootView, AHiddenStartIsNeverShownAndARaiseShowsIt) {
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  for (bool hidden : {true, false}) {
    auto app = ravok::host::MakeQmlAppPort();
    ASSERT_TRUE(app->LoadRootView(hidden));
    // Start-up runs on in the loop; it has ended once the router's first page is up.
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(ravok::test::waitUntil(
        [&] {
          const auto windows = QGuiApplication::topLevelWindows();
          // Read anew on each poll, since the window may not exist yet on the first ones.
          window = windows.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(windows.first());
          return window && HasItem(window->contentItem(), "page:/auth");
        },
        10000));
    EXPECT_EQ(window->isVisible(), !hidden) << (hidden ? "hidden" : "shown");
    if (hidden) {
      app->RaiseWindow();
      EXPECT_TRUE(window->isVisible());
    }
    // The next round also takes the first top-level window, so this round's must be gone by then.
    app->Unload();
  }
  qunsetenv("XDG_DATA_HOME");
}

TEST(QmlRootView, AFailedStartUpNamesItsStepAndEndsWithOne) {
  // A file where the data folder would be: the database cannot be made.
  QTemporaryDir data;
  const QString blocked = data.filePath("blocked");
  // The temporary QFile closes at the end of the statement and leaves an empty file behind.
  QFile(blocked).open(QIODevice::WriteOnly);
  qputenv("XDG_DATA_HOME", blocked.toUtf8());
  auto app = ravok::host::MakeQmlAppPort();
  // Loading still returns true; the failure comes later, from the event loop, as a message box.
  ASSERT_TRUE(app->LoadRootView(true));
  QMessageBox* box = nullptr;
  ASSERT_TRUE(ravok::test::waitUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) box = found;
    return box != nullptr;
  }));
  EXPECT_TRUE(box->text().contains("\"open the database\"")) << box->text().toStdString();
  // As plain text, an error that holds "<" or "&" is shown as it is and not read as markup.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(app->ExitCode(), 1);
  box->close();
  app->Unload();
  qunsetenv("XDG_DATA_HOME");
}

TEST_F(Instances, SigtermEndsTheSessionWithOrWithoutTheAppsTray) {
  for (const char* tray : {"cooperative", ""}) {
    QStringList seen;
    // For "" the variable is set but empty, which the probe treats like an unset one: it installs
    // no tray handler.
    auto host = Probe({}, {QStringLiteral("RAVOK_PROBE_TRAY=") + tray});
    ASSERT_TRUE(WaitForLine(*host, "started", seen)) << tray;
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(::kill(pid_t(host->processId()), SIGTERM), 0);
    // A 0 shows that the host handled the signal and returned from main; dying of SIGTERM would
    // give -2.
    EXPECT_EQ(Finish(*host), 0) << tray;
    EXPECT_LT(timer.elapsed(), 3000) << tray;  // the app quits at once; without a tray, the host does
    // Compares two truths: "session-ends" must be printed with the cooperative tray and must be
    // absent without one. QByteArray makes this a comparison of text, not of pointers.
    EXPECT_EQ(Rest(*host, seen).contains("session-ends"), QByteArray(tray) == "cooperative") << tray;
  }
}

TEST_F(Instances, FirstStartWritesTheDesktopEntryAndTheRealProgramQuits) {
  QStringList seen;
  auto first = Start(QStringLiteral(RAVOK_HOST_PROGRAM), {"--hidden"});
  QFile entry(data.path() + "/applications/com.ravok.chatapp.desktop");
  QElapsedTimer timer;
  timer.start();
  while (!entry.exists() && timer.elapsed() < 10000) QThread::msleep(50);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The program's path is joined in as a string literal when the test is compiled. "%u" is the
  // desktop entry field that a launcher replaces with the link being opened.
  EXPECT_TRUE(text.contains("\nExec=\"" RAVOK_HOST_PROGRAM "\" %u\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/ravok;\n"));
  QThread::msleep(1500);  // the root view loads
  auto quit = Start(QStringLiteral(RAVOK_HOST_PROGRAM), {"--quit"});
  EXPECT_EQ(Finish(*quit, 20000), 0);
  EXPECT_EQ(Finish(*first), 0);
}

}  // namespace
