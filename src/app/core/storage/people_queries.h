#pragma once
// Friends, friend requests and blocked users as the device last saw them.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

struct BlockedUserRow {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  QDateTime blockedAt;  // UTC when read back
  bool operator==(const BlockedUserRow&) const = default;
};

// Delete all rows, then plain inserts, in one transaction: a duplicate id fails the whole replace.
void replaceFriends(Connection& db, const std::vector<FriendsCompanion>& friends);
void replaceFriendRequests(Connection& db, const std::vector<FriendRequestsCompanion>& requests);
// Insert, or update the present columns of the stored row.
void upsertFriend(Connection& db, const FriendsCompanion& row);
// A request without a time gets now when new and keeps its stored time when it exists.
void upsertFriendRequest(Connection& db, const FriendRequestsCompanion& row);
void deleteFriend(Connection& db, const QString& userId);
void deleteFriendRequest(Connection& db, const QString& userId);
std::optional<Friend> friendById(Connection& db, const QString& userId);
std::optional<FriendRequest> friendRequestById(Connection& db, const QString& userId);
// By username, then user id.
std::vector<Friend> getFriends(Connection& db);
// Newest first.
std::vector<FriendRequest> getFriendRequests(Connection& db);
int incomingRequestCount(Connection& db);
int friendCount(Connection& db);
WatchHandle watchFriends(AppDatabase& database, std::function<void(const std::vector<Friend>&)> onResult,
                         std::function<void(std::exception_ptr)> onError = {});
WatchHandle watchFriendRequests(AppDatabase& database, std::function<void(const std::vector<FriendRequest>&)> onResult,
                                std::function<void(std::exception_ptr)> onError = {});
WatchHandle watchIncomingRequestCount(AppDatabase& database, std::function<void(const int&)> onResult,
                                      std::function<void(std::exception_ptr)> onError = {});

// Replaces the block list except the rows of `protectedIds`, which keep what is stored (local
// changes made while the fetch was under way).
void replaceBlockedUsers(Connection& db, const std::vector<BlockedUserRow>& rows, const QSet<QString>& protectedIds);
void upsertBlockedUser(Connection& db, const BlockedUserRow& row);
void deleteBlockedUser(Connection& db, const QString& userId);
// Newest block first.
std::vector<BlockedUserRow> listBlockedUsers(Connection& db);
bool isUserBlocked(Connection& db, const QString& userId);

}  // namespace ravok::storage
