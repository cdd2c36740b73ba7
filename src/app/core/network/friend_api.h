/*
 * Declares the records and the two clients for friends and blocked users. The clients hold no data
 * besides a reference to the shared API client, and hand back fresh records from each listing.
 * Sending a request returns its state as text, whereas later steps only complete.
 */
#pragma once
// Friends, friend requests, and the block list.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

struct FriendDto {
  QString userId;
  // Optional, so a display must be able to fall back from display name to username to the id.
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  static FriendDto fromJson(const QJsonObject& o);
};

struct FriendRequestDto {
  QString userId;  // the other user
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  std::optional<QDateTime> createdAt;
  static FriendRequestDto fromJson(const QJsonObject& o);
};

struct FriendRequestsDto {
  QList<FriendRequestDto> incoming;
  QList<FriendRequestDto> outgoing;
};

struct BlockedUserDto {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  std::optional<QDateTime> blockedAt;
  static BlockedUserDto fromJson(const QJsonObject& o);
};

class FriendApi {
 public:
  // Keeps a reference only: the client must outlive this object and its running tasks.
  explicit FriendApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<FriendDto>> listFriends();
  QCoro::Task<FriendRequestsDto> listRequests();
  // The request's state, "pending" when the reply names none.
  QCoro::Task<QString> sendRequest(QString username);
  // Returns the state under the same rule as sendRequest.
  QCoro::Task<QString> sendRequestById(QString userId);
  QCoro::Task<void> accept(QString userId);
  QCoro::Task<void> decline(QString userId);
  QCoro::Task<void> cancel(QString userId);
  QCoro::Task<void> unfriend(QString userId);

 private:
  ApiClient& api_;
};

class BlockApi {
 public:
  explicit BlockApi(ApiClient& api) : api_(api) {}

  QCoro::Task<QList<BlockedUserDto>> list();
  QCoro::Task<void> block(QString userId);
  QCoro::Task<void> unblock(QString userId);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
