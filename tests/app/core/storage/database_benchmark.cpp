// Figures of the local database, run by hand (not a test), each beside a plain C anchor in the same run:
//   taskset -c 3 storage_database_benchmark [messages-in-big-conversation] [paired-runs]
// Inserts rows next to a C insert loop, fills one conversation with 1M messages, then reads 50-row
// windows of it and applies receipt watermarks, next to a C program doing the same SELECT on the same
// file with the same settings and copying every column out.
// One figure as a whole process, for timing from outside (the same process without the receipt index
// is its anchor; rows 0 times the opening alone):
//   storage_database_benchmark inserts with|without rows
// inserts `rows` messages in transactions of 20k into a fresh file of ours, with the receipt index or
// with it dropped.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "core/storage/app_database.h"
#include "core/storage/message_queries.h"
#include "core/storage/tables.h"
#include "support/bench_anchors.h"
#include "support/paired_runs.h"
#include "support/task_helpers.h"

using namespace ravok::storage;
using ravok::test::pairedRuns;
using ravok::test::printFigure;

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

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The messages table as every build before the receipt index made it: the anchor's inserts pay for
// the same two indexes ours did then.
constexpr char kAnchorIndexes[] =
    "CREATE INDEX messages_conv_created_idx ON messages (conversation_id, created_at); "
    "CREATE INDEX messages_reply_to_idx ON messages (reply_to) WHERE reply_to IS NOT NULL";

constexpr char kNewestSql[] =
    "SELECT * FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?";
constexpr char kMiddleSql[] =
    "SELECT * FROM messages WHERE conversation_id = ? AND created_at <= ? AND (created_at < ? OR rowid < ?) "
    "ORDER BY created_at DESC, rowid DESC LIMIT 50";

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK, "anchor statement");
  return statement;
}

// Microseconds per call of `body`, `count` calls in one job on the worker.
template <typename F>
double workerMicroseconds(AppDatabase& db, int count, F body) {
  auto job = [count, body](Connection& c) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) body(c);
    return double(t.nsecsElapsed()) / 1e3 / count;
  };
  return await(db.run(std::move(job)));
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename F>
double anchorMicroseconds(int count, F body) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < count; ++i) body();
  return double(t.nsecsElapsed()) / 1e3 / count;
}

AppDatabase::Setup setupIn(const QTemporaryDir& dir) {
  AppDatabase::Setup setup;
  setup.folders.documents = dir.filePath("docs");
  setup.folders.applicationSupport = dir.filePath("root");
  setup.folders.temporary = dir.path();
  setup.keys = std::make_shared<NoKeys>();
  setup.emptying = std::make_shared<DiskFolderEmptying>();
  setup.media = std::make_shared<DesktopMediaPlatformHooks>(QString(), dir.path());
  return setup;
}

