/*
 * Drives AppDatabase against real files on disk: jobs go out as lambdas from the test thread, run
 * one after another on a worker that holds the connection, and hand their result or exception back
 * through await. The cases check job order, what a rollback takes with it, which errors cause a
 * rerun, how grouped jobs share a commit and when watchers hear of changes. Many of them write
 * keys into app_flags with insertFlag and read them back, so the surviving keys show which writes
 * were kept and in what order. Atomics carry the state that both threads touch while a job is
 * still running.
 */
#include <sqlite3.h>
#include <sys/stat.h>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "support/database_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::await;
using ravok::test::waitUntil;

namespace {

// Returns -1 when the path cannot be read, which equals no real mode, so a missing file fails the
// comparison. The mask drops the file type bits and leaves the permissions.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

// Plain SQL, so no watcher hears of the row unless the job also calls notify. The key is the
// primary key: inserting it twice throws.
void insertFlag(Connection& c, const QString& key) {
  c.execute("INSERT INTO app_flags (key, value) VALUES (?, ?)", key, "v");
}

// Reads through the same queue as the writes, so jobs sent earlier have finished by then. Ordering
// by rowid gives insertion order, because a new row gets a rowid above the largest one present.
QStringList flags(AppDatabase& db) {
  return await(db.run([](Connection& c) {
    const auto keys =
        c.select("SELECT key FROM app_flags ORDER BY rowid", [](const Row& r) { return r.value<QString>(0); });
    return QStringList(keys.begin(), keys.end());
  }));
}

}  // namespace

TEST_F(DatabaseTest, OpenCreatesAPrivateFileWithTheConnectionSettings) {
  auto& db = database();
  EXPECT_FALSE(QFileInfo::exists(root())) << "building the object touches nothing";
  await(db.open());
  EXPECT_EQ(modeOf(root()), 0700);
  EXPECT_EQ(modeOf(dbPath()), 0600);
  // A write makes sure the -wal file exists before its mode is read.
  await(db.run([](Connection& c) { insertFlag(c, "a"); }));
  EXPECT_EQ(modeOf(dbPath() + "-wal"), 0600);
  EXPECT_EQ(media->excluded, QStringList{root()});

  // busy_timeout and secure_delete belong to a connection, not to the file, so they have to be
  // read through the database's own connection; a second one would show its own values.
  const auto settings = await(db.run([](Connection& c) {
    return QStringList{c.selectFirst("PRAGMA journal_mode", [](const Row& r) { return r.value<QString>(0); }).value(),
                       c.selectFirst("PRAGMA busy_timeout", [](const Row& r) { return r.value<QString>(0); }).value(),
                       c.selectFirst("PRAGMA secure_delete", [](const Row& r) { return r.value<QString>(0); }).value(),
                       c.selectFirst("PRAGMA user_version", [](const Row& r) { return r.value<QString>(0); }).value()};
  }));
  // The last entry is the user_version a newly created file ends up with, so this line has to
  // follow whenever that number changes.
  EXPECT_EQ(settings, (QStringList{"wal", "5000", "1", "45"}));
}

TEST_F(DatabaseTest, AnExistingFileIsMadeOwnerOnly) {
  QDir().mkpath(root());
  runSql(dbPath(), "CREATE TABLE t (x)");
  // Sets 0644 explicitly, so the 0600 below can only come from open and not from a strict umask.
  QFile(dbPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  await(database().open());
  EXPECT_EQ(modeOf(dbPath()), 0600);
}

// open is not awaited here: the first job sent is enough to get the database opened, and jobs sent
// before that has finished keep their place in the queue.
TEST_F(DatabaseTest, StatementsRunInTheOrderSentAcrossCallers) {
  auto& db = database();
  std::vector<QCoro::Task<void>> tasks;
  // Sent before the open completes, then while a slow transaction holds the connection.
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(db.run([i](Connection& c) { insertFlag(c, QString("early%1").arg(i)); }));
  }
  tasks.push_back(db.transaction([](Connection& c) {
    insertFlag(c, "tx-start");
    // The pause leaves a gap between the two inserts in which a later job would land if it could
    // slip into the transaction.
    QThread::msleep(50);
    insertFlag(c, "tx-end");
  }));
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(db.run([i](Connection& c) { insertFlag(c, QString("late%1").arg(i)); }));
  }
  for (auto& t : tasks) await(std::move(t));
  EXPECT_EQ(flags(db), (QStringList{"early0", "early1", "early2", "tx-start", "tx-end", "late0", "late1", "late2"}));
}

