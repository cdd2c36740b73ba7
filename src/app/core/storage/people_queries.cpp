/*
 * Reads and writes the friend, friend request and blocked user tables through a Connection passed
 * in by the caller. Friends and requests go through the generated record and companion types,
 * while blocked users are handled with hand-written SQL and a row struct of their own. Whole-list
 * replacements run in one transaction. The watch functions wrap the plain getters, so a watcher
 * receives the same rows in the same order as a direct call.
 */
#include "core/storage/people_queries.h"

namespace ravok::storage {
namespace {

template <typename Record, typename Companion>
void replaceAll(Connection& db, const std::vector<Companion>& rows) {
  // The delete and the inserts share one transaction, so a failing insert brings the old rows back
  // instead of leaving a half-filled table. The condition "1" holds for each row, and an empty
  // `rows` therefore just empties the table.
  db.transaction([&](Connection& c) {
    c.deleteWhere<Record>("1");
    for (const auto& row : rows) c.insert(row);
  });
}

}  // namespace

void replaceFriends(Connection& db, const std::vector<FriendsCompanion>& friends) { replaceAll<Friend>(db, friends); }

void replaceFriendRequests(Connection& db, const std::vector<FriendRequestsCompanion>& requests) {
  replaceAll<FriendRequest>(db, requests);
}

void upsertFriend(Connection& db, const FriendsCompanion& row) { db.insert(row, InsertMode::Upsert); }

void upsertFriendRequest(Connection& db, const FriendRequestsCompanion& row) { db.insert(row, InsertMode::Upsert); }

void deleteFriend(Connection& db, const QString& userId) { db.deleteWhere<Friend>("user_id = ?", userId); }

void deleteFriendRequest(Connection& db, const QString& userId) {
  db.deleteWhere<FriendRequest>("user_id = ?", userId);
}

std::optional<Friend> friendById(Connection& db, const QString& userId) {
  auto rows = db.selectRows<Friend>("WHERE user_id = ?", userId);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::optional<FriendRequest> friendRequestById(Connection& db, const QString& userId) {
  auto rows = db.selectRows<FriendRequest>("WHERE user_id = ?", userId);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// The user id breaks ties between equal usernames, which keeps the order the same from one query
// to the next.
std::vector<Friend> getFriends(Connection& db) { return db.selectRows<Friend>("ORDER BY username ASC, user_id ASC"); }

std::vector<FriendRequest> getFriendRequests(Connection& db) {
  return db.selectRows<FriendRequest>("ORDER BY created_at DESC");
}

int incomingRequestCount(Connection& db) {
  // COUNT yields one row even for an empty table, so the fallback 0 is not how an empty table is
  // reported.
  return db
      .selectFirst("SELECT COUNT(user_id) FROM friend_requests WHERE direction = 'in'",
                   [](const Row& r) { return r.value<int>(0); })
      .value_or(0);
}

int friendCount(Connection& db) {
  return db.selectFirst("SELECT COUNT(user_id) FROM friends", [](const Row& r) { return r.value<int>(0); }).value_or(0);
}

WatchHandle watchFriends(AppDatabase& database, std::function<void(const std::vector<Friend>&)> onResult,
                         std::function<void(std::exception_ptr)> onError) {
  auto query = [](Connection& c) { return getFriends(c); };
  // The table named here is what triggers a new run, so it has to match the one getFriends reads.
  return database.watch({QStringLiteral("friends")}, std::move(query), std::move(onResult), std::move(onError));
}

WatchHandle watchFriendRequests(AppDatabase& database, std::function<void(const std::vector<FriendRequest>&)> onResult,
                                std::function<void(std::exception_ptr)> onError) {
  auto query = [](Connection& c) { return getFriendRequests(c); };
  return database.watch({QStringLiteral("friend_requests")}, std::move(query), std::move(onResult), std::move(onError));
}

WatchHandle watchIncomingRequestCount(AppDatabase& database, std::function<void(const int&)> onResult,
                                      std::function<void(std::exception_ptr)> onError) {
  auto query = [](Connection& c) { return incomingRequestCount(c); };
  return database.watch({QStringLiteral("friend_requests")}, std::move(query), std::move(onResult), std::move(onError));
}

void replaceBlockedUsers(Connection& db, const std::vector<BlockedUserRow>& rows, const QSet<QString>& protectedIds) {
  db.transaction([&](Connection& c) {
    // The stored list is read in full before the first delete. With A and B stored, B and C
    // fetched and A protected, A stays, B is deleted and written again, and C is added.
    for (const auto& stored : listBlockedUsers(c)) {
      if (!protectedIds.contains(stored.userId)) deleteBlockedUser(c, stored.userId);
    }
    for (const auto& row : rows) {
      // The same check is needed here: an id unblocked locally during the fetch has no stored row,
      // and without the check the older fetched list would bring it back.
      if (!protectedIds.contains(row.userId)) upsertBlockedUser(c, row);
    }
  });
}

void upsertBlockedUser(Connection& db, const BlockedUserRow& row) {
  // The update overwrites all four other columns, so an empty optional clears a stored name or
  // avatar. The time is stored as milliseconds since the epoch.
  db.execute(
      "INSERT INTO blocked_users (user_id, username, display_name, avatar, blocked_at) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT(user_id) DO UPDATE SET username = excluded.username, display_name = excluded.display_name, "
      "avatar = excluded.avatar, blocked_at = excluded.blocked_at",
      row.userId, row.username, row.displayName, row.avatar, row.blockedAt.toMSecsSinceEpoch());
}

void deleteBlockedUser(Connection& db, const QString& userId) {
  db.execute("DELETE FROM blocked_users WHERE user_id = ?", userId);
}

std::vector<BlockedUserRow> listBlockedUsers(Connection& db) {
  return db.select(
      "SELECT user_id, username, display_name, avatar, blocked_at FROM blocked_users ORDER BY blocked_at DESC",
      [](const Row& r) {
        // Columns are read by position, so the indexes 0 to 4 must follow the order of the SELECT
        // list.
        return BlockedUserRow{r.value<QString>(0), r.value<std::optional<QString>>(1),
                              r.value<std::optional<QString>>(2), r.value<std::optional<QString>>(3),
                              QDateTime::fromMSecsSinceEpoch(r.value<qint64>(4), Qt::UTC)};
      });
}

bool isUserBlocked(Connection& db, const QString& userId) {
  return db
      .selectFirst(
          "SELECT 1 FROM blocked_users WHERE user_id = ?", [](const Row&) { return true; }, userId)
      .has_value();
}

}  // namespace ravok::storage
