/*
 * Checks the ways rows leave the local database: the full erasure, the removal of one scope's keys
 * and the sweep by age, and then the timer that runs the sweep. The database tests prepare rows
 * with SQL, run the operation as a job and count what is left. Ages are set relative to the
 * fixture's clock, so a row can lie exactly on a cut or one millisecond before it. The timer is
 * first tested alone, with a counting function in place of the database.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/base/log.h"
#include "core/storage/daily_sweep.h"
#include "core/storage/erasure.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::await;
using ravok::test::waitUntil;

namespace {

// Milliseconds in a day: 24 × 3,600 × 1,000. The 64-bit type matters, as 30 days make
// 2,592,000,000, more than a 32-bit int holds.
constexpr qint64 kDay = 86'400'000;

// Reads the names from the live schema, so that a newly added table shows up here without an edit.
// SQLite's own tables, such as sqlite_sequence, are left out because they are not part of the
// app's schema.
QStringList allTables(AppDatabase& db) {
  const auto names = await(db.run([](Connection& c) {
    return c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                    [](const Row& r) { return r.value<QString>(0); });
  }));
  return QStringList(names.begin(), names.end());
}

// Trace callback for SQLITE_TRACE_STMT, where the third argument is the prepared statement. The
// expanded text has its bound values filled in and belongs to the caller, so it is copied into the
// list and then released with sqlite3_free.
int recordStatement(unsigned, void* context, void* statement, void*) {
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  static_cast<QStringList*>(context)->append(QString::fromUtf8(sql));
  sqlite3_free(sql);
  return 0;
}

}  // namespace

TEST_F(QueryTest, ErasureDeletesTableByTableInItsOrder) {
  // The statements are recorded on the worker; the list is read only after the jobs have ended.
  QStringList statements;
  on([&statements](Connection& c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, recordStatement, &statements); });
  await(wipeLocalData(db()));
  // An empty mask turns tracing off. The connection holds a pointer to the local list, so it must
  // let go of it before this test returns.
  on([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
  QStringList deleted;
  for (const QString& s : statements) {
    // "DELETE FROM " is 12 characters long, so DELETE FROM "messages" becomes messages. A delete
    // with a WHERE clause would keep its tail and fail the comparison below.
    if (s.startsWith("DELETE FROM ")) deleted << s.mid(12).remove('"');
  }
  // The comparison is sensitive to order, so a new table, or one moved within the erasure, needs
  // the same change here.
  EXPECT_EQ(deleted, (QStringList{"messages",
                                  "message_reactions",
                                  "memories",
                                  "outbox",
                                  "conversations",
                                  "media_files",
                                  "attachment_uploads",
                                  "friends",
                                  "friend_requests",
                                  "user_audio_prefs",
                                  "device_high_water",
                                  "known_devices",
                                  "predate_conversations",
                                  "app_flags",
                                  "server_channels",
                                  "secret_channel_unread",
                                  "consumed_messages",
                                  "held_changes",
                                  "server_roles",
                                  "servers",
                                  "avatar_cache",
                                  "face_directory",
                                  "ratchet_sessions",
                                  "skipped_message_keys",
                                  "weekly_prekeys",
                                  "one_time_prekeys",
                                  "key_pins",
                                  "sender_keys",
                                  "sender_key_handed_to",
                                  "parked_messages",
                                  "opened_bot_seals",
                                  "opened_first_messages",
                                  "blocked_users"}));
}

TEST_F(QueryTest, ErasureEmptiesEveryTableAndCountsOnlyCompletedRuns) {
  // Every table of the schema is emptied, none twice.
  QStringList generated;
  for (const TableInfo* t : generatedTables()) generated << t->name;
  // The erasure's tables come from two places: the generated table list and a hand-kept list of
  // raw tables. Sorting keeps duplicates, so the comparison fails both for a table missing from
  // the two lists and for one named twice.
  QStringList erased = generated + erasedRawTables();
  QStringList all = allTables(db());
  std::sort(erased.begin(), erased.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(erased, all);

  insertMessages({message("m", "c", "p", 1)});
  // The trigger refuses the delete on blocked_users, which is last in the order checked above. By
  // then messages and app_flags have already been emptied inside the transaction, so their rows
  // can be back afterwards only through a rollback.
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('b', 1);"
      "INSERT INTO app_flags VALUES ('k', '1');"
      "CREATE TRIGGER refuse BEFORE DELETE ON blocked_users BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(await(wipeLocalData(db())));
  // The count goes up only for an erasure that was committed, so the refused run leaves it at 0.
  EXPECT_EQ(db().erasureCount(), 0);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM messages"), 1) << "the whole erasure rolled back";
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM app_flags"), 1);

  sql("DROP TRIGGER refuse");
  QSet<QString> heard;
  // Ties the connection to this scope: context is declared after heard and so is destroyed before
  // it, which ends the connection while the set the lambda refers to still exists.
  QObject context;
  QObject::connect(&db(), &AppDatabase::tablesUpdated, &context, [&](const TableUpdates& updates) {
    for (const auto& u : updates) {
      if (u.kind == UpdateKind::Delete) heard.insert(u.table);
    }
  });
  await(wipeLocalData(db()));
  // A second run finds nothing left to delete but still counts as a completed erasure, which
  // brings the count to 2.
  await(wipeLocalData(db()));
  EXPECT_EQ(db().erasureCount(), 2);
  // app_flags loses a row here too and is not in the set, so a table's absence from these updates
  // does not prove that nothing was deleted from it.
  EXPECT_EQ(heard, QSet<QString>{"messages"}) << "only tables that lost rows are reported";
  for (const QString& table : allTables(db())) {
    EXPECT_EQ(scalar(db(), QString("SELECT COUNT(*) FROM \"%1\"").arg(table)), 0) << table.toStdString();
  }
  // SQLite keeps this number in the database header, not in a table, so the row counts above would
  // not notice if the erasure reset it.
  EXPECT_EQ(scalar(db(), "PRAGMA user_version"), 45);
}

TEST_F(QueryTest, ScopeKeysGoForOneScopeOnly) {
  // Both scopes get the same rows, down to the user, device and key id, so that only the scope can
  // tell them apart.
  for (const char* scope : {"s", "other"}) {
    sql(QString("INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, "
                "message_number, signing_public_key, created_at) VALUES ('%1', 'u', 1, x'01', x'02', 0, x'03', 1);"
                "INSERT INTO sender_key_handed_to VALUES ('%1', x'01', 'u', 1);"
                "INSERT INTO skipped_message_keys (user_id, device_id, scope_id, key_id, number, message_key, "
                "kept_at) VALUES ('u', 1, '%1', x'01', 1, x'09', 1);"
                "INSERT INTO parked_messages VALUES ('p-%1', 2, '%1', 'u', 1, x'01', x'02', 1, 1);")
            .arg(scope));
  }
  on([](Connection& c) { deleteScopeKeys(c, "s"); });
  // The first count shows that the other scope's row is still there. The second, over the whole
  // table, shows that it is the only one, so the row of scope s has gone.
  for (const char* table : {"sender_keys", "sender_key_handed_to", "skipped_message_keys", "parked_messages"}) {
    EXPECT_EQ(scalar(db(), QString("SELECT COUNT(*) FROM %1 WHERE scope_id = 'other'").arg(table)), 1) << table;
    EXPECT_EQ(scalar(db(), QString("SELECT COUNT(*) FROM %1").arg(table)), 1) << table;
  }
}

TEST_F(QueryTest, SweepCutsAtThirtyAndThirtySevenDays) {
  const qint64 now = clock.nowMs();
  const qint64 cut = now - 30 * kDay;
  // Records of opened messages are held a week longer than the rest: 30 + 7 days.
  const qint64 openedCut = now - 37 * kDay;
  // Each arg call fills the lowest-numbered marker still left, wherever it occurs, so the calls
  // must stay in the order %1 to %8. Markers are shared between tables: %1 and %2 are the two
  // sides of the 30-day cut, and %8 and %7 those of the 37-day cut.
  sql(QString(
          // kept message keys: just before the cut goes, at the cut stays
          "INSERT INTO skipped_message_keys (user_id, device_id, scope_id, key_id, number, message_key, kept_at) "
          "VALUES ('gone', 1, 's', x'01', 1, x'09', %1), ('kept', 1, 's', x'01', 2, x'09', %2);"
          // sender keys: replaced 31 and 29 days ago, and a current one of any age
          "INSERT INTO sender_keys (scope_id, sender_user_id, sender_device_id, key_id, chain_key, message_number, "
          "signing_public_key, created_at, replaced_at) VALUES "
          "('s', 'gone', 1, x'01', x'02', 0, x'03', 0, %3), ('s', 'kept', 1, x'01', x'02', 0, x'03', 0, %4), "
          "('s', 'current', 1, x'01', x'02', 0, x'03', 0, NULL);"
          // sessions: inactive 31 days, active a year
          "INSERT INTO ratchet_sessions (peer_user_id, peer_device_id, base_key, active, root_key, "
          "own_ratchet_public_key, own_ratchet_private_key, sending_number, receiving_number, "
          "previous_chain_length, associated_data, last_used_at) VALUES "
          "('gone', 1, x'01', 0, x'00', x'00', x'00', 0, 0, 0, x'00', %3), "
          "('kept', 1, x'01', 1, x'00', x'00', x'00', 0, 0, 0, x'00', %5);"
          "INSERT INTO weekly_prekeys VALUES ('classic', 1, x'00', x'00', x'00', 1, NULL), "
          "('classic', 2, x'00', x'00', x'00', 0, %3);"
          "INSERT INTO parked_messages VALUES ('gone', 2, 's', 'u', 1, x'01', x'02', 1, %1), "
          "('kept', 2, 's', 'u', 1, x'01', x'02', 1, %2);"
          "INSERT INTO held_changes VALUES ('gone', 's', 't', 'u', 1, x'00', %1), ('kept', 's', 't', 'u', 1, x'00', "
          "%2);"
          // opened records 40 days old: kept while their classic prekey exists
          "INSERT INTO opened_first_messages VALUES (x'01', 1, %6), (x'02', 2, %6), (x'03', 9, %7);"
          "INSERT INTO opened_bot_seals VALUES (x'01', %6, NULL), (x'02', %6, 1), (x'03', %7, NULL), "
          "(x'04', %8, NULL);")
          .arg(cut - 1)
          .arg(cut)
          .arg(now - 31 * kDay)
          .arg(now - 29 * kDay)
          .arg(now - 365 * kDay)
          .arg(now - 40 * kDay)
          .arg(openedCut)
          .arg(openedCut - 1));
  await(sweepSavedState(db()));
  // The rows are named gone and kept in whichever text column each table offers, so the column has
  // to be chosen per table.
  for (const char* table :
       {"skipped_message_keys", "sender_keys", "ratchet_sessions", "parked_messages", "held_changes"}) {
    const QString column = QString(table) == "skipped_message_keys" ? "user_id"
                           : QString(table) == "sender_keys"        ? "sender_user_id"
                           : QString(table) == "ratchet_sessions"   ? "peer_user_id"
                           : QString(table) == "parked_messages"    ? "message_id"
                                                                    : "note_id";
    EXPECT_EQ(scalar(db(), QString("SELECT COUNT(*) FROM %1 WHERE %2 = 'gone'").arg(table, column)), 0) << table;
    EXPECT_GE(scalar(db(), QString("SELECT COUNT(*) FROM %1 WHERE %2 = 'kept'").arg(table, column)), 1) << table;
  }
  // Created at time 0 but not replaced: a sender key's age counts from its replacement, so a key
  // without one stays however old it is.
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM sender_keys WHERE sender_user_id = 'current'"), 1);
  // Prekey 2, replaced 31 days ago, is swept; prekey 1 has no replacement time and stays.
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM weekly_prekeys"), 1);
  // Opened with prekey 1: stays; prekey 2 was just swept; 03 is exactly at the cut.
  const auto firsts = on([](Connection& c) {
    return c.select("SELECT hex(ephemeral_key) FROM opened_first_messages ORDER BY 1",
                    [](const Row& r) { return r.value<QString>(0); });
  });
  // For 02 to go in this same run, prekey 2 must already count as gone when the opened records are
  // judged.
  EXPECT_EQ(QStringList(firsts.begin(), firsts.end()), (QStringList{"01", "03"}));
  const auto seals = on([](Connection& c) {
    return c.select("SELECT hex(ephemeral_key) FROM opened_bot_seals ORDER BY 1",
                    [](const Row& r) { return r.value<QString>(0); });
  });
  // 01 is 40 days old and names no prekey, so it goes. 02 is as old but names prekey 1, which
  // still exists. 03 lies exactly on the 37-day cut and stays, while 04 is one millisecond older
  // and goes.
  EXPECT_EQ(QStringList(seals.begin(), seals.end()), (QStringList{"02", "03"}));

  // Once its prekey is gone, the record goes at the next sweep.
  sql("DELETE FROM weekly_prekeys");
  // The clock has not moved, so 03 is still on its cut and is the one record left. 01 goes now
  // that no prekey holds it.
  await(sweepSavedState(db()));
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM opened_first_messages"), 1);
}

TEST(DailySweepTimer, StartTwiceGivesOneTimerAndOneImmediateSweep) {
  ravok::test::FakeClock clock;
  int sweeps = 0;
  bool fail = false;
  // The task runs its body as soon as it is called, up to its first suspension, so the counter can
  // be read straight after start.
  DailySweep sweep(clock, [&]() -> QCoro::Task<void> {
    ++sweeps;
    if (fail) throw std::runtime_error("disk full");
    co_return;
  });
  sweep.start();
  sweep.start();
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(clock.pendingTimers(), 1);

  QStringList lines;
  auto previous = ravok::log::setSink([&](const QString& line) { lines << line; });
  fail = true;
  // Stops one millisecond short of the interval to show that the timer does not fire early; the
  // next advance completes it.
  clock.advance(DailySweep::kInterval - ravok::Millis(1));
  EXPECT_EQ(sweeps, 1);
  clock.advance(ravok::Millis(1));
  EXPECT_EQ(sweeps, 2);
  // The failure may be logged in a later turn of the event loop, so the line is waited for.
  ASSERT_TRUE(waitUntil([&] { return !lines.isEmpty(); }));
  EXPECT_EQ(lines, QStringList{"daily sweep failed: disk full"});
  fail = false;
  // A failed sweep must not end the schedule: the next one still comes a full interval later.
  clock.advance(DailySweep::kInterval);
  EXPECT_EQ(sweeps, 3);
  ravok::log::setSink(previous);
}

TEST_F(QueryTest, DailySweepOnTheDatabaseSweepsAtOnce) {
  sql(QString("INSERT INTO held_changes VALUES ('gone', 's', 't', 'u', 1, x'00', %1)").arg(clock.nowMs() - 31 * kDay));
  DailySweep sweep(db(), clock);
  sweep.start();
  // The clock is not advanced, so the row, one day past the 30-day cut, can go only through the
  // sweep that start runs at once.
  EXPECT_TRUE(waitUntil([&] { return scalar(db(), "SELECT COUNT(*) FROM held_changes") == 0; }));
}