TEST_F(DatabaseTest, AJobSentDuringATransactionWaitsAndNeverJoinsIt) {
  auto& db = database();
  await(db.open());
  // Set on the worker and polled on the test thread, hence atomic.
  std::atomic<bool> started = false;
  auto failing = db.transaction([&started](Connection& c) {
    insertFlag(c, "in-transaction");
    started = true;
    QThread::msleep(50);
    throw std::runtime_error("rolled back");
  });
  // The second job must be sent while the transaction is open; without this wait it could be
  // queued before the transaction has even begun.
  ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  auto outside = db.run([](Connection& c) {
    insertFlag(c, "outside");
    // True means no transaction is open on the connection at that moment.
    return c.inAutocommit();
  });
  EXPECT_ANY_THROW(await(std::move(failing)));
  EXPECT_TRUE(await(std::move(outside)));
  // Had the second job joined the transaction, the rollback would have taken its row as well.
  EXPECT_EQ(flags(db), QStringList{"outside"});
}

TEST_F(DatabaseTest, TheMainThreadStaysFreeWhileAJobRuns) {
  auto& db = database();
  await(db.open());
  std::atomic<bool> release = false;
  // Holds the worker until the test thread sets the flag, so the timer below can only fire if the
  // event loop keeps turning while a job is under way.
  auto slow = db.run([&](Connection&) {
    while (!release) QThread::msleep(1);
    return 7;
  });
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  // A soft check on purpose: leaving the test here would skip the release, and the worker would go
  // on spinning on a local variable that is gone.
  EXPECT_TRUE(waitUntil([&] { return ticked; }, 2000));
  release = true;
  EXPECT_EQ(await(std::move(slow)), 7);
}

// An inner transaction on the same connection is a savepoint. Its failure undoes its own writes
// and surfaces as an exception inside the outer job, which may catch it and carry on to commit.
TEST_F(DatabaseTest, AFailingNestedTransactionRollsBackOnlyItsSavepoint) {
  auto& db = database();
  const QString innerError = await(db.transaction([](Connection& c) {
    insertFlag(c, "outer-before");
    QString seen;
    try {
      c.transaction([](Connection& c) {
        insertFlag(c, "inner");
        throw std::runtime_error("inner failed");
      });
    } catch (const std::runtime_error& e) {
      seen = e.what();
    }
    insertFlag(c, "outer-after");
    return seen;
  }));
  EXPECT_EQ(innerError, "inner failed");
  EXPECT_EQ(flags(db), (QStringList{"outer-before", "outer-after"}));

  // An outer failure undoes the released savepoint too, and reaches the caller.
  EXPECT_THROW(await(db.transaction([](Connection& c) {
                 // Releasing a savepoint commits nothing by itself; the row stays subject to the
                 // outer transaction.
                 c.transaction([](Connection& c) { insertFlag(c, "released"); });
                 throw std::logic_error("outer failed");
               })),
               std::logic_error);
  EXPECT_EQ(flags(db), (QStringList{"outer-before", "outer-after"}));
}

