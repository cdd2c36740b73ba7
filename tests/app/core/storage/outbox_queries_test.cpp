/*
 * Checks the outbox queries: a row is enqueued, may be marked failed several times, is listed as
 * pending and leaves by dequeue. Two tests overwrite queued_at with plain SQL after enqueueing, so
 * that order and kept times do not hang on the clock. The last one follows the count stream and
 * waits for emissions between its changes.
 */
#include <gtest/gtest.h>

#include "core/storage/outbox_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

TEST_F(QueryTest, EnqueueOfAQueuedIdKeepsRetryCountAndQueueTime) {
  // The queue time is stored in whole seconds, so it is bracketed by the seconds read before and
  // after instead of compared with one value.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  on([](Connection& c) { enqueueOutbox(c, OutboxCompanion::insert("m1", "c", "first", "[\"a\"]")); });
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  auto rows = on([](Connection& c) { return listPendingOutbox(c); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].retryCount, 0);
  EXPECT_GE(rows[0].queuedAt.toSecsSinceEpoch(), before);
  EXPECT_LE(rows[0].queuedAt.toSecsSinceEpoch(), after);

  // A time far in the past: a second enqueue that wrote the current time would show.
  sql("UPDATE outbox SET queued_at = 1000");
  on([](Connection& c) {
    markOutboxFailed(c, "m1");
    markOutboxFailed(c, "m1");
    markOutboxFailed(c, "unknown");
    // The same id again replaces conversation, ciphertext and recipients, while the two failures
    // counted above stay at 2.
    enqueueOutbox(c, OutboxCompanion::insert("m1", "c2", "second", "[\"b\"]"));
  });
  rows = on([](Connection& c) { return listPendingOutbox(c); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].conversationId, "c2");
  EXPECT_EQ(rows[0].ciphertext, "second");
  EXPECT_EQ(rows[0].recipientIds, "[\"b\"]");
  EXPECT_EQ(rows[0].retryCount, 2);
  EXPECT_EQ(rows[0].queuedAt.toSecsSinceEpoch(), 1000);
  EXPECT_EQ(on([](Connection& c) { return dequeueOutbox(c, "unknown"); }), 0);
  EXPECT_EQ(on([](Connection& c) { return dequeueOutbox(c, "m1"); }), 1);
}

TEST_F(QueryTest, PendingOutboxIsOldestFirst) {
  on([](Connection& c) {
    enqueueOutbox(c, OutboxCompanion::insert("late", "c", "x", "[]"));
    enqueueOutbox(c, OutboxCompanion::insert("early", "c", "x", "[]"));
  });
  // late was queued first, so only the times can put early in front.
  sql("UPDATE outbox SET queued_at = 2000 WHERE id = 'late'; UPDATE outbox SET queued_at = 1000 WHERE id = 'early'");
  auto rows = on([](Connection& c) { return listPendingOutbox(c); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "early");
  // Rows of one second keep the order in which they were first queued, a rewrite included.
  sql("UPDATE outbox SET queued_at = 3000");
  on([](Connection& c) { enqueueOutbox(c, OutboxCompanion::insert("late", "c", "again", "[]")); });
  rows = on([](Connection& c) { return listPendingOutbox(c); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "late");
}

TEST_F(QueryTest, CountStreamEmitsOnlyChanges) {
  std::vector<int> counts;
  auto handle = watchOutboxPendingCount(db(), [&](const int& n) { counts.push_back(n); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
  EXPECT_EQ(counts, std::vector<int>{0});

  on([](Connection& c) { enqueueOutbox(c, OutboxCompanion::insert("a", "c", "x", "[]")); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
  // A retry notifies the table, but the count stays.
  on([](Connection& c) { markOutboxFailed(c, "a"); });
  // a is queued already, so the count stays 1; b then makes it 2. An emission for a step that
  // changes nothing would add a second 1 in the middle of the list checked at the end.
  on([](Connection& c) { enqueueOutbox(c, OutboxCompanion::insert("a", "c", "y", "[]")); });
  on([](Connection& c) { enqueueOutbox(c, OutboxCompanion::insert("b", "c", "x", "[]")); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 3; }));
  on([](Connection& c) { dequeueOutbox(c, "a"); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 4; }));
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(on([](Connection& c) { return outboxPendingCount(c); }), 1);
}
