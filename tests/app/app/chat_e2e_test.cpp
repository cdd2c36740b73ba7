// Two people chat in two app processes, each with a data folder of its own, against the loopback
// service in a third: each window is driven by mouse and keys (controls found by objectName). This
// process runs one app (Ayşe); the other (Bora) is this program again in peer mode, driven over its
// standard input by one-line commands. They start a chat by username and exchange text, a photo, a
// 2 s video and a 50 MB file; Ayşe's download ring shows the file's progress, and the photo and the
// video open in their viewers (the video holding the screen awake through a stand-in screen saver on
// a private session bus while it plays). Bora is killed with SIGKILL in the middle of the file's upload and
// started again: the upload resumes, and the service's log shows no part stored twice. Pictures of
// both windows at each step, wide and narrow, go to build/<preset>/view-shots ("e2e-...").

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <csignal>

#include "app/desktop_app.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "features/auth/bloc/auth_bloc.h"
#include "support/fake_screen_saver.h"
#include "support/kill_tally.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::findItem;
using test::shown;

QQuickItem* findPrefixed(QQuickItem* item, const QString& prefix) {
  if (!item) return nullptr;
  if (item->objectName().startsWith(prefix) && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findPrefixed(child, prefix)) return found;
  return nullptr;
}
// One app in this process, over the data folder the environment names, driven through its window.
class Driver {
 public:
  Driver(const QString& base, const QString& shotsPrefix) : prefix_(shotsPrefix) {
    DesktopApp::Options options;
    options.setting.baseUrl = base;
    options.showFailure = [](const StartupFailed& failure) { ADD_FAILURE() << failure.what(); };
    app = std::make_unique<DesktopApp>(QStringList{}, std::move(options));
    int exitCode = -1;
    QObject::connect(app.get(), &DesktopApp::finished, [&exitCode](int code) { exitCode = code; });
    app->start();
    waitUntil([&] { return exitCode >= 0; }, 15000);
    ok = exitCode == 0 && app->window() && QTest::qWaitForWindowExposed(app->window());
  }

  QQuickItem* item(const QString& name) { return findItem(app->window()->contentItem(), name); }
  QQuickItem* await(const QString& name, int timeoutMs = 15000) {
    return test::awaitItem(app->window(), name, timeoutMs);
  }
  bool click(const QString& name, int timeoutMs = 15000) { return clickItem(await(name, timeoutMs)); }
  bool clickItem(QQuickItem* target) {
    if (!target) return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(app->window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    return true;
  }
  bool type(const QString& name, const QString& text) {
    if (!click(name)) return false;
    QTest::keyClick(app->window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) QTest::keyClick(app->window(), c.toLatin1());
    QCoreApplication::processEvents();
    return true;
  }
  bool onPage(const QString& location) {
    return waitUntil([&] { return shown(item(QStringLiteral("page:") + location)); }, 15000);
  }
  // `settleMs` lets the page's entrance finish first.
  void picture(const QString& name, int settleMs = 300) {
    const QString folder = qEnvironmentVariable("RAVOK_VIEW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(settleMs);
    app->window()->grabWindow().save(QDir(folder).filePath(QStringLiteral("e2e-%1-%2.png").arg(prefix_, name)));
  }
  // Wide (the workspace beside the list) or narrow (the chat alone).
  void width(int w) {
    app->window()->resize(w, 720);
    QTest::qWait(200);
  }
  // Signs up in the window; `code` gives the mailed code of the address.
  bool signUp(const QString& email, const QString& username, const QString& password,
              const std::function<QString(const QString&)>& code) {
    if (!onPage(QStringLiteral("/auth")) || !click(QStringLiteral("sign-in-create-account"))) return false;
    if (!onPage(QStringLiteral("/auth/register"))) return false;
    type(QStringLiteral("create-account-email"), email);
    type(QStringLiteral("create-account-username"), username);
    type(QStringLiteral("create-account-password"), password);
    if (!click(QStringLiteral("create-account-submit")) || !onPage(QStringLiteral("/auth/verify"))) return false;
    type(QStringLiteral("verify-code"), code(email));
    return onPage(QStringLiteral("/home"));
  }
  QString userId() {
    const auth::AuthState state = app->registry().ref<auth::AuthBloc>(QStringLiteral("AuthBloc")).state();
    const auto* in = std::get_if<auth::Authenticated>(&state);
    return in ? in->userId : QString();
  }
  // The chat on screen: opens the first conversation of the list when none shows.
  QObject* chat() {
    if (!shown(item(QStringLiteral("chat-view")))) {
      QQuickItem* row = nullptr;
      waitUntil(
          [&] { return (row = findPrefixed(app->window()->contentItem(), QStringLiteral("conversation-row-"))); });
      clickItem(row);
    }
    QQuickItem* view = await(QStringLiteral("chat-view"));
    return view ? view->property("viewModel").value<QObject*>() : nullptr;
  }
  bool say(const QString& text) {
    if (!chat() || !type(QStringLiteral("composer-field"), text)) return false;
    QTest::keyClick(app->window(), Qt::Key_Return);
    return true;
  }
  // Drops a file on the chat and sends it from the preview with Enter.
  bool drop(const QString& path) {
    QObject* model = chat();
    if (!model) return false;
    QMetaObject::invokeMethod(model, "dropUrls", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(path)}));
    if (!await(QStringLiteral("media-preview-dialog"))) return false;
    picture(QStringLiteral("preview-") + QFileInfo(path).fileName());
    QTest::keyClick(app->window(), Qt::Key_Return);
    return waitUntil([&] { return !shown(item(QStringLiteral("media-preview-dialog"))); });
  }
  // The rows of `table WHERE ...`.
  qint64 count(const QString& from) {
    auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    auto query = [from](storage::Connection& c) {
      return c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM %1").arg(from),
                           [](const storage::Row& r) { return r.value<qint64>(0); });
    };
    return ravok::test::await(database.run(std::move(query))).value_or(-1);
  }
  // The stored status of the newest message matching `where`; -1 without one.
  qint64 status(const QString& where) {
    auto& database = app->registry().ref<storage::AppDatabase>(QStringLiteral("AppDatabase"));
    auto query = [where](storage::Connection& c) {
      return c.selectFirst(QStringLiteral("SELECT status FROM messages WHERE %1 ORDER BY created_at DESC").arg(where),
                           [](const storage::Row& r) { return r.value<qint64>(0); });
    };
    return ravok::test::await(database.run(std::move(query))).value_or(-1);
  }

  std::unique_ptr<DesktopApp> app;
  bool ok = false;

 private:
  QString prefix_;
};

