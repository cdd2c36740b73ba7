// Figures of the local database, run by hand (not a test):
//   storage_database_benchmark [messages-in-big-conversation]
// Inserts 100k messages in one transaction, fills one conversation with 1M messages, then reads
// 50-row windows of it as jobs awaited from the main thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/storage/app_database.h"
#include "core/storage/message_queries.h"
#include "core/storage/tables.h"
#include "support/task_helpers.h"

using namespace ravok::storage;

namespace {

class NoKeys final : public KeyMaterialStore {
 public:
  QCoro::Task<void> deleteKey(QString) override { co_return; }
};

// Generous: the one-million insert of a debug build takes most of a minute.
template <typename T>
T await(QCoro::Task<T> task) {
  return ravok::test::await(std::move(task), 30 * 60 * 1000);
}

void insertMessages(Connection& c, const QString& conversation, int count, qint64 firstMs) {
  for (int i = 0; i < count; ++i) {
    c.insert(MessagesCompanion::insert(QStringLiteral("%1-%2").arg(conversation).arg(i), conversation,
                                       i % 2 ? QStringLiteral("user-a") : QStringLiteral("user-b"),
                                       QStringLiteral("message number %1 with some ordinary text").arg(i), 11, 2,
                                       QDateTime::fromMSecsSinceEpoch(firstMs + i, Qt::UTC)));
  }
}

struct Stats {
  double medianMs;
  double p95Ms;
};

Stats timeReads(AppDatabase& db, int rounds, const std::function<QCoro::Task<std::vector<Message>>()>& read) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    const auto rows = await(read());
    ms.push_back(t.nsecsElapsed() / 1e6);
    if (rows.size() != 50) throw std::runtime_error("window is not 50 rows");
  }
  std::sort(ms.begin(), ms.end());
  (void)db;
  return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int bigCount = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  QTemporaryDir dir;
  AppDatabase::Setup setup;
  setup.folders.documents = dir.filePath("docs");
  setup.folders.applicationSupport = dir.filePath("root");
  setup.folders.temporary = dir.path();
  setup.keys = std::make_shared<NoKeys>();
  setup.emptying = std::make_shared<DiskFolderEmptying>();
  setup.media = std::make_shared<DesktopMediaPlatformHooks>(QString(), dir.path());
  AppDatabase db(setup);
  await(db.open());

  QElapsedTimer t;
  t.start();
  await(db.transaction([](Connection& c) { insertMessages(c, "c-100k", 100'000, 1'700'000'000'000); }));
  std::printf("insert 100k messages in one transaction: %.0f ms\n", t.nsecsElapsed() / 1e6);

  t.restart();
  await(db.transaction([bigCount](Connection& c) { insertMessages(c, "c-big", bigCount, 1'600'000'000'000); }));
  std::printf("insert %d messages in one transaction (setup): %.0f ms\n", bigCount, t.nsecsElapsed() / 1e6);
  await(db.checkpoint());

  const QString big = QStringLiteral("c-big");
  const Stats newest = timeReads(db, 300, [&db, big]() {
    return db.run([big](Connection& c) {
      return c.selectRows<Message>("WHERE conversation_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 50", big);
    });
  });
  std::printf("read the newest 50-row window of %d messages: median %.3f ms, p95 %.3f ms\n", bigCount, newest.medianMs,
              newest.p95Ms);

  // A window further back, from a cursor (time and rowid of the oldest row shown).
  const qint64 cursorMs = 1'600'000'000'000 + bigCount / 2;
  const Stats middle = timeReads(db, 300, [&db, big, cursorMs]() {
    return db.run([big, cursorMs](Connection& c) {
      return c.selectRows<Message>(
          "WHERE conversation_id = ? AND created_at <= ? AND (created_at < ? OR rowid < ?) "
          "ORDER BY created_at DESC, rowid DESC LIMIT 50",
          big, cursorMs, cursorMs, std::numeric_limits<qint64>::max());
    });
  });
  std::printf("read a 50-row window from the middle (cursor): median %.3f ms, p95 %.3f ms\n", middle.medianMs,
              middle.p95Ms);

  // A receipt watermark over the big conversation whose own messages are all delivered already.
  const Stats watermark = [&] {
    std::vector<double> ms;
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000 + bigCount);
    for (int i = 0; i < 30; ++i) {
      QElapsedTimer wt;
      wt.start();
      await(db.run([big, end](Connection& c) { applyDeliveredWatermark(c, big, QStringLiteral("user-a"), end); }));
      ms.push_back(wt.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Stats{ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
  }();
  std::printf("delivered watermark over %d messages, none to raise: median %.3f ms, p95 %.3f ms\n", bigCount,
              watermark.medianMs, watermark.p95Ms);

  const Stats roundTrip = [&] {
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
      QElapsedTimer rt;
      rt.start();
      await(db.run([](Connection&) { return 0; }));
      ms.push_back(rt.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return Stats{ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
  }();
  std::printf("empty job round trip: median %.3f ms, p95 %.3f ms\n", roundTrip.medianMs, roundTrip.p95Ms);
  await(db.close());
  return 0;
}
