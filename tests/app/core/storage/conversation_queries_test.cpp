#include <gtest/gtest.h>

#include <stdexcept>

#include "core/storage/conversation_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

TEST_F(QueryTest, ConversationsWithoutATimeComeLast) {
  sql("INSERT INTO conversations (id, participant_id, last_message_at) VALUES "
      "('none', 'p', NULL), ('old', 'p', 10), ('new', 'p', 2000000000)");
  QStringList ids;
  for (const auto& c : on([](Connection& c) { return getConversations(c); })) ids << c.id;
  EXPECT_EQ(ids, (QStringList{"new", "old", "none"}));
}

TEST_F(QueryTest, ConversationRowIsCreatedOnceAndCountsMove) {
  EXPECT_TRUE(on([](Connection& c) {
    return insertConversationIfAbsent(c, ConversationsCompanion::insert("c", "p", std::optional<QString>("Ann")));
  }));
  EXPECT_FALSE(on([](Connection& c) {
    return insertConversationIfAbsent(c, ConversationsCompanion::insert("c", "p", std::optional<QString>("Newer")));
  }));
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM conversations WHERE participant_name = 'Ann'"), 1);

  on([](Connection& c) {
    updateConversationOnNewMessage(c, "c", QDateTime::fromMSecsSinceEpoch(5'000'999), true);
    updateConversationOnNewMessage(c, "c", QDateTime::fromMSecsSinceEpoch(4'000'000), true);
    updateConversationOnNewMessage(c, "c", QDateTime::fromMSecsSinceEpoch(4'000'000), false);
    updateConversationOnNewMessage(c, "missing", QDateTime::fromMSecsSinceEpoch(1), true);
  });
  EXPECT_EQ(scalar(db(), "SELECT unread_count FROM conversations WHERE id = 'c'"), 2);
  EXPECT_EQ(scalar(db(), "SELECT last_message_at FROM conversations WHERE id = 'c'"), 4000) << "replaced, in seconds";
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM conversations"), 1);

  EXPECT_EQ(on([](Connection& c) { return uncountConversationMessage(c, "c"); }), 1);
  EXPECT_EQ(scalar(db(), "SELECT unread_count FROM conversations WHERE id = 'c'"), 1);
  on([](Connection& c) { resetUnreadCount(c, "c"); });
  EXPECT_EQ(scalar(db(), "SELECT unread_count FROM conversations WHERE id = 'c'"), 0);
  EXPECT_EQ(scalar(db(), "SELECT read_at FROM conversations WHERE id = 'c'"), clock.nowMs());
  on([](Connection& c) { uncountConversationMessage(c, "c"); });
  EXPECT_EQ(scalar(db(), "SELECT unread_count FROM conversations WHERE id = 'c'"), 0);
  EXPECT_EQ(on([](Connection& c) { return uncountConversationMessage(c, "missing"); }), 0);
}

