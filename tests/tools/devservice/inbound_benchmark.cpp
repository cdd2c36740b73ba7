// Benchmark (run by hand, not by ctest): a backlog of messages waits for a device that was away;
// the device connects and its router takes every message in (receive, decrypt, store,
// acknowledge). Timed from the connect to the service having read the last acknowledgement, beside
// the bare rate of committing one message row per transaction on the same disk (a plain C loop
// over SQLite), with the longest stall of the main thread seen by a 1 ms watchdog timer meanwhile.
// The service runs as a process of its own. Build in Release for figures to compare.
//   inbound_benchmark [messages = 10000]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "core/storage/tables.h"
#include "core/sync/message_router.h"
#include "media_side.h"
#include "service_process.h"
#include "support/bench_anchors.h"
#include "support/paired_runs.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Rows per second of the plain C loop: one message row per transaction.
double anchorRowsPerSecond(const QString& path, int rows) {
  sqlite3* db = anchor_open(path.toUtf8().constData());
  if (!db) throw std::runtime_error("the anchor database does not open");
  if (sqlite3_exec(db, storage::Message::table().createSql().toUtf8().constData(), nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error("the anchor schema");
  }
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rows; ++i) {
    // A conversation id per row keeps each row's id new.
    const QByteArray conversation = QByteArray("anchor-") + QByteArray::number(i);
    if (anchor_insert_messages(db, conversation.constData(), 1, 1'700'000'000'000LL + i) < 0) {
      throw std::runtime_error("anchor insert");
    }
  }
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  sqlite3_close(db);
  return rows / seconds;
}

int benchmark(int messages) {
  QTemporaryDir work;
  ServiceProcess service;
  const QUrl base = service.baseUrl();
  const auto mailed = [&service](const QString& email) { return service.mailedCode(email); };
  auto alice = signedUpCore(base, "alice", mailed);
  auto bob = signedUpCore(base, "bob", mailed);
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  if (!alice->start()) throw std::runtime_error("the sender does not connect");
  QElapsedTimer sending;
  sending.start();
  for (int i = 0; i < messages; ++i) alice->sendText(direct, QStringLiteral("backlog message %1").arg(i));
  if (!alice->outboxDrained(600'000)) throw std::runtime_error("the backlog was not sent");
  std::printf("backlog of %d messages sent in %.1f s\n", messages, double(sending.elapsed()) / 1000);
  alice->stop();

  ravok::test::printLoad("before the inbound run");
  qint64 longestStallNs = 0;
  QElapsedTimer sinceTick;
  QTimer watchdog;
  watchdog.setTimerType(Qt::PreciseTimer);
  watchdog.setInterval(1);
  qint64 longestStallAtMs = 0;
  QElapsedTimer inbound;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (sinceTick.nsecsElapsed() > longestStallNs) {
      longestStallNs = sinceTick.nsecsElapsed();
      longestStallAtMs = inbound.elapsed();
    }
    sinceTick.restart();
  });
  bob->route();
  const QString own = bob->userId();
  sinceTick.start();
  watchdog.start();
  inbound.start();
  if (!bob->start()) throw std::runtime_error("the receiver does not connect");
  // Counted by the router itself: a query of the store would queue behind the intakes it counts.
  int handled = 0;
  bob->router->setProbe([&handled](sync::RouterProbe reached, const QString&) {
    if (reached == sync::RouterProbe::acknowledged) ++handled;
  });
  // Until every message has been handled, or the router has had nothing to do for three seconds.
  int seen = -1;
  QElapsedTimer quiet;
  quiet.start();
  waitUntil(
      [&] {
        if (handled != seen || bob->router->handlersRunning() > 0) quiet.restart();
        seen = handled;
        return handled >= messages || quiet.elapsed() > 3000;
      },
      1'800'000);
  // The socket writes acknowledgements at most 100 ms after the first waits; then the service has
  // read them all once it answers a ping written after them.
  waitUntil([] { return false; }, int(network::WsManager::kAckDelay.count()) + 5);
  if (!await(bob->ws->confirmSent())) throw std::runtime_error("the acknowledgements were not confirmed");
  const double seconds = double(inbound.nsecsElapsed()) / 1e9;
  watchdog.stop();
  const auto heldQuery = [own](storage::Connection& c) {
    return c
        .selectFirst(
            "SELECT COUNT(*) FROM messages WHERE sender_id != ?",
            [](const storage::Row& r) { return r.value<qint64>(0); }, own)
        .value_or(0);
  };
  const qint64 held = await(bob->db->run(heldQuery), 600'000);
  if (held < messages) std::printf("only %lld of %d messages were stored\n", held, messages);

  const double anchor = anchorRowsPerSecond(work.filePath("anchor.db"), messages);
  const double rate = messages / seconds;
  ravok::test::printLoad("after the inbound run");
  std::printf("inbound: %d messages from connect to the last acknowledgement in %.2f s: %.0f messages/s\n", messages,
              seconds, rate);
  std::printf("anchor: one message row per transaction, plain C over SQLite, same disk: %.0f rows/s\n", anchor);
  std::printf("ratio: %.2f (target at least 0.80)\n", rate / anchor);
  std::printf(
      "longest stall of the main thread (1 ms watchdog): %.1f ms, ending %lld ms after the connect began "
      "(limit 16 ms)\n",
      double(longestStallNs) / 1e6, longestStallAtMs);
  return 0;
}

}  // namespace
}  // namespace ravok::devservice::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int messages = argc > 1 ? std::atoi(argv[1]) : 10'000;
  try {
    return ravok::devservice::test::benchmark(messages);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "inbound_benchmark: %s\n", e.what());
    return 1;
  }
}
