// Run by hand (Release: the bench preset). 1,000 messages arrive in a conversation that already
// holds 10,000 unread, each turned into its toast with the sender's picture: the time from the
// stored message to the stand-in server's Notify, beside a bare Notify round trip to the same
// server in the same run (paired runs of 100 arrivals and 100 bare calls, median ratio). Each bare
// call follows an insert like an arrival's (into another conversation), so that both wake the same
// sleeping threads; the bare calls back to back, every thread awake, are printed beside it. Then
// the longest stall of the main thread while the toasts are drawn, beside an idle app's over as
// long right after each run.
// Then the same with the arrivals 9 s apart, so that each toast offers a reply to the newest
// message (new payloads to keep for a later run), and once someone who wrote every hundredth of
// those messages is blocked, which makes each toast count the window's blocked lines.
//
//   notification_benchmark [runs] [nobody]   (default 10 runs of 100, for each of the three;
//                                             "nobody": the first only, as for a profile)

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>

#include "core/storage/face_directory_store.h"
#include "features/notifications/linux/freedesktop_notifications.h"
#include "features/notifications/message_notifier.h"
#include "support/database_fixture.h"
#include "support/fake_notification_server.h"
#include "support/paired_runs.h"
#include "support/private_bus.h"
#include "support/stall_meter.h"
#include "support/task_helpers.h"

