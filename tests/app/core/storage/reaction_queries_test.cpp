/*
 * Checks how stored reactions become tallies per message, how a stream keeps them current for a
 * window of messages, and which reactions count as waiting. Rows are written straight into the
 * table; a reaction waits only after markReactionWaiting has stamped it, and the fixture's clock
 * is moved by hand to place that stamp at or after the read time of the conversation. Own,
 * withdrawn and blocked reactions are stored so that the queries have something to filter out.
 */
#include <gtest/gtest.h>

#include "core/storage/reaction_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

namespace {

MessageReactionsCompanion reaction(const QString& message, const QString& reactor, const QString& emoji, qint64 ts,
                                   bool reacted = true) {
  return MessageReactionsCompanion::insert(message, reactor, emoji, QDateTime::fromMSecsSinceEpoch(ts), reacted);
}

ReactionTally tally(const QString& emoji, QStringList ids) { return ReactionTally{emoji, std::move(ids), {}, {}}; }

}  // namespace

TEST(ReactionTallyValue, NamedMineAndText) {
  EXPECT_TRUE(tally("👍", {"a"}).named());
  // The ids name everyone when no count is given or when the count matches them: 3 ids for a count
  // of 3 do, but 2 ids for 5 leave three people unnamed.
  EXPECT_TRUE((ReactionTally{"👍", {"a", "b", "c"}, 3, false}).named());
  EXPECT_FALSE((ReactionTally{"👍", {"a", "b"}, 5, false}).named());
  EXPECT_TRUE(tally("👍", {"a", "me"}).isMine("me"));
  EXPECT_FALSE((ReactionTally{"👍", {"me"}, 1, false}).isMine("me")) << "a given mine wins over the ids";
  EXPECT_EQ(tally("x", {"a", "b"}).toString(), "ReactionTally(x, [a, b])");
  EXPECT_EQ((ReactionTally{"x", {}, 4, true}).toString(), "ReactionTally(x, 4, mine)");
  EXPECT_NE(tally("x", {"a", "b"}), tally("x", {"b", "a"}));
  EXPECT_EQ(qHash(tally("x", {"a"})), qHash(tally("x", {"a"})));
}

