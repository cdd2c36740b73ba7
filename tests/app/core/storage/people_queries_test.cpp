/*
 * Covers three lists of people: friends, friend requests and blocked users. Each test fills a
 * table through the queries themselves, reads it back in the order the queries give, and checks
 * what a replace or an upsert keeps. Friend requests are also followed through two streams, one
 * for the incoming count and one for the rows, and both have to settle after the table is emptied.
 */
#include <gtest/gtest.h>

#include "core/storage/people_queries.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;
using ravok::test::waitUntil;

namespace {

FriendsCompanion friendRow(const QString& id, std::optional<QString> username) {
  FriendsCompanion row;
  row.userId = id;
  row.username = username;
  return row;
}

// Built in UTC, as the block list test compares whole rows and also asks for the time spec of what
// was read back.
BlockedUserRow blocked(const QString& id, qint64 atMs, const QString& name = "n") {
  return BlockedUserRow{id, name, std::nullopt, std::nullopt, QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC)};
}

}  // namespace

TEST_F(QueryTest, FriendsSortNullNamesFirstThenById) {
  on([](Connection& c) {
    // Expected order b, a, z, c: the missing name first, then the two named ann by id, then bob.
    replaceFriends(c, {friendRow("z", QString("ann")), friendRow("b", {}), friendRow("a", QString("ann")),
                       friendRow("c", QString("bob"))});
  });
  QStringList ids;
  for (const auto& f : on([](Connection& c) { return getFriends(c); })) ids << f.userId;
  EXPECT_EQ(ids, (QStringList{"b", "a", "z", "c"}));
  EXPECT_EQ(on([](Connection& c) { return friendCount(c); }), 4);

  // The repeated id makes the insert fail, and the removal of the old rows must be undone with it.
  EXPECT_ANY_THROW(on([](Connection& c) { replaceFriends(c, {friendRow("x", {}), friendRow("x", {})}); }));
  EXPECT_EQ(on([](Connection& c) { return friendCount(c); }), 4) << "a failed replace keeps the rows";

  // Only the key and the avatar hash are set; an upsert must not take the unset username for a
  // null.
  FriendsCompanion avatar;
  avatar.userId = QString("c");
  avatar.avatarHash = std::optional<QString>("h");
  on([=](Connection& c) {
    upsertFriend(c, avatar);
    deleteFriend(c, "z");
  });
  const auto c = on([](Connection& c) { return friendById(c, "c"); });
  EXPECT_EQ(c->username, QString("bob")) << "absent columns keep their value";
  EXPECT_EQ(c->avatarHash, QString("h"));
  EXPECT_EQ(on([](Connection& c) { return friendById(c, "z"); }), std::nullopt);
}

TEST_F(QueryTest, RequestsKeepTheirFirstTimeAndCountIncoming) {
  std::vector<int> counts;
  auto handle = watchIncomingRequestCount(db(), [&](const int& n) { counts.push_back(n); });
  ASSERT_TRUE(waitUntil([&] { return counts.size() == 1; }));
  EXPECT_EQ(counts[0], 0);

  on([](Connection& c) {
    upsertFriendRequest(
        c, FriendRequestsCompanion::insert("in1", "in", {}, {}, QDateTime::fromMSecsSinceEpoch(5'000'123)));
    upsertFriendRequest(c, FriendRequestsCompanion::insert("out1", "out"));
  });
  // Waits for the value, not for a number of emissions; out1 is outgoing and must not count.
  ASSERT_TRUE(waitUntil([&] { return counts.back() == 1; }));
  on([](Connection& c) { upsertFriendRequest(c, FriendRequestsCompanion::insert("in1", "in", QString("name"))); });
  const auto kept = *on([](Connection& c) { return friendRequestById(c, "in1"); });
  // 5,000,123 ms is cut to 5,000,000, and the second upsert, which gives no time, changes the name
  // but not that.
  EXPECT_EQ(kept.createdAt.toMSecsSinceEpoch(), 5'000'000) << "whole seconds, the first time kept";
  EXPECT_EQ(kept.username, QString("name"));
  const auto fresh = *on([](Connection& c) { return friendRequestById(c, "out1"); });
  EXPECT_EQ(fresh.createdAt.time().msec(), 0);
  EXPECT_NEAR(fresh.createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch(), 5);

  std::vector<QStringList> lists;
  auto requests = watchFriendRequests(db(), [&](const std::vector<FriendRequest>& rows) {
    QStringList ids;
    for (const auto& r : rows) ids << r.userId;
    lists.push_back(ids);
  });
  ASSERT_TRUE(waitUntil([&] { return lists.size() == 1; }));
  EXPECT_EQ(lists[0], (QStringList{"out1", "in1"})) << "newest first";
  on([](Connection& c) { replaceFriendRequests(c, {}); });
  ASSERT_TRUE(waitUntil([&] { return lists.size() == 2 && counts.back() == 0; }));
  EXPECT_TRUE(lists[1].isEmpty());
}

TEST_F(QueryTest, BlockListReplaceLeavesProtectedIdsAlone) {
  on([](Connection& c) {
    upsertBlockedUser(c, blocked("keep-stored", 1000, "stored"));
    upsertBlockedUser(c, blocked("drop", 2000));
    upsertBlockedUser(c, blocked("update", 3000, "old"));
  });
  // The last argument lists ids the replace must not touch in either direction: keep-stored keeps
  // its local row although the new list has it, and unblocked-locally is not brought back. Of the
  // rest, drop goes, update is overwritten and added comes in.
  on([](Connection& c) {
    replaceBlockedUsers(c,
                        {blocked("update", 3500, "new"), blocked("keep-stored", 9000, "from service"),
                         blocked("unblocked-locally", 4000), blocked("added", 5000)},
                        {"keep-stored", "unblocked-locally"});
  });
  const auto rows = on([](Connection& c) { return listBlockedUsers(c); });
  QStringList ids;
  for (const auto& r : rows) ids << r.userId;
  EXPECT_EQ(ids, (QStringList{"added", "update", "keep-stored"}));
  EXPECT_EQ(rows[1], blocked("update", 3500, "new"));
  EXPECT_EQ(rows[2], blocked("keep-stored", 1000, "stored"));
  EXPECT_EQ(rows[2].blockedAt.timeSpec(), Qt::UTC);
  EXPECT_TRUE(on([](Connection& c) { return isUserBlocked(c, "added"); }));
  EXPECT_FALSE(on([](Connection& c) { return isUserBlocked(c, "never"); }));

  // With nothing protected, an empty list clears the table.
  on([](Connection& c) { replaceBlockedUsers(c, {}, {}); });
  EXPECT_TRUE(on([](Connection& c) { return listBlockedUsers(c); }).empty());
}