namespace {

using namespace ravok;
using ravok::test::await;

constexpr int kUnread = 10'000;
constexpr int kPerRun = 100;

class Signed final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(QString("me")); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return 1; }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  ravok::test::TempDir dir;
  ravok::test::FakeClock clock(1'700'000'000'000);
  ravok::test::PrivateBus bus;
  ravok::test::FakeNotificationServer server;
  if (bus.address().isEmpty() || !server.serveOn(bus)) {
    std::fprintf(stderr, "no private bus\n");
    return 1;
  }
  QDBusConnection client = bus.connect("client");
  storage::AppDatabase database(storage::test::testDatabaseSetup(dir, clock));
  await(database.run([](storage::Connection& c) {
    c.executeScript(QString("INSERT INTO conversations (id, participant_id, conv_type, unread_count) "
                            "VALUES ('c', 'ann', 'direct', %1);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, status, "
                            "created_at) SELECT 'old' || i, 'c', CASE WHEN i % 100 = 0 THEN 'spam' ELSE 'ann' END, "
                            "'text ' || i, 0, 0, i FROM n;")
                        .arg(kUnread));
    storage::upsertFaceDirectoryNames(c, "user", "ann", QString("Ann"), std::nullopt);
    storage::setAvatarCacheHash(c, "user", "ann", "s1");
  }));
  {
    // The sender's cached picture, as the avatar cache keeps it.
    QImage face(256, 256, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    const QString folder = database.storageRoot() + "/avatars/user";
    QDir().mkpath(folder);
    if (!face.save(folder + "/ann", "JPEG")) std::fprintf(stderr, "no picture\n");
  }
  notifications::FreedesktopNotifications service(client, dir.filePath("notifications"));
  notifications::NotificationGateway gateway([] { return l10n::AppLocalizations::lookup("en"); }, service, clock);
  Signed signedIn;
  notifications::DesktopWsMessageNotifier::Parts parts;
  parts.database = &database;
  parts.signedIn = &signedIn;
  parts.texts = [] { return l10n::AppLocalizations::lookup("en"); };
  parts.previewsOn = []() -> QCoro::Task<bool> { co_return true; };
  parts.receiptsOn = [] { return true; };
  parts.send = [](QString, QString, std::optional<storage::Message>) -> QCoro::Task<bool> { co_return true; };
  parts.sendRead = [](QString, qint64) {};
  parts.newId = [] { return QString("r"); };
  notifications::DesktopWsMessageNotifier notifier(parts, gateway);

  int arrived = 0;
  qint64 spacingMs = 0;  // between arrivals, on the injected clock
  int inserted = 0;      // into the anchor's conversation
  await(database.run([](storage::Connection& c) {
    c.executeScript(
        "INSERT INTO conversations (id, participant_id, conv_type, unread_count) "
        "VALUES ('other', 'bob', 'direct', 0)");
  }));
  // A message stored as intake stores it.
  const auto store = [&](const QString& conversation, int n) {
    await(database.run([conversation, n](storage::Connection& c) {
      c.executeScript(QString("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, status, "
                              "created_at) VALUES ('%1-%2', '%1', 'ann', 'arrival %2', 0, 0, %3);"
                              "UPDATE conversations SET unread_count = unread_count + 1 WHERE id = '%1';")
                          .arg(conversation)
                          .arg(n)
                          .arg(kUnread + n));
    }));
  };
  // One arrival: the message stored, then its toast to the server's Notify.
  const auto arrival = [&]() -> double {
    const int n = ++arrived;
    store("c", n);
    clock.setNow(clock.nowMs() + spacingMs);
    const qsizetype before = server.notified.size();
    QElapsedTimer timer;
    timer.start();
    await(notifier.showForStoredMessage(sync::InboundMessageStored{"c", "ann", {}, false}));
    const double seconds = double(timer.nsecsElapsed()) / 1e6;
    if (server.notified.size() != before + 1) std::fprintf(stderr, "a toast went missing\n");
    return seconds;
  };
  // The bare call: one Notify with the same texts, replacing the same toast, and its answer; after
  // an insert like an arrival's unless `awake`.
  const auto bare = [&](bool awake) -> double {
    if (!awake) store("other", ++inserted);
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    call << QString("Ravok") << server.last().id << QString() << QString("ann") << QString("arrival\n+1 more messages")
         << QStringList{"default", "ann", "inline-reply", "Reply"} << QVariantMap{} << -1;
    QElapsedTimer timer;
    timer.start();
    QDBusPendingCall pending = client.asyncCall(call);
    QDBusPendingCallWatcher watcher(pending);
    ravok::test::waitUntil([&] { return watcher.isFinished(); }, 5000);
    return double(timer.nsecsElapsed()) / 1e6;
  };
  await(notifier.showForStoredMessage(sync::InboundMessageStored{"c", "ann", {}, false}));  // warm

  const auto measure = [&](const char* what) {
    ravok::test::printLoad("before");
    double longestStall = 0;
    double longestIdle = 0;
    const int from = arrived;
    QElapsedTimer drawing;
    qint64 drawingNs = 0;
    std::vector<double> awake;
    const ravok::test::PairedFigure figure = ravok::test::pairedRuns(
        runs,
        [&] {
          double sum = 0, hot = 0;
          for (int i = 0; i < kPerRun; ++i) sum += bare(false);
          for (int i = 0; i < kPerRun; ++i) hot += bare(true);
          awake.push_back(hot / kPerRun);
          return sum / kPerRun;
        },
        [&] {
          double sum = 0;
          qint64 ns = 0;
          {
            ravok::test::StallMeter meter;
            drawing.start();
            for (int i = 0; i < kPerRun; ++i) sum += arrival();
            ns = drawing.nsecsElapsed();
            longestStall = std::max(longestStall, meter.longestMs());
          }
          drawingNs += ns;
          // An idle app right after, over as long as these toasts took: the same load watched as
          // long, since the longest stall grows with the time watched.
          longestIdle = std::max(longestIdle, ravok::test::idleStallMs(double(ns) / 1e9));
          return sum / kPerRun;
        });
    ravok::test::printFigure(what, figure, "ms");
    const double hot = ravok::test::medianOf(awake);
    std::printf("toasts drawn: %d arrivals over %d unread; ratio %.2f %s (bare calls back to back %.3f ms: %.2fx)\n",
                arrived - from, kUnread + from, figure.ratio, figure.ratio <= 3 ? "within 3x" : "OVER 3x", hot,
                hot > 0 ? figure.ours / hot : 0);
    if (!server.last().hints.contains("image-path")) std::printf("the toasts had no picture\n");
    const double seconds = double(drawingNs) / 1e9;
    std::printf("longest main-thread stall: %.1f ms while drawing, %.1f ms idle after each run (%.1f s each way)\n",
                longestStall, longestIdle, seconds);
    ravok::test::printLoad("after");
  };
  measure("stored message to Notify, per toast, nobody blocked");
  if (argc > 2 && QByteArray(argv[2]) == "nobody") return 0;
  spacingMs = 9000;
  measure("stored message to Notify, per toast, 9 s apart");
  await(database.run([](storage::Connection& c) {
    c.executeScript("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('spam', 1)");
  }));
  measure("stored message to Notify, per toast, someone blocked");
  return 0;
}