// Bora's process: reads commands on standard input, answers "peer: ok <command> [value]" or
// "peer: fail <command>" on standard output, and asks for mailed codes with "peer: code? <email>".
TEST(ChatPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("bora"));
  ASSERT_TRUE(bora.ok);
  QFile out;
  out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);  // written at once, not held by stdio
  auto answer = [&out](const QString& line) { out.write(("peer: " + line + "\n").toUtf8()); };
  QByteArray pending;
  auto readLine = [&]() -> QString {
    while (!pending.contains('\n')) {
      char chunk[512];
      QSocketNotifier readable(0, QSocketNotifier::Read);
      bool ready = false;
      QObject::connect(&readable, &QSocketNotifier::activated, [&ready] { ready = true; });
      waitUntil([&] { return ready; }, 600000);
      const ssize_t n = ::read(0, chunk, sizeof chunk);
      if (n <= 0) return QStringLiteral("quit");
      pending.append(chunk, n);
    }
    const qsizetype end = pending.indexOf('\n');
    const QString line = QString::fromUtf8(pending.left(end));
    pending.remove(0, end + 1);
    return line;
  };
  answer(QStringLiteral("ready"));
  for (;;) {
    const QString line = readLine();
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (command == QLatin1String("quit")) break;
    bool done = false;
    QString value;
    if (command == QLatin1String("signup")) {
      done = bora.signUp(words.value(1), words.value(2), words.value(3), [&](const QString& email) {
        answer(QStringLiteral("code? ") + email);
        return readLine().section(QLatin1Char(' '), 1);
      });
      value = bora.userId();
    } else if (command == QLatin1String("say")) {
      done = bora.say(line.section(QLatin1Char(' '), 1));
    } else if (command == QLatin1String("drop")) {
      done = bora.drop(line.section(QLatin1Char(' '), 1));
    } else if (command == QLatin1String("shot")) {
      bora.picture(words.value(1));
      done = true;
    } else if (command == QLatin1String("width")) {
      bora.width(words.value(1).toInt());
      done = true;
    } else if (command == QLatin1String("sees")) {
      // A message with this text has reached Bora's store.
      done = waitUntil([&] { return bora.status(QStringLiteral("content = '%1'").arg(line.section(' ', 1))) >= 0; });
    } else if (command == QLatin1String("open")) {
      done = bora.chat() != nullptr;
    }
    answer(QStringLiteral("%1 %2 %3").arg(done ? "ok" : "fail", command, value));
  }
}