// A rerun starts the whole function again in a new transaction, up to five attempts in all, so
// writes of a failed attempt must not show up later.
TEST_F(DatabaseTest, RerunnableTransactionRerunsOnlyBusy) {
  auto& db = database();
  await(db.open());
  // The outer exception is a plain runtime_error and the SqliteError sits nested inside it, so the
  // busy check has to look through nested exceptions rather than at the outer type alone.
  auto wrappedBusy = [] {
    try {
      throw SqliteError(SQLITE_BUSY, "database is locked");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("worker reported a remote error"));
    }
  };
  // The extended codes keep the primary code in their low byte: SQLITE_BUSY_RECOVERY is 5 + 256 =
  // 261 and SQLITE_BUSY_SNAPSHOT is 5 + 512 = 517, and both must count as busy.
  const std::vector<std::pair<const char*, std::function<void()>>> busyForms{
      {"busy", [] { throw SqliteError(SQLITE_BUSY, "database is locked"); }},
      {"busy recovery", [] { throw SqliteError(SQLITE_BUSY_RECOVERY, "recovery"); }},
      {"busy snapshot", [] { throw SqliteError(SQLITE_BUSY_SNAPSHOT, "snapshot"); }},
      {"wrapped busy", wrappedBusy},
  };
  // The lambdas below copy fail with an init capture, since a structured binding could not be
  // captured directly before C++20.
  for (const auto& [name, fail] : busyForms) {
    SCOPED_TRACE(name);
    // The previous round left attempt5 behind, and inserting it again would break the primary key.
    await(db.run([](Connection& c) { c.execute("DELETE FROM app_flags"); }));
    int attempts = 0;
    // Four failures, then success: five attempts, one commit, the fifth attempt's result.
    const int result = await(db.rerunnableTransaction([&, fail = fail](Connection& c) {
      ++attempts;
      // Written before the failure, so that attempts one to four each have a row to roll back.
      insertFlag(c, QString("attempt%1").arg(attempts));
      if (attempts < 5) fail();
      return attempts * 10;
    }));
    // The fifth attempt returns 5 * 10; a value from an earlier attempt would be smaller.
    EXPECT_EQ(result, 50);
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(flags(db), QStringList{"attempt5"});

    // Five failures: the fifth reaches the caller; no sixth attempt.
    attempts = 0;
    EXPECT_THROW(await(db.rerunnableTransaction([&, fail = fail](Connection&) {
                   ++attempts;
                   fail();
                 })),
                 std::exception);
    EXPECT_EQ(attempts, 5);
  }

  // Locked (6) and a constraint failure are not rerun.
  int attempts = 0;
  try {
    await(db.rerunnableTransaction([&](Connection&) {
      ++attempts;
      throw SqliteError(SQLITE_LOCKED, "locked");
    }));
    ADD_FAILURE() << "no error";
  } catch (const SqliteError& e) {
    EXPECT_EQ(e.resultCode(), SQLITE_LOCKED);
  }
  EXPECT_EQ(attempts, 1);
  // The last busy round left attempt5 stored, because the DELETE stands at the start of a round.
  // The insert below relies on that row.
  attempts = 0;
  try {
    await(db.rerunnableTransaction([&](Connection& c) {
      ++attempts;
      insertFlag(c, "attempt5");  // already stored: primary key
    }));
    ADD_FAILURE() << "no error";
  } catch (const SqliteError& e) {
    // The extended code is 19 + 6 * 256 = 1555; the primary code 19 would not tell a primary key
    // clash from other constraint failures.
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }
  EXPECT_EQ(attempts, 1);
}

// Inside an open transaction the call becomes a nested one: it makes a single attempt, a busy
// error goes straight to the caller, and its writes stand or fall with the outer commit.
TEST_F(DatabaseTest, RerunnableInsideARunningTransactionRunsOnceAndSharesTheOuterCommit) {
  auto& db = database();
  int attempts = 0;
  const bool innerFailed = await(db.transaction([&](Connection& c) {
    c.rerunnableTransaction([](Connection& c) { insertFlag(c, "inner"); });
    try {
      c.rerunnableTransaction([&](Connection&) {
        ++attempts;
        throw SqliteError(SQLITE_BUSY, "locked");
      });
    } catch (const SqliteError&) {
      // Reached on the first busy error. The outer transaction survives it and still commits the
      // row written before.
      return true;
    }
    return false;
  }));
  EXPECT_TRUE(innerFailed);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(flags(db), QStringList{"inner"});

  EXPECT_ANY_THROW(await(db.transaction([](Connection& c) {
    c.rerunnableTransaction([](Connection& c) { insertFlag(c, "undone"); });
    throw std::runtime_error("outer");
  })));
  EXPECT_EQ(flags(db), QStringList{"inner"});
}