TEST_F(QueryTest, TalliesFollowTheTimeOfTheFirstStandingReaction) {
  on([](Connection& c) {
    // Tallies are ordered by their earliest standing reaction: 🎉 at 900, 👍 at 1000, 😀 at 1200. ❤
    // at 500 would lead if withdrawn rows counted.
    c.insert(reaction("m", "A", "👍", 10'00));
    c.insert(reaction("m", "B", "🎉", 9'00));
    c.insert(reaction("m", "C", "👍", 11'00));
    c.insert(reaction("m", "D", "❤", 500, false));  // withdrawn
    // Equal times: the row written earlier comes first.
    c.insert(reaction("m", "E", "😀", 1200));
    c.insert(reaction("m", "F", "😀", 1200));
  });
  EXPECT_EQ(on([](Connection& c) { return reactionsOf(c, "m"); }),
            (ReactionTallies{tally("🎉", {"B"}), tally("👍", {"A", "C"}), tally("😀", {"E", "F"})}));
  // Rewriting a row moves it behind the others of its time.
  on([](Connection& c) { c.insert(reaction("m", "E", "😀", 1200), InsertMode::InsertOrReplace); });
  EXPECT_EQ(on([](Connection& c) { return reactionsOf(c, "m"); }).back(), tally("😀", {"F", "E"}));
  EXPECT_TRUE(on([](Connection& c) { return reactionsOf(c, "none"); }).empty());
}

TEST_F(QueryTest, ReactionStreamCoversTheWindowAndRerunsOnMessageChanges) {
  // A window of 2 holds new and bare; old has a reaction but lies outside, and bare has none.
  insertMessages({message("old", "c", "p", 100), message("new", "c", "p", 200), message("bare", "c", "p", 300)});
  on([](Connection& c) {
    c.insert(reaction("old", "A", "👍", 1));
    c.insert(reaction("new", "A", "👍", 1));
  });
  std::vector<ReactionsByMessage> seen;
  auto handle = watchReactions(db(), "c", 2, [&](const ReactionsByMessage& m) { seen.push_back(m); });
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0].keys(), QList<QString>{"new"}) << "outside the window or without reactions: no key";
  insertMessages({message("elsewhere", "c2", "p", 1)});
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1], seen[0]) << "equal maps are emitted again";
}

TEST_F(QueryTest, WaitingReactionsFollowReadTimeBlocksAndOwnership) {
  insertMessages({message("mine", "c", "me", 100), message("theirs", "c", "p", 200), message("gone", "c", "me", 300),
                  message("other", "c2", "me", 400)});
  sql("UPDATE messages SET deleted_by = 'author' WHERE id = 'gone';"
      "INSERT INTO blocked_users (user_id, blocked_at) VALUES ('blocked', 1)");
  on([](Connection& c) {
    // These twelve, timed 1000 to 1011, are the ones that may wait. Each of the six rows after
    // them fails one condition, and with its time of 5000 would come up among the newest if that
    // condition were not checked.
    for (int i = 0; i < 12; ++i) c.insert(reaction("mine", QString("r%1").arg(i, 2, 10, QChar('0')), "👍", 1000 + i));
    c.insert(reaction("mine", "me", "👍", 5000));
    c.insert(reaction("mine", "withdrawn", "👍", 5000, false));
    c.insert(reaction("mine", "blocked", "👍", 5000));
    c.insert(reaction("theirs", "r00", "👍", 5000));
    c.insert(reaction("gone", "r00", "👍", 5000));
    c.insert(reaction("mine", "unmarked", "😀", 5000));
  });
  on([](Connection& c) {
    for (const char* reactor : {"me", "withdrawn", "blocked"}) markReactionWaiting(c, "mine", reactor, "👍");
    for (int i = 0; i < 12; ++i) markReactionWaiting(c, "mine", QString("r%1").arg(i, 2, 10, QChar('0')), "👍");
    markReactionWaiting(c, "theirs", "r00", "👍");
    markReactionWaiting(c, "gone", "r00", "👍");
    // There is no such reaction, so there is no row to mark.
    markReactionWaiting(c, "mine", "nobody", "👍");
  });
  EXPECT_TRUE(on([](Connection& c) { return waitingReactions(c, "c", "me", 0); }).empty());

  // No conversation row: every marked reaction waits.
  const auto newest = on([](Connection& c) { return waitingReactions(c, "c", "me", 8); });
  ASSERT_EQ(newest.size(), 8u);
  // The newest 8 of the 12 are r04 to r11, given oldest first.
  EXPECT_EQ(newest.front().reactorId, "r04");
  EXPECT_EQ(newest.back().reactorId, "r11");
  EXPECT_EQ(newest.back().target.id, "mine");
  // This is the time of the reaction, 1000 + 11, not the time it was marked.
  EXPECT_EQ(newest.back().at, at(1011));

  // With the last argument true the blocked user's reaction is let in; at 5000 it is newer than
  // r11, so a limit of 1 returns it.
  const auto blocked = on([](Connection& c) { return waitingReactions(c, "c", "me", 1, true); });
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].reactorId, "blocked");

  // Read at the marking time: not waiting; marked after it: waiting.
  sql(QString("INSERT INTO conversations (id, participant_id, read_at) VALUES ('c', 'p', %1)").arg(clock.nowMs()));
  EXPECT_TRUE(on([](Connection& c) { return waitingReactions(c, "c", "me", 50); }).empty());
  // One millisecond past the read time. Marking r03 again moves only that one over the line; the
  // other marks keep their old time.
  clock.setNow(clock.nowMs() + 1);
  on([](Connection& c) { markReactionWaiting(c, "mine", "r03", "👍"); });
  const auto later = on([](Connection& c) { return waitingReactions(c, "c", "me", 50); });
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].reactorId, "r03");
}