TEST_F(QueryTest, ConversationStreamFollowsRawUncount) {
  sql("INSERT INTO conversations (id, participant_id, unread_count) VALUES ('c', 'p', 2)");
  std::vector<qint64> counts;
  auto handle = watchConversations(
      db(), [&](const std::vector<Conversation>& rows) { counts.push_back(rows.at(0).unreadCount); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
  on([](Connection& c) { uncountConversationMessage(c, "c"); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
  EXPECT_EQ(counts, (std::vector<qint64>{2, 1}));
}

TEST_F(QueryTest, ConversationUserIdsReadParticipantsAndMemberLists) {
  sql("INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) VALUES "
      "('d', ' u1 ', 'direct', NULL), ('g', '', 'group', '[\"u1\", \"u2\", \"\", 7]'), "
      "('bad', '', 'group', 'not json'), ('obj', '', 'group', '{\"a\": \"u9\"}')");
  EXPECT_EQ(on([](Connection& c) { return conversationUserIds(c); }), (QSet<QString>{"u1", "u2"}));
}

TEST_F(QueryTest, UnreadWindowCountsBlockedSendersInsideTheWindow) {
  insertMessages({message("early", "c", "y", 500), message("x", "c", "blocked", 1000), message("y", "c", "y", 2000),
                  message("mine", "c", "me", 2500), message("z", "c", "z", 3000)});
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('blocked', 1)");
  const auto window = on([](Connection& c) { return unreadFromOthers(c, "c", "me", 5, 3); });
  EXPECT_EQ(window.blocked, 1);
  EXPECT_EQ(idsOf(window.messages), (QStringList{"y", "z"})) << "the blocked message used up a window place";

  const auto twoLines = on([](Connection& c) { return unreadFromOthers(c, "c", "me", 1, 3); });
  EXPECT_EQ(idsOf(twoLines.messages), QStringList{"z"});
  const auto countOnly = on([](Connection& c) { return unreadFromOthers(c, "c", "me", 0, 3); });
  EXPECT_EQ(countOnly, (UnreadWindow{1, {}}));
  EXPECT_EQ(on([](Connection& c) { return unreadFromOthers(c, "c", "me", 5, 0); }), UnreadWindow{});
}

TEST_F(QueryTest, UnreadWindowWithNobodyBlockedReadsWhatTheWholeWindowGives) {
  insertMessages({message("a", "c", "y", 500), message("b", "c", "y", 1000), message("gone", "c", "z", 1500),
                  message("mine", "c", "me", 2000), message("tie1", "c", "z", 3000), message("tie2", "c", "y", 3000),
                  message("other", "d", "y", 4000)});
  sql("UPDATE messages SET deleted_by = 'z' WHERE id = 'gone'");
  const std::vector<std::pair<int, int>> cases{{5, 10}, {2, 10}, {5, 3}, {1, 1}, {0, 4}, {3, 0}};
  std::vector<UnreadWindow> unblocked;
  for (const auto& [lines, window] : cases) {
    unblocked.push_back(
        on([lines = lines, window = window](Connection& c) { return unreadFromOthers(c, "c", "me", lines, window); }));
  }
  // Blocking someone without messages here takes the whole window's path, with the same answer due.
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('stranger', 1)");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [lines, window] = cases[i];
    EXPECT_EQ(unblocked[i], on([lines = lines, window = window](Connection& c) {
                return unreadFromOthers(c, "c", "me", lines, window);
              }))
        << lines << " lines of a window of " << window;
  }
  EXPECT_EQ(idsOf(unblocked[2].messages), (QStringList{"b", "tie1", "tie2"}));
}

// A stretch of toasts while someone is blocked reads on from the walk it kept: after every kind of
// change (arrivals of others, the blocked and the own; another conversation's; a late older line;
// a deletion; a change of the blocked list; a window that shrank or grew by other than what came;
// a rollback; a table emptied at once) each answer is what a walk of the whole window gives.
TEST_F(QueryTest, UnreadWindowReadOnFromItsLastWalkAnswersAsAWholeWalk) {
  std::vector<MessagesCompanion> first;
  for (int i = 0; i < 30; ++i)
    first.push_back(message(QString("m%1").arg(i), "c", i % 4 == 0 ? "spam" : "ann", 1000 + 10 * i));
  insertMessages(std::move(first));
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('spam', 1)");
  const auto whole = [this](int lines, int window) {
    return on([lines, window](Connection& c) {
      std::pair<int, QStringList> out;
      c.forEach(
          "SELECT id, sender_id IN (SELECT user_id FROM blocked_users) FROM messages WHERE conversation_id = 'c' AND "
          "deleted_by IS NULL AND sender_id <> 'me' ORDER BY created_at DESC, rowid DESC LIMIT ?",
          [&](const Row& r) {
            if (r.value<qint64>(1) != 0) {
              ++out.first;
            } else if (out.second.size() < lines) {
              out.second.prepend(r.value<QString>(0));
            }
          },
          window);
      return out;
    });
  };
  int window = 12;
  int arrivals = 0;
  const auto arrive = [&](const QString& sender, qint64 atMs, const QString& conversation = "c") {
    insertMessages({message(QString("new%1").arg(++arrivals), conversation, sender, atMs)});
  };
  const auto check = [&](const char* step) {
    for (const int lines : {3, 8}) {
      const UnreadWindow read =
          on([lines, &window](Connection& c) { return unreadFromOthers(c, "c", "me", lines, window); });
      const auto [blocked, ids] = whole(lines, window);
      EXPECT_EQ(read.blocked, blocked) << step << ", " << lines << " lines";
      EXPECT_EQ(idsOf(read.messages), ids) << step << ", " << lines << " lines";
    }
  };
  check("the first walk");
  arrive("ann", 5000), ++window;
  check("another's line");
  arrive("spam", 5010), ++window;
  check("a blocked sender's line");
  arrive("me", 5020);
  check("an own line");
  arrive("ann", 5030, "d");
  check("another conversation's line");
  arrive("ann", 5040);
  check("a line that did not count");
  arrive("ann", 1015), ++window;
  check("an older line arriving late");
  arrive("ann", 5050), arrive("spam", 5060), arrive("ann", 5070), window += 3;
  check("three at once");
  sql("UPDATE messages SET deleted_by = 'author' WHERE id = 'm28'");
  check("a line deleted");
  sql("INSERT INTO blocked_users (user_id, blocked_at) VALUES ('ann', 1)");
  check("someone else blocked");
  sql("DELETE FROM blocked_users WHERE user_id = 'ann'");
  check("unblocked again");
  window = 2;
  check("the window shrank");
  arrive("ann", 5080), window = 5;
  check("the window grew by more than came");
  on([&](Connection& c) {
    try {
      c.transaction([&](Connection& t) {
        t.insert(message("undone", "c", "ann", 6000));
        (void)unreadFromOthers(t, "c", "me", 3, window + 1);
        throw std::runtime_error("undone");
      });
    } catch (const std::runtime_error&) {
    }
  });
  arrive("spam", 5090), ++window;
  check("after a rollback of a line read meanwhile");
  sql("DELETE FROM messages");
  arrive("ann", 100), arrive("spam", 110), window = 2;
  check("after the table was emptied");
}