class ChatE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (!qEnvironmentVariable("RAVOK_PEER_BASE").isEmpty()) GTEST_SKIP() << "the peer runs only its own part";
    // Parts of 1 MiB above 2 MiB: the 50 MB file goes in 50 parts, so that a kill lands among them.
    ASSERT_TRUE(service.start({QStringLiteral("--multipart-above"), QString::number(2 << 20),
                               QStringLiteral("--part-size"), QString::number(1 << 20)}));
    base = service.base();
  }
  void TearDown() override {
    if (peer.state() != QProcess::NotRunning) {
      peer.write("quit\n");
      if (!peer.waitForFinished(5000)) peer.kill();
    }
    ayse.reset();
    service.stop();
  }
  QString printed() { return service.printed(); }
  QString mailedCode(const QString& email) { return service.mailedCode(email); }
  // Starts Bora's process over its own data folder (again, after a kill).
  void startPeer() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(name), QDir(boraData.path()).filePath(QString::fromLatin1(name)));
    env.insert(QStringLiteral("RAVOK_PEER_BASE"), base);
    peer.setProcessEnvironment(env);
    // Its log joins this one's, so that a failure shows what the other app saw.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peerOutput.clear();
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChatPeer.Run")});
    ASSERT_TRUE(peer.waitForStarted(5000));
    ASSERT_TRUE(awaitPeer(QStringLiteral("ready")));
  }
  bool awaitPeer(const QString& line, int timeoutMs = 30000, QString* value = nullptr) {
    const QString wanted = QStringLiteral("peer: ") + line;
    bool found = false;  // the predicate is asked once more after it answered
    return waitUntil(
        [&] {
          if (found) return true;
          peerOutput += QString::fromUtf8(peer.readAllStandardOutput());
          const qsizetype at = peerOutput.indexOf(wanted);
          if (at < 0) return false;
          const qsizetype end = peerOutput.indexOf(QLatin1Char('\n'), at);
          if (end < 0) return false;
          if (value) *value = peerOutput.mid(at + wanted.size(), end - at - wanted.size()).trimmed();
          peerOutput.remove(0, end + 1);
          found = true;
          return true;
        },
        timeoutMs);
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 30000) {
    peer.write((command + QLatin1Char('\n')).toUtf8());
    return awaitPeer(QStringLiteral("ok ") + command.section(QLatin1Char(' '), 0, 0), timeoutMs, value);
  }
  // Ayşe's folders, and a session bus whose screen saver is the test's.
  void useAyseFolderAndBus() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(name, QDir(ayseData.path()).filePath(QString::fromLatin1(name)).toUtf8());
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(bus.serve(QStringLiteral("screen-saver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                          QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
  }
  QString file(const QString& name) const { return QDir(media.path()).filePath(name); }

  ravok::test::PrivateBus bus;
  ravok::test::FakeScreenSaver screenSaver;
  ravok::test::TempDir ayseData;
  ravok::test::TempDir boraData;
  ravok::test::TempDir media;
  test::DevServiceProcess service;
  QProcess peer;
  QString peerOutput;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(ChatE2eTest, TwoAppsExchangeTextPhotoVideoAndAFileThatSurvivesAKill) {
  // Bora signs up in his process; the code comes from the service's mail log.
  startPeer();
  peer.write("signup bora@example.com bora bora-password-1\n");
  QString asked;
  ASSERT_TRUE(awaitPeer(QStringLiteral("code? "), 30000, &asked));
  peer.write(("code " + mailedCode(asked) + "\n").toUtf8());
  ASSERT_TRUE(awaitPeer(QStringLiteral("ok signup")));

  ASSERT_NO_FATAL_FAILURE(useAyseFolderAndBus());
  ayse = std::make_unique<Driver>(base, QStringLiteral("ayse"));
  ASSERT_TRUE(ayse->ok);
  ASSERT_TRUE(ayse->signUp(QStringLiteral("ayse@example.com"), QStringLiteral("ayse"),
                           QStringLiteral("ayse-password-1"), [&](const QString& email) { return mailedCode(email); }));

  // Ayşe starts the chat by username from the list's menu.
  ASSERT_TRUE(ayse->click(QStringLiteral("new-conversation")));
  ASSERT_TRUE(ayse->click(QStringLiteral("new-chat")));
  ASSERT_TRUE(ayse->type(QStringLiteral("start-chat-field"), QStringLiteral("bora")));
  ASSERT_TRUE(ayse->click(QStringLiteral("start-chat-submit")));
  ASSERT_NE(ayse->await(QStringLiteral("chat-view"), 20000), nullptr);
  ASSERT_TRUE(ayse->say(QStringLiteral("Merhaba Bora")));
  EXPECT_TRUE(tell(QStringLiteral("sees Merhaba Bora")));
  ASSERT_TRUE(tell(QStringLiteral("open")));
  ASSERT_TRUE(tell(QStringLiteral("say Hi Ayse, sending pictures")));
  EXPECT_TRUE(waitUntil([&] { return ayse->status(QStringLiteral("content = 'Hi Ayse, sending pictures'")) >= 0; }));
  ayse->picture(QStringLiteral("1-text-wide"));
  tell(QStringLiteral("shot 1-text-wide"));

  // A photo and a 2 s video from Bora.
  QImage image(800, 500, QImage::Format_RGB32);
  image.fill(QColor(220, 140, 60));
  ASSERT_TRUE(image.save(file(QStringLiteral("sunset.png"))));
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264",
                "-pix_fmt", "yuv420p", file(QStringLiteral("clip.mp4"))});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
  ASSERT_TRUE(tell(QStringLiteral("drop ") + file(QStringLiteral("sunset.png"))));
  ASSERT_TRUE(tell(QStringLiteral("drop ") + file(QStringLiteral("clip.mp4"))));
  EXPECT_TRUE(waitUntil([&] { return ayse->status(QStringLiteral("attachment IS NOT NULL")) >= 0; }, 20000));
  QTest::qWait(1500);
  ayse->picture(QStringLiteral("2-media-wide"));
  tell(QStringLiteral("shot 2-media-wide"));

  // The 50 MB file: Bora is killed among its parts and started again; the upload resumes.
  {
    QFile big(file(QStringLiteral("report.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < 50; ++i) {
      for (int j = 0; j < chunk.size(); j += 4096) chunk[j] = char(i + j);
      big.write(chunk);
    }
  }
  // Ayşe fetches files by hand from here on, so that her ring shows the download.
  auto& policy =
      ayse->app->registry().ref<settings::AutoDownloadPolicyService>(QStringLiteral("AutoDownloadPolicyService"));
  ravok::test::await(policy.setSetting(settings::AutoDownloadSetting::never));
  peer.write(("drop " + file(QStringLiteral("report.bin")) + "\n").toUtf8());
  const QRegularExpression part(QStringLiteral("attachment: part (\\S+) (\\d+)"));
  ASSERT_TRUE(waitUntil([&] { return printed().count(QStringLiteral("attachment: part")) >= 3; }, 60000));
  ::kill(pid_t(peer.processId()), SIGKILL);
  peer.waitForFinished(5000);
  // A part whose request reached the service before the kill is still stored and logged after it: the
  // log has settled once no part line came for half a second.
  qsizetype logged = -1;
  QElapsedTimer quiet;
  waitUntil(
      [&] {
        const qsizetype n = printed().count(QStringLiteral("attachment: part"));
        if (n != logged) {
          logged = n;
          quiet.start();
        }
        return quiet.elapsed() >= 500;
      },
      5000);
  // The parts stored before the kill; the last of them may have been in flight, its answer lost.
  QMap<QString, int> before;
  QRegularExpressionMatchIterator it = part.globalMatch(printed());
  QString inFlight;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    inFlight = m.captured(1) + "/" + m.captured(2);
    ++before[inFlight];
  }
  EXPECT_LT(before.size(), 50) << "the kill came after the last part";
  {
    ravok::test::KillTally kills;
    kills.record(QStringLiteral("after %1 of 50 parts").arg(before.size()));
  }
  startPeer();
  EXPECT_TRUE(waitUntil([&] { return printed().count(QStringLiteral("attachment: part")) >= 50; }, 60000));
  // Every part that had been stored and answered before the kill is stored once: the upload went on
  // from where it was.
  QMap<QString, int> seen;
  it = part.globalMatch(printed());
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    ++seen[m.captured(1) + "/" + m.captured(2)];
  }
  for (auto s = seen.cbegin(); s != seen.cend(); ++s) {
    if (s.key() != inFlight) {
      EXPECT_EQ(s.value(), 1) << s.key().toStdString();
    }
  }
  EXPECT_LE(seen.value(inFlight), 2);
  ASSERT_TRUE(tell(QStringLiteral("open")));
  tell(QStringLiteral("shot 3-file-sent"));

  // The file reaches Ayşe; she downloads it (unless her policy already did) and the ring shows
  // its progress.
  const QStringList affordances{QStringLiteral("attachment-file-download"),
                                QStringLiteral("attachment-file-downloading"),
                                QStringLiteral("attachment-file-reveal")};
  QString affordance;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const QString& name : affordances)
          if (shown(ayse->item(name))) affordance = name;
        return !affordance.isEmpty();
      },
      60000))
      << "the file never reached Ayşe";
  EXPECT_EQ(affordance, affordances[0]) << "not fetched before the tap";
  ayse->click(affordances[0]);
  EXPECT_TRUE(waitUntil([&] { return shown(ayse->item(affordances[1])); }, 10000)) << "the ring shows the download";
  ayse->picture(QStringLiteral("3-file-downloading"), 0);
  EXPECT_NE(ayse->await(affordances[2], 60000), nullptr);
  ayse->picture(QStringLiteral("4-file-downloaded-wide"));
  // The conversation is on screen in the focused window: its unread count goes back to 0.
  ayse->app->window()->requestActivate();
  EXPECT_TRUE(waitUntil([&] { return ayse->count(QStringLiteral("conversations WHERE unread_count > 0")) == 0; }))
      << "the chat on screen is read";

  // The narrow windows: the chat alone.
  ayse->width(740);
  tell(QStringLiteral("width 740"));
  ayse->picture(QStringLiteral("5-narrow"));
  tell(QStringLiteral("shot 5-narrow"));
  ayse->width(1100);

  // The photo and the video open in their viewers.
  QQuickItem* photo = findPrefixed(ayse->app->window()->contentItem(), QStringLiteral("attachment-image"));
  if (photo) {
    ayse->clickItem(photo);
    EXPECT_NE(ayse->await(QStringLiteral("photo-viewer"), 10000), nullptr);
    // The stored photo is decoded into the viewer's picture (the one item of its hero with a status).
    const auto decoded = [&] {
      QQuickItem* hero = ayse->item(QStringLiteral("photo-viewer-hero"));
      for (QQuickItem* child : hero ? hero->childItems() : QList<QQuickItem*>())
        if (child->property("status").toInt() == 1) return true;  // Image.Ready
      return false;
    };
    EXPECT_TRUE(waitUntil(decoded, 10000)) << "the photo shows in its viewer";
    ayse->picture(QStringLiteral("6-photo-viewer"));
    QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("photo-viewer"))); }));
    QTest::qWait(300);
  }
  // The video's tile (the bubble that carries the video chip).
  QQuickItem* chip = ayse->await(QStringLiteral("attachment-video-chip"), 20000);
  ASSERT_NE(chip, nullptr);
  QQuickItem* video = chip;
  while (video && video->objectName() != QLatin1String("attachment-photo")) video = video->parentItem();
  // A tap on a video that is not on the device yet fetches it first; then it plays, and the screen
  // is held awake meanwhile (a video played in the background holds nothing: the window is active).
  ayse->app->window()->requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowActive(ayse->app->window()));
  const uint cookiesBefore = screenSaver.next;
  ayse->clickItem(video ? video : chip);
  const bool opened = waitUntil([&] { return shown(ayse->item(QStringLiteral("video-viewer"))); }, 30000);
  EXPECT_TRUE(opened);
  ayse->picture(QStringLiteral("7-video-viewer"));
  EXPECT_TRUE(waitUntil([&] { return screenSaver.next > cookiesBefore; }, 10000)) << "the screen is held awake";
  QTest::qWait(1000);
  EXPECT_TRUE(shown(ayse->item(QStringLiteral("video-viewer")))) << "the viewer stays while it plays";
  ayse->picture(QStringLiteral("8-video-playing"));
  QTest::keyClick(ayse->app->window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !shown(ayse->item(QStringLiteral("video-viewer"))); }));
  EXPECT_TRUE(waitUntil([&] { return screenSaver.inhibited.isEmpty(); }, 5000)) << "closed, the hold is released";
}

}  // namespace
}  // namespace ravok::app
