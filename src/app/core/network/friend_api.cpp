/*
 * Covers friendships, pending requests and the block list over REST. Reads go through
 * replyObjectOrEmpty, so an empty reply is treated as an empty object rather than rejected.
 * Requests have no id of their own in these paths: the other user's id names them, whichever side
 * sent them. The calls that change an existing relation return nothing, so a caller that shows
 * these lists must update or reload them itself.
 */
#include "core/network/friend_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

FriendDto FriendDto::fromJson(const QJsonObject& o) {
  // Filled by position, so the order must match the struct's fields. Username, display name and
  // avatar share one type, and swapping two of them would still compile.
  return FriendDto{text(o, QStringLiteral("user_id")), optText(o, QStringLiteral("username")),
                   optText(o, QStringLiteral("display_name")), optText(o, QStringLiteral("avatar"))};
}

FriendRequestDto FriendRequestDto::fromJson(const QJsonObject& o) {
  return FriendRequestDto{text(o, QStringLiteral("user_id")), optText(o, QStringLiteral("username")),
                          optText(o, QStringLiteral("display_name")), optText(o, QStringLiteral("avatar")),
                          isoLenient(o, QStringLiteral("created_at"))};
}

BlockedUserDto BlockedUserDto::fromJson(const QJsonObject& o) {
  return BlockedUserDto{text(o, QStringLiteral("user_id")), optText(o, QStringLiteral("username")),
                        optText(o, QStringLiteral("display_name")), optText(o, QStringLiteral("avatar")),
                        isoLenient(o, QStringLiteral("blocked_at"))};
}

namespace {
QString requestPath(const QString& userId) { return QStringLiteral("/v1/friends/requests/") + seg(userId); }

// Shared by both ways of sending a request. An empty reply becomes an empty object, which has no
// "state", and so also reads as "pending".
QString stateOf(const ApiReply& reply) {
  return optText(replyObjectOrEmpty(reply), QStringLiteral("state")).value_or(QStringLiteral("pending"));
}
}  // namespace

QCoro::Task<QList<FriendDto>> FriendApi::listFriends() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/friends"));
  co_return listOf<FriendDto>(replyObjectOrEmpty(reply), QStringLiteral("friends"), &FriendDto::fromJson);
}

QCoro::Task<FriendRequestsDto> FriendApi::listRequests() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/friends/requests"));
  // Both directions come from this one reply, so the two lists belong to the same moment.
  const QJsonObject o = replyObjectOrEmpty(reply);
  FriendRequestsDto out;
  out.incoming = listOf<FriendRequestDto>(o, QStringLiteral("incoming"), &FriendRequestDto::fromJson);
  out.outgoing = listOf<FriendRequestDto>(o, QStringLiteral("outgoing"), &FriendRequestDto::fromJson);
  co_return out;
}

// Only the outer whitespace goes: " alice " is sent as "alice". The text is otherwise passed on as
// typed.
QCoro::Task<QString> FriendApi::sendRequest(QString username) {
  const QJsonObject payload{{QStringLiteral("username"), username.trimmed()}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/friends/requests"), payload);
  co_return stateOf(reply);
}

// The id travels in the body and is sent untouched, with neither trimming nor path escaping.
QCoro::Task<QString> FriendApi::sendRequestById(QString userId) {
  const QJsonObject payload{{QStringLiteral("user_id"), userId}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/friends/requests/by-id"), payload);
  co_return stateOf(reply);
}

QCoro::Task<void> FriendApi::accept(QString userId) {
  co_await api_.call("POST", requestPath(userId) + QStringLiteral("/accept"));
}

QCoro::Task<void> FriendApi::decline(QString userId) {
  co_await api_.call("POST", requestPath(userId) + QStringLiteral("/decline"));
}

// Removes the request itself, while accept and decline post an action beneath the same path.
QCoro::Task<void> FriendApi::cancel(QString userId) { co_await api_.call("DELETE", requestPath(userId)); }

QCoro::Task<void> FriendApi::unfriend(QString userId) {
  co_await api_.call("DELETE", QStringLiteral("/v1/friends/") + seg(userId));
}

QCoro::Task<QList<BlockedUserDto>> BlockApi::list() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/users/me/blocks"));
  co_return listOf<BlockedUserDto>(replyObjectOrEmpty(reply), QStringLiteral("blocks"), &BlockedUserDto::fromJson);
}

// The path alone names the user, so no body is sent; unblock deletes the same path.
QCoro::Task<void> BlockApi::block(QString userId) {
  co_await api_.call("PUT", QStringLiteral("/v1/users/me/blocks/") + seg(userId));
}

QCoro::Task<void> BlockApi::unblock(QString userId) {
  co_await api_.call("DELETE", QStringLiteral("/v1/users/me/blocks/") + seg(userId));
}

}  // namespace ravok::network
