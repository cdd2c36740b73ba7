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
#include "app_driver.h"
#include "core/settings/simple_settings.h"
#include "core/storage/app_database.h"
#include "features/auth/bloc/auth_bloc.h"
#include "support/fake_screen_saver.h"
#include "support/kill_tally.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/text_faces.h"
#include "window_test_helpers.h"

namespace ravok::app {
namespace {

using ravok::test::waitUntil;
using test::Driver;
using test::findItem;
using test::findPrefixed;
using test::shown;

// Bora's process: reads commands on standard input, answers "peer: ok <command> [value]" or
// "peer: fail <command>" on standard output, and asks for mailed codes with "peer: code? <email>".
TEST(ChatPeer, Run) {
  const QString base = qEnvironmentVariable("RAVOK_PEER_BASE");
  if (base.isEmpty()) GTEST_SKIP() << "run by the two-process test";
  Driver bora(base, QStringLiteral("bora"));
  ASSERT_TRUE(bora.ok);
  test::servePeer(bora, [&bora](test::PeerCommand& command) {
    if (command.name == QLatin1String("say")) return bora.say(command.rest);
    if (command.name == QLatin1String("drop")) return bora.drop(command.rest);
    if (command.name == QLatin1String("sees")) {
      // A message with this text has reached Bora's store. The first one opens the session on a
      // machine busy with the rest of the suite: wait as long as the asking side waits for the answer.
      return waitUntil([&] { return bora.status(QStringLiteral("content = '%1'").arg(command.rest)) >= 0; }, 25000);
    }
    if (command.name == QLatin1String("open")) return bora.chat() != nullptr;
    return false;
  });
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
    peer.stop();
    ayse.reset();
    service.stop();
  }
  QString printed() { return service.printed(); }
  QString mailedCode(const QString& email) { return service.mailedCode(email); }
  // Starts Bora's process over its own data folder (again, after a kill).
  void startPeer() { ASSERT_TRUE(peer.start(QStringLiteral("ChatPeer.Run"), base, boraData.path())); }
  bool awaitPeer(const QString& line, int timeoutMs = 30000, QString* value = nullptr) {
    return peer.await(line, timeoutMs, value);
  }
  bool tell(const QString& command, QString* value = nullptr, int timeoutMs = 30000) {
    return peer.tell(command, value, timeoutMs);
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
  test::PeerProcess peer;
  QString base;
  std::unique_ptr<Driver> ayse;
};

TEST_F(ChatE2eTest, TwoAppsExchangeTextPhotoVideoAndAFileThatSurvivesAKill) {
  // Bora signs up in his process; the code comes from the service's mail log.
  startPeer();
  ASSERT_TRUE(peer.signUp(service, QStringLiteral("bora@example.com"), QStringLiteral("bora"),
                          QStringLiteral("bora-password-1")));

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
  peer.write("drop " + file(QStringLiteral("report.bin")));
  const QRegularExpression part(QStringLiteral("attachment: part (\\S+) (\\d+)"));
  ASSERT_TRUE(waitUntil([&] { return printed().count(QStringLiteral("attachment: part")) >= 3; }, 60000));
  ::kill(pid_t(peer.process.processId()), SIGKILL);
  // A loaded machine can take more than 5 s to reap it; started again before that, it would not start.
  ASSERT_TRUE(peer.process.waitForFinished(60000));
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