// Grouped jobs that wait in the queue together run inside one shared transaction, where a
// groupedTransaction gets a savepoint of its own. A plain job ends the group.
TEST_F(DatabaseTest, GroupedJobsQueuedTogetherShareOneCommitAndEachStaysAllOrNothing) {
  auto& db = database();
  await(db.open());
  std::atomic<bool> release = false;
  // Keeps the worker busy until all the jobs of a round are queued; otherwise it could finish the
  // first grouped job before the next one arrives and nothing would be shared.
  const auto hold = [&](Connection&) {
    while (!release) QThread::msleep(1);
  };
  // Queued behind a held job: grouped ones, then a plain one.
  auto held = db.run(hold);
  auto first = db.runGrouped([](Connection& c) {
    insertFlag(c, "first");
    return c.inAutocommit();
  });
  // Its failure undoes its own savepoint, so the neighbours in the group keep their rows.
  auto failing = db.groupedTransaction([](Connection& c) {
    insertFlag(c, "undone");
    throw std::runtime_error("fails alone");
  });
  // Depth 2 is the shared transaction plus this job's savepoint.
  auto second = db.groupedTransaction([](Connection& c) {
    insertFlag(c, "second");
    return c.transactionDepth();
  });
  auto plain = db.run([](Connection& c) { return c.inAutocommit(); });
  release = true;
  await(std::move(held));
  EXPECT_FALSE(await(std::move(first))) << "inside the shared transaction";
  EXPECT_ANY_THROW(await(std::move(failing)));
  EXPECT_EQ(await(std::move(second)), 2) << "a savepoint of it";
  EXPECT_TRUE(await(std::move(plain))) << "the group ended before the plain job";
  EXPECT_EQ(flags(db), (QStringList{"first", "second"}));

  // SQLite may roll the shared transaction back by itself: every job of the group then fails,
  // none of its writes stays, and the grouped job after it starts a group of its own.
  release = false;
  // The earlier task was moved into await, so the variable is free to hold a second one.
  held = db.run(hold);
  // Its own body succeeds, yet awaiting it must throw. A grouped job can therefore not be reported
  // as done before the shared commit.
  auto lost = db.runGrouped([](Connection& c) { insertFlag(c, "lost"); });
  auto breaking = db.runGrouped([](Connection& c) {
    insertFlag(c, "breaking");
    // Stands in for SQLite ending the transaction on its own, behind the back of the code that
    // opened it.
    c.execute("ROLLBACK");
  });
  auto after = db.runGrouped([](Connection& c) {
    insertFlag(c, "after");
    return c.inAutocommit();
  });
  release = true;
  await(std::move(held));
  EXPECT_ANY_THROW(await(std::move(lost)));
  EXPECT_ANY_THROW(await(std::move(breaking)));
  EXPECT_FALSE(await(std::move(after)));
  EXPECT_EQ(flags(db), (QStringList{"first", "second", "after"}));
}