int insertProcess(bool withReceiptIndex, int rows) {
  QTemporaryDir dir;
  AppDatabase db(setupIn(dir));
  await(db.open());
  if (!withReceiptIndex) await(db.run([](Connection& c) { c.execute("DROP INDEX messages_receipt_idx"); }));
  constexpr int kBatch = 20'000;
  for (int first = 0; first < rows; first += kBatch) {
    const int count = std::min(kBatch, rows - first);
    await(db.transaction([first, count](Connection& c) {
      insertMessages(c, QStringLiteral("c-insert-%1").arg(first / kBatch), count, 1'700'000'000'000 + first);
    }));
  }
  await(db.close());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && qstrcmp(argv[1], "inserts") == 0)
    return insertProcess(qstrcmp(argv[2], "with") == 0, std::atoi(argv[3]));
  const int bigCount = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
  ravok::test::printLoad("start");
  QTemporaryDir dir;
  const AppDatabase::Setup setup = setupIn(dir);
  AppDatabase db(setup);
  await(db.open());

  // Inserts: ours through the typed layer, the anchor as one prepared statement in C, into a file
  // of its own with the old indexes. Each run adds a conversation of its own to both.
  sqlite3* insertAnchor = anchor_open(QFile::encodeName(dir.filePath("anchor-insert.sqlite")).constData());
  check(insertAnchor != nullptr, "anchor file");
  check(sqlite3_exec(insertAnchor, Message::table().createSql().toUtf8().constData(), nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(insertAnchor, kAnchorIndexes, nullptr, nullptr, nullptr) == SQLITE_OK,
        "anchor schema");
  constexpr int kInsertRows = 20'000;
  int insertRound = 0;
  const auto inserts = pairedRuns(
      runs,
      [&] {
        const QByteArray conversation = QByteArray("c-insert-") + QByteArray::number(insertRound);
        return ravok::test::secondsOf([&] {
                 check(anchor_insert_messages(insertAnchor, conversation.constData(), kInsertRows, 1'700'000'000'000) ==
                           kInsertRows,
                       "anchor insert");
               }) *
               1e6 / kInsertRows;
      },
      [&] {
        const QString conversation = QStringLiteral("c-insert-%1").arg(insertRound++);
        auto body = [conversation](Connection& c) { insertMessages(c, conversation, kInsertRows, 1'700'000'000'000); };
        return ravok::test::secondsOf([&] { await(db.transaction(body)); }) * 1e6 / kInsertRows;
      });
  printFigure("insert 20k messages in one transaction, per row", inserts, "us");
  sqlite3_close_v2(insertAnchor);

  // What the receipt index adds to an insert: the same inserts into two fresh files of ours, one
  // without it, which hold the same rows run by run (a file that holds more rows costs more per insert
  // whatever its indexes).
  QTemporaryDir pairDir;
  AppDatabase::Setup indexedSetup = setupIn(pairDir);
  AppDatabase::Setup bareSetup = indexedSetup;
  bareSetup.folders.documents = pairDir.filePath("bare-docs");
  bareSetup.folders.applicationSupport = pairDir.filePath("bare-root");
  AppDatabase indexed(indexedSetup);
  AppDatabase bare(bareSetup);
  await(indexed.open());
  await(bare.open());
  await(bare.run([](Connection& c) { c.execute("DROP INDEX messages_receipt_idx"); }));
  int pairRound = 0;
  // Timed as the worker's CPU time, commit included: both sides are ours on a worker of their own,
  // and on a busy machine the wall-clock time of one transaction mostly says how often it waited.
  const auto insertInto = [](AppDatabase& into, int round) {
    auto job = [round](Connection& c) {
      const QString conversation = QStringLiteral("c-insert-%1").arg(round);
      const double start = threadCpuSeconds();
      c.transaction([&](Connection& t) { insertMessages(t, conversation, kInsertRows, 1'700'000'000'000); });
      return (threadCpuSeconds() - start) * 1e6 / kInsertRows;
    };
    return await(into.run(std::move(job)));
  };
  const auto receiptIndex = pairedRuns(
      runs, [&] { return insertInto(bare, pairRound); }, [&] { return insertInto(indexed, pairRound++); });
  printFigure("the same, x ours without the receipt index (CPU)", receiptIndex, "us");
  // The same pair in C, the index as our file has it: what SQLite itself charges for it per row.
  const QString receiptIndexSql = await(indexed.run([](Connection& c) {
    return c
        .selectFirst("SELECT sql FROM sqlite_master WHERE name = 'messages_receipt_idx'",
                     [](const Row& r) { return r.value<QString>(0); })
        .value_or(QString());
  }));
  await(indexed.close());
  await(bare.close());
  const auto anchorFile = [&](const char* name, bool withIndex) {
    sqlite3* file = anchor_open(QFile::encodeName(pairDir.filePath(QString::fromUtf8(name))).constData());
    check(file != nullptr &&
              sqlite3_exec(file, Message::table().createSql().toUtf8().constData(), nullptr, nullptr, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(file, kAnchorIndexes, nullptr, nullptr, nullptr) == SQLITE_OK &&
              (!withIndex ||
               sqlite3_exec(file, receiptIndexSql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK),
          "anchor schema");
    return file;
  };
  sqlite3* anchorIndexed = anchorFile("anchor-indexed.sqlite", true);
  sqlite3* anchorBare = anchorFile("anchor-bare.sqlite", false);
  int anchorRound = 0;
  const auto anchorInto = [](sqlite3* file, int round) {
    const QByteArray conversation = QByteArray("c-insert-") + QByteArray::number(round);
    const double start = threadCpuSeconds();
    check(anchor_insert_messages(file, conversation.constData(), kInsertRows, 1'700'000'000'000) == kInsertRows,
          "anchor insert");
    return (threadCpuSeconds() - start) * 1e6 / kInsertRows;
  };
  const auto anchorReceiptIndex = pairedRuns(
      runs, [&] { return anchorInto(anchorBare, anchorRound); },
      [&] { return anchorInto(anchorIndexed, anchorRound++); });
  printFigure("C inserts, x C without the receipt index (CPU)", anchorReceiptIndex, "us");
  std::printf("the receipt index adds per row: ours %.2f us, C %.2f us\n", receiptIndex.ours - receiptIndex.anchor,
              anchorReceiptIndex.ours - anchorReceiptIndex.anchor);
  sqlite3_close_v2(anchorIndexed);
  sqlite3_close_v2(anchorBare);

  QElapsedTimer t;
  t.start();
  await(db.transaction([bigCount](Connection& c) { insertMessages(c, "c-big", bigCount, 1'600'000'000'000); }));
  std::printf("insert %d messages in one transaction (setup): %.0f ms\n", bigCount, t.nsecsElapsed() / 1e6);
  await(db.checkpoint());

  // The anchor reads the same file through a connection of its own with the same settings.
  sqlite3* reader = anchor_open(QFile::encodeName(db.filePath()).constData());
  check(reader != nullptr, "anchor reader");
  sqlite3_stmt* newestStatement = prepare(reader, kNewestSql);
  sqlite3_stmt* middleStatement = prepare(reader, kMiddleSql);
  const QString big = QStringLiteral("c-big");
  constexpr int kWindows = 40;

  const long long fifty = 50;
  const auto anchorNewest = [&] {
    return anchorMicroseconds(
        kWindows, [&] { check(anchor_read_window(newestStatement, "c-big", &fifty, 1) == 50, "anchor window"); });
  };
  const auto newest = pairedRuns(runs, anchorNewest, [&] {
    return workerMicroseconds(
        db, kWindows, [big](Connection& c) { check(messageWindow(c, big, 50).size() == 50, "window is not 50 rows"); });
  });
  printFigure("newest 50-row window of the big conversation", newest, "us");

  // A window further back, from a cursor (time and rowid of the oldest row shown).
  const qint64 cursorMs = 1'600'000'000'000 + bigCount / 2;
  const long long cursor[3] = {cursorMs, cursorMs, std::numeric_limits<qint64>::max()};
  const auto middle = pairedRuns(
      runs,
      [&] {
        return anchorMicroseconds(
            kWindows, [&] { check(anchor_read_window(middleStatement, "c-big", cursor, 3) == 50, "anchor window"); });
      },
      [&] {
        return workerMicroseconds(db, kWindows, [big, cursorMs](Connection& c) {
          check(c.selectRows<Message>("WHERE conversation_id = ? AND created_at <= ? AND (created_at < ? OR rowid < ?) "
                                      "ORDER BY created_at DESC, rowid DESC LIMIT 50",
                                      big, cursorMs, cursorMs, std::numeric_limits<qint64>::max())
                        .size() == 50,
                "window is not 50 rows");
        });
      });
  printFigure("50-row window from the middle (cursor)", middle, "us");

  // Receipt watermarks over the big conversation, against the anchor's newest window: one whose own
  // messages are all delivered already, and one that raises the 50 newest.
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000 + bigCount);
  const auto idle = pairedRuns(runs, anchorNewest, [&] {
    return workerMicroseconds(
        db, 5, [big, end](Connection& c) { applyDeliveredWatermark(c, big, QStringLiteral("user-a"), end); });
  });
  printFigure("delivered watermark, none to raise (x anchor window)", idle, "us");

  const auto raising = pairedRuns(runs, anchorNewest, [&] {
    auto lower = [big](Connection& c) {
      c.execute(
          "UPDATE messages SET status = 1 WHERE id IN (SELECT id FROM messages WHERE conversation_id = ? AND "
          "sender_id = 'user-a' ORDER BY created_at DESC LIMIT 50)",
          big);
    };
    await(db.run(lower));
    return workerMicroseconds(db, 1, [big, end](Connection& c) {
      applyDeliveredWatermark(c, big, QStringLiteral("user-a"), end);
      check(c.changes() > 0, "nothing was raised");
    });
  });
  printFigure("delivered watermark raising 50 rows, one commit (x window)", raising, "us");
  sqlite3_finalize(newestStatement);
  sqlite3_finalize(middleStatement);
  sqlite3_close_v2(reader);

  std::vector<double> ms;
  for (int i = 0; i < 300; ++i) {
    QElapsedTimer rt;
    rt.start();
    await(db.run([](Connection&) { return 0; }));
    ms.push_back(rt.nsecsElapsed() / 1e3);
  }
  std::printf("empty job round trip: median %.1f us\n", ravok::test::medianOf(ms));
  ravok::test::printLoad("end");
  await(db.close());
  return 0;
}
