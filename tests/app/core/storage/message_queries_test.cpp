/*
 * Runs the message queries against an open SQLite database and checks what they return and what
 * they leave in the tables. Rows go in through the fixture's insertMessages and sql, on() runs a
 * query as one job and gives back its result, and statusOf or a second query reads the effect.
 * Several tests rest on the order of rows: time first, then order of insertion. Two also look at
 * cost, one by counting SQLite's steps and one by reading a query plan.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/storage/message_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

namespace {

int statusOf(AppDatabase& db, const QString& id) {
  return static_cast<int>(scalar(db, QString("SELECT status FROM messages WHERE id = '%1'").arg(id)));
}

}  // namespace

TEST(DeliveryStatusRule, RaisesOnlyWithinQueuedToRead) {
  struct Case {
    int stored, offered, expected;
  };
  // Values 0 to 3 form a ladder that only goes up: 1 offered 3 gives 3, while 3 offered 2 stays 3.
  // What lies outside it is neither left nor entered: a stored 4 or 9 stays, and an offered 4, -1
  // or 7 is ignored.
  for (const Case& c : {Case{1, 3, 3}, Case{3, 2, 3}, Case{4, 2, 4}, Case{0, 4, 0}, Case{2, 2, 2}, Case{0, 1, 1},
                        Case{1, -1, 1}, Case{1, 7, 1}, Case{9, 3, 9}}) {
    EXPECT_EQ(advanceDeliveryStatus(c.stored, c.offered), c.expected) << c.stored << " <- " << c.offered;
  }
}

TEST_F(QueryTest, AdvanceWritesOnlyARaiseAndSetWritesAnything) {
  insertMessages({message("a", "c", "me", 1000, 1), message("f", "c", "me", 1000, 4)});
  on([](Connection& c) { advanceMessageDeliveryStatus(c, "a", 3); });
  EXPECT_EQ(statusOf(db(), "a"), 3);
  on([](Connection& c) { advanceMessageDeliveryStatus(c, "a", 2); });
  EXPECT_EQ(statusOf(db(), "a"), 3);
  on([](Connection& c) { advanceMessageDeliveryStatus(c, "f", 2); });
  EXPECT_EQ(statusOf(db(), "f"), 4);
  on([](Connection& c) { advanceMessageDeliveryStatus(c, "missing", 2); });
  // Setting skips the rule that advancing follows: it takes a from 3 back down to 0.
  on([](Connection& c) { setMessageDeliveryStatus(c, "a", 0); });
  EXPECT_EQ(statusOf(db(), "a"), 0);
}

TEST_F(QueryTest, ReadWatermarkRaisesOwnMessagesUpToItsTime) {
  insertMessages({message("q", "c", "me", 1000, 0), message("s", "c", "me", 1100, 1), message("d", "c", "me", 1200, 2),
                  message("x", "c", "me", 1200, 4), message("late", "c", "me", 1201, 1),
                  message("peer", "c", "peer", 1000, 2), message("other", "c2", "me", 1000, 1)});
  on([](Connection& c) { applyDeliveredWatermark(c, "c", "me", QDateTime::fromMSecsSinceEpoch(1100)); });
  EXPECT_EQ(statusOf(db(), "q"), 2);
  EXPECT_EQ(statusOf(db(), "s"), 2);
  // The time is inclusive, so d at exactly 1200 is reached. Each row left out fails one condition:
  // x holds 4, late is 1 ms past the watermark, peer has another sender and other lies in another
  // conversation.
  on([](Connection& c) { applyReadWatermark(c, "c", "me", QDateTime::fromMSecsSinceEpoch(1200)); });
  for (const char* id : {"q", "s", "d"}) EXPECT_EQ(statusOf(db(), id), 3) << id;
  EXPECT_EQ(statusOf(db(), "x"), 4);
  EXPECT_EQ(statusOf(db(), "late"), 1);
  EXPECT_EQ(statusOf(db(), "peer"), 2);
  EXPECT_EQ(statusOf(db(), "other"), 1);
}

TEST_F(QueryTest, WatermarksReachOnlyTheRowsTheyMayRaise) {
  // A long history of the peer's and of own messages read or only delivered, and a few own rows
  // still to deliver.
  on([](Connection& c) {
    c.transaction([](Connection& c) {
      for (int i = 0; i < 5000; ++i) {
        // Odd i are own rows, and of those the ones with i % 4 == 1 are read: 1250 own rows at 3,
        // 1250 own rows at 2 and 2500 peer rows at 2.
        c.insert(message(QString("old-%1").arg(i), "c", i % 2 ? "me" : "peer", 1000 + i, i % 4 == 1 ? 3 : 2));
      }
      c.insert(message("sent", "c", "me", 9000, 1));
      c.insert(message("delivered", "c", "me", 9001, 2));
    });
  });
  // SQLite's virtual machine steps through the watermark, counted in hundreds: a scan of the
  // conversation's history would take thousands of them.
  const auto steps = [this](auto watermark) {
    return on([watermark](Connection& c) {
      int hundreds = 0;
      // SQLite calls the handler about once per 100 instructions of a running statement, so the
      // count measures work and does not depend on the speed of the machine.
      sqlite3_progress_handler(
          c.handle(), 100,
          [](void* count) {
            ++*static_cast<int*>(count);
            return 0;
          },
          &hundreds);
      watermark(c);
      // The handler holds a pointer to the local counter, so it has to be removed before this
      // function returns; later jobs on the connection would write through it otherwise.
      sqlite3_progress_handler(c.handle(), 0, nullptr, nullptr);
      return hundreds;
    });
  };
  // The delivered watermark passes the own delivered rows by.
  EXPECT_LT(steps([](Connection& c) { applyDeliveredWatermark(c, "c", "me", at(9001)); }), 5);
  EXPECT_EQ(statusOf(db(), "sent"), 2);
  on([](Connection& c) { applyReadWatermark(c, "c", "me", at(9001)); });
  EXPECT_EQ(statusOf(db(), "sent"), 3);
  EXPECT_EQ(statusOf(db(), "delivered"), 3);
  // 1250 read from the start, 1250 raised from 2, plus sent and delivered, makes 2502.
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM messages WHERE sender_id = 'me' AND status = 3"), 2502);
  // A second run finds nothing left to raise and must notice that without walking the 2502 read
  // rows.
  EXPECT_LT(steps([](Connection& c) { applyReadWatermark(c, "c", "me", at(9001)); }), 5);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM messages WHERE sender_id = 'peer' AND status = 2"), 2500);
}

TEST_F(QueryTest, EqualTimesFallBackToInsertionOrderEverywhere) {
  // "b" is stored after "a" with the same time, so it is newer in every query.
  insertMessages({message("old", "c", "p", 500), message("a", "c", "p", 1000), message("b", "c", "p", 1000),
                  message("elsewhere", "c2", "p", 2000)});
  sql("INSERT INTO conversations (id, participant_id) VALUES ('c', 'p')");

  EXPECT_EQ(idsOf(on([](Connection& c) { return messageWindow(c, "c", 2); })), (QStringList{"a", "b"}));
  // Depth counts from the newest row, which has 1, and is empty for a message of another
  // conversation.
  EXPECT_EQ(on([](Connection& c) { return threadDepthOf(c, "c", "b"); }), 1);
  EXPECT_EQ(on([](Connection& c) { return threadDepthOf(c, "c", "a"); }), 2);
  EXPECT_EQ(on([](Connection& c) { return threadDepthOf(c, "c", "elsewhere"); }), std::nullopt);
  EXPECT_EQ(on([](Connection& c) { return latestMessages(c); }).value("c").id, "b");
  EXPECT_EQ(on([](Connection& c) { return latestMessages(c); }).size(), 1) << "only conversation rows count";
  EXPECT_EQ(on([](Connection& c) { return latestMessageCreatedAt(c, "c"); }), at(1000));
  EXPECT_EQ(on([](Connection& c) { return latestMessageCreatedAt(c, "none"); }), std::nullopt);
  EXPECT_EQ(idsOf(*on([](Connection& c) { return messageWithRowsBefore(c, "c", "b", 20); })),
            (QStringList{"old", "a", "b"}));
  EXPECT_EQ(idsOf(*on([](Connection& c) { return messageWithRowsBefore(c, "c", "a", 20); })),
            (QStringList{"old", "a"}));
  const auto window = on([](Connection& c) {
    // The two bound values belong to the id subquery: conversation c and a limit of 2. The ORDER
    // BY is needed out here because an IN list gives no order.
    return c.select(
        QString("SELECT id FROM messages WHERE id IN (%1) ORDER BY id").arg(idsInSql(true)),
        [](const Row& r) { return r.value<QString>(0); }, "c", 2);
  });
  EXPECT_EQ(QStringList(window.begin(), window.end()), (QStringList{"a", "b"}));
}

TEST_F(QueryTest, RowsBeforeTakeTheNearestOnesOldestFirst) {
  std::vector<MessagesCompanion> rows;
  for (int i = 0; i < 51; ++i) rows.push_back(message(QString("m%1").arg(i, 2, 10, QChar('0')), "c", "p", 1000 + i));
  insertMessages(std::move(rows));
  const auto got = *on([](Connection& c) { return messageWithRowsBefore(c, "c", "m50", 20); });
  // Twenty rows before m50, which are m30 to m49, and m50 itself as the last.
  ASSERT_EQ(got.size(), 21u);
  EXPECT_EQ(got.front().id, "m30");
  EXPECT_EQ(got.back().id, "m50");
  EXPECT_EQ(idsOf(*on([](Connection& c) { return messageWithRowsBefore(c, "c", "m00", 20); })), QStringList{"m00"});
  // m10 exists, but in c; asked for under another conversation it counts as not found, which
  // differs from a list holding just the row itself.
  EXPECT_EQ(on([](Connection& c) { return messageWithRowsBefore(c, "other", "m10", 20); }), std::nullopt);
}

TEST_F(QueryTest, RecentIncomingSkipsDeletedAndOwnMessages) {
  insertMessages(
      {message("theirs", "c", "p", 1000), message("mine", "c", "me", 2000), message("gone", "c", "p", 3000)});
  sql("UPDATE messages SET deleted_by = 'author' WHERE id = 'gone'");
  EXPECT_EQ(idsOf(on([](Connection& c) { return recentIncomingMessages(c, "c", "me"); })), QStringList{"theirs"});
  EXPECT_EQ(idsOf(on([](Connection& c) { return recentIncomingMessages(c, "c", ""); })), QStringList{"mine"});
}

TEST_F(QueryTest, SingleRowOperationsIgnoreUnknownIds) {
  insertMessages({message("a", "c", "p", 1000)});
  // A taken id is an error here, not a replace. The updates and deletes below instead report how
  // many rows they touched, 0 for an unknown id.
  EXPECT_THROW(on([](Connection& c) { insertMessage(c, message("a", "c", "p", 1)); }), SqliteError);
  EXPECT_EQ(on([](Connection& c) { return setMessageServerStamp(c, "a", QDateTime::fromMSecsSinceEpoch(4242)); }), 1);
  EXPECT_EQ(on([](Connection& c) { return messageById(c, "a"); })->createdAt, at(4242));
  EXPECT_EQ(on([](Connection& c) { return setMessageServerStamp(c, "x", QDateTime::fromMSecsSinceEpoch(1)); }), 0);
  EXPECT_EQ(on([](Connection& c) { return deleteMessage(c, "x"); }), 0);
  EXPECT_EQ(on([](Connection& c) { return deleteMessage(c, "a"); }), 1);
  EXPECT_EQ(on([](Connection& c) { return messageById(c, "a"); }), std::nullopt);
}

TEST_F(QueryTest, WindowStreamRunsAgainOnAnyMessageChange) {
  insertMessages({message("a", "c", "p", 1000), message("b", "c", "p", 900), message("z", "c", "p", 1100)});
  // Declared before the handle, whose callback writes to it: locals are destroyed in reverse
  // order, so it outlives the handle.
  std::vector<QStringList> seen;
  auto handle = watchMessagesByConversation(db(), "c", 500,
                                            [&](const std::vector<Message>& rows) { seen.push_back(idsOf(rows)); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], (QStringList{"b", "a", "z"}));
  // A message of another conversation leaves the window as it was, yet the stream emits again: it
  // reruns for a change anywhere in the table and does not compare results.
  insertMessages({message("o", "other", "p", 1)});
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  notifyMessagesChanged(db());
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(QueryTest, ConsumedMarksKeepTheirFirstTimeAndExpireAfterSixtyDays) {
  const qint64 day = 86'400'000;
  on([=](Connection& c) {
    markMessageConsumed(c, "old", 0);
    markMessageConsumed(c, "edge", 1000);
    markMessageConsumed(c, "edge", 5000);
  });
  EXPECT_EQ(scalar(db(), "SELECT consumed_at FROM consumed_messages WHERE message_id = 'edge'"), 1000);
  // Marking also prunes by the time it is given. At 60 days + 1000 ms, old (marked at 0) is 1000
  // ms past the limit and goes, while edge (kept at 1000, not 5000) is exactly at it.
  on([=](Connection& c) { markMessageConsumed(c, "new", 60 * day + 1000); });
  EXPECT_FALSE(on([](Connection& c) { return isMessageConsumed(c, "old"); }));
  EXPECT_TRUE(on([](Connection& c) { return isMessageConsumed(c, "edge"); })) << "exactly 60 days old stays";
  EXPECT_TRUE(on([](Connection& c) { return isMessageConsumed(c, "new"); }));
  // Each mark prunes: by the index, not by reading every id (a backlog made that quadratic).
  const QString plan = on([](Connection& c) {
    QString steps;
    // Column 3 of a query plan row is its text, which names the index used. EXPLAIN QUERY PLAN
    // does not run the delete, so nothing is removed here.
    c.forEach("EXPLAIN QUERY PLAN DELETE FROM consumed_messages WHERE consumed_at < 5",
              [&](const Row& r) { steps += r.value<QString>(3) + ';'; });
    return steps;
  });
  EXPECT_TRUE(plan.contains("consumed_messages_at_idx")) << plan.toStdString();
}