// A watch runs its query once at the start and again after a report naming one of its tables. The
// query is a job of its own, so its values need waitUntil, while the tablesUpdated signal has
// arrived by the time the writing job's await returns.
TEST_F(DatabaseTest, WatchersSeeRawChangesOnlyOnceReportedAndAfterCommitOrRollback) {
  auto& db = database();
  std::vector<qint64> seen;
  auto countFlags = [](Connection& c) {
    return c.selectFirst("SELECT count(*) FROM app_flags", [](const Row& r) { return r.value<qint64>(0); }).value();
  };
  auto handle = db.watch({"app_flags"}, countFlags, [&](const qint64& n) { seen.push_back(n); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen, std::vector<qint64>{0});

  // Raw SQL reports nothing by itself.
  await(db.run([](Connection& c) { insertFlag(c, "quiet"); }));
  // One more pass through the queue, with the event loop turned after it, gives a wrongly woken
  // query a chance to show.
  await(db.run([](Connection& c) { c.execute("SELECT 1"); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 1u);

  // Reported inside a transaction: delivered once it commits, before the caller resumes.
  std::vector<TableUpdates> reports;
  QObject::connect(&db, &AppDatabase::tablesUpdated, [&](const TableUpdates& u) { reports.push_back(u); });
  await(db.transaction([](Connection& c) {
    insertFlag(c, "loud");
    c.notify("app_flags", UpdateKind::Insert);
  }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (TableUpdates{TableUpdate{"app_flags", UpdateKind::Insert}}));
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  // Counts quiet and loud: the earlier unreported row shows up as soon as something else triggers
  // the query.
  EXPECT_EQ(seen.back(), 2);

  // Reported and rolled back: the watchers still hear of it and read the unchanged table.
  EXPECT_ANY_THROW(await(db.transaction([](Connection& c) {
    insertFlag(c, "undone");
    c.notify("app_flags", UpdateKind::Insert);
    throw std::runtime_error("rolled back");
  })));
  EXPECT_EQ(reports.size(), 2u);
  // A third value arrives although it is 2 again, since a watch in the default mode passes repeats
  // on.
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen.back(), 2);

  // Reports of other tables do not wake it; a cancelled watch hears nothing more.
  await(db.run([](Connection& c) { c.notify("messages", UpdateKind::Insert); }));
  handle.cancel();
  await(db.run([](Connection& c) { c.notify("app_flags", UpdateKind::Delete); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DatabaseTest, ADistinctWatchDropsRepeatsAndBurstsCoalesce) {
  auto& db = database();
  std::vector<qint64> seen;
  // Counted on the worker; shared, since a query still queued may run after this test body.
  auto runs = std::make_shared<std::atomic<int>>(0);
  auto handle = db.watch(
      {"app_flags"},
      [runs](Connection& c) {
        ++*runs;
        return c.selectFirst("SELECT count(*) FROM app_flags", [](const Row& r) { return r.value<qint64>(0); }).value();
      },
      [&](const qint64& n) { seen.push_back(n); }, {}, WatchMode::Distinct);
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  // The count is still 0, so the query runs again but the callback must not be called.
  await(db.run([](Connection& c) { c.notify("app_flags", UpdateKind::Update); }));
  // A burst of reports while a run is under way causes one more run, not one per report.
  std::vector<QCoro::Task<void>> burst;
  for (int i = 0; i < 5; ++i) {
    burst.push_back(db.run([i](Connection& c) {
      insertFlag(c, QString("b%1").arg(i));
      c.notify("app_flags", UpdateKind::Insert);
    }));
  }
  for (auto& t : burst) await(std::move(t));
  // Waits for the final count rather than a number of calls, because which counts in between are
  // seen depends on timing.
  ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back() == 5; }));
  EXPECT_EQ(seen.front(), 0);
  EXPECT_LT(runs->load(), 8);
  // Comparing neighbours is enough: a distinct watch drops a value equal to the one before it.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
}

TEST_F(DatabaseTest, AFailingWatchQueryReportsItsError) {
  auto& db = database();
  QString error;
  // Watching a table that does not exist is accepted; the error appears once the query runs and
  // goes to the error callback instead of the value callback.
  auto handle = db.watch(
      {"nowhere"}, [](Connection& c) { return c.selectFirst("SELECT * FROM nowhere", [](const Row&) { return 1; }); },
      [](const std::optional<int>&) {}, [&](std::exception_ptr e) { error = ravok::describeException(e); });
  ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
  EXPECT_TRUE(error.contains("no such table")) << error.toStdString();
}

TEST_F(DatabaseTest, TypedWritesReportTheirTableOnlyWhenRowsChanged) {
  auto& db = database();
  await(db.open());
  std::vector<TableUpdates> reports;
  QObject::connect(&db, &AppDatabase::tablesUpdated, [&](const TableUpdates& u) { reports.push_back(u); });
  FriendsCompanion ann;
  ann.userId = QString("u1");
  await(db.run([ann](Connection& c) { c.insert(ann); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (TableUpdates{TableUpdate{"friends", UpdateKind::Insert}}));

  // Only the username is set, so the update leaves user_id alone and the row can still be found as
  // u1 for the delete below.
  FriendsCompanion rename;
  rename.username = QString("ann");
  // No row matches, so the call returns 0 and sends no report.
  EXPECT_EQ(await(db.run([rename](Connection& c) { return c.update(rename, "user_id = ?", "nobody"); })), 0);
  EXPECT_EQ(await(db.run([](Connection& c) { return c.deleteWhere<Friend>("user_id = ?", "nobody"); })), 0);
  EXPECT_EQ(reports.size(), 1u);

  EXPECT_EQ(await(db.run([rename](Connection& c) { return c.update(rename, "user_id = ?", "u1"); })), 1);
  EXPECT_EQ(await(db.run([](Connection& c) { return c.deleteWhere<Friend>("user_id = ?", "u1"); })), 1);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1], (TableUpdates{TableUpdate{"friends", UpdateKind::Update}}));
  EXPECT_EQ(reports[2], (TableUpdates{TableUpdate{"friends", UpdateKind::Delete}}));
}

TEST_F(DatabaseTest, AStatementMayRunAgainFromItsOwnRowsAndManyDistinctOnesStayUsable) {
  auto& db = database();
  const auto result = await(db.run([](Connection& c) {
    for (const char* key : {"a", "b", "c"}) insertFlag(c, key);
    QStringList pairs;
    // Both loops use this same text. If they shared one prepared statement, the inner run would
    // rebind and reset the outer one in the middle of its rows.
    const char* sql = "SELECT key FROM app_flags WHERE key >= ? ORDER BY key";
    c.forEach(
        sql,
        [&](const Row& outer) {
          const QString from = outer.value<QString>(0);
          c.forEach(
              sql, [&](const Row& inner) { pairs << from + inner.value<QString>(0); }, from);
        },
        "a");
    qint64 sum = 0;
    // 600 different texts put pressure on anything that keeps prepared statements; the results
    // must add up to 0 + 1 + ... + 599 = 179700.
    for (int i = 0; i < 600; ++i) {
      sum += c.selectFirst(QString("SELECT %1").arg(i), [](const Row& r) { return r.value<qint64>(0); }).value();
    }
    return std::make_pair(pairs, sum);
  }));
  // Outer row a yields three pairs, b two and c one; a disturbed outer loop would lose or repeat
  // some.
  EXPECT_EQ(result.first, (QStringList{"aa", "ab", "ac", "bb", "bc", "cc"}));
  EXPECT_EQ(result.second, 599 * 600 / 2);
}

TEST_F(DatabaseTest, CheckpointIsFalseWhileAnotherConnectionHoldsARead) {
  auto& db = database(100);
  await(db.run([](Connection& c) { insertFlag(c, "a"); }));
  EXPECT_TRUE(await(db.checkpoint()));

  // Puts new content into the write-ahead log, so the next checkpoint has work to do.
  await(db.run([](Connection& c) { insertFlag(c, "b"); }));
  Connection reader;
  reader.open(dbPath());
  // BEGIN alone takes no snapshot in SQLite; the SELECT after it starts the read that keeps the
  // log in use.
  reader.execute("BEGIN");
  EXPECT_EQ(reader.selectFirst("SELECT count(*) FROM app_flags", [](const Row& r) { return r.value<qint64>(0); }), 2);
  EXPECT_FALSE(await(db.checkpoint()));
  reader.execute("COMMIT");
  EXPECT_TRUE(await(db.checkpoint()));
}

TEST_F(DatabaseTest, CloseRunsWhatWasSentThenRefusesFurtherUse) {
  auto& db = database();
  await(db.open());
  auto pending = db.run([](Connection& c) {
    insertFlag(c, "sent before close");
    return 1;
  });
  // Awaited before the pending job on purpose: the job was sent first, so it must still run, and
  // its result must remain available after the close.
  await(db.close());
  EXPECT_EQ(await(std::move(pending)), 1);
  EXPECT_THROW(await(db.run([](Connection&) {})), DatabaseClosedError);
  await(db.close());  // a second close is harmless

  // A fresh connection reads the file itself, which shows that the row was committed and not just
  // seen by the old connection.
  Connection check;
  check.open(dbPath());
  EXPECT_EQ(check.selectFirst("SELECT key FROM app_flags", [](const Row& r) { return r.value<QString>(0); }),
            QString("sent before close"));
}

TEST_F(DatabaseTest, AFailedOpenFailsTheFirstStatementAndEveryLaterOne) {
  QFile blocker(root());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the storage root should be
  blocker.close();
  auto& db = database();
  EXPECT_ANY_THROW(await(db.open()));
  // The failed open is not forgotten: a later job gets an error too instead of running without a
  // usable connection.
  EXPECT_ANY_THROW(await(db.run([](Connection&) {})));
}

// A job that waited for another one would hold the very connection the other needs, so neither
// could finish.
TEST_F(DatabaseTest, AJobSentFromInsideAJobIsRefused) {
  auto& db = database();
  await(db.open());
  const bool refused = await(db.run([&db](Connection&) {
    try {
      // The exception comes from the call itself; the inner task is not awaited, which would
      // already be too late.
      auto inner = db.run([](Connection&) {});
      return false;
    } catch (const std::logic_error&) {
      return true;
    }
  }));
  EXPECT_TRUE(refused);
}

// Trims the text and turns what is then empty into null, so blank input and absent input end up
// the same.
TEST(AppDatabaseStatic, BlankToNull) {
  EXPECT_EQ(AppDatabase::blankToNull(std::nullopt), std::nullopt);
  EXPECT_EQ(AppDatabase::blankToNull(QString("   \t ")), std::nullopt);
  EXPECT_EQ(AppDatabase::blankToNull(QString("")), std::nullopt);
  EXPECT_EQ(AppDatabase::blankToNull(QString("  ann  ")), QString("ann"));
}
