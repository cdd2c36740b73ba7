#pragma once
// What the router makes of "device_changed" (a user's active devices now) and
// "friendship_changed" (the friendship's new state): envelope, local state, a pure decision and
// the effects the router applies.
//
// Pure functions; any thread. Readers throw ReplyFormatError for a field of the wrong JSON type.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravok::sync {

struct DeviceChangedEnvelope {
  QString userId;
  QList<qint64> activeDevices;
  std::optional<QString> messageId;
  static DeviceChangedEnvelope read(const QJsonObject& payload);
};
struct DeviceChangedLocalState {
  QString ownUserId;
  bool sharesAScope = false;
};
struct DeviceChangedEffects {
  QStringList dropDeviceCaches;
  std::optional<QString> acknowledge;
  bool isNoop() const { return dropDeviceCaches.isEmpty() && !acknowledge; }
  bool operator==(const DeviceChangedEffects&) const = default;
};
DeviceChangedEffects handleDeviceChanged(const DeviceChangedEnvelope& envelope, const DeviceChangedLocalState& local);

enum class FriendshipState { pendingIncoming, pendingOutgoing, accepted, none };
enum class FriendRequestDirection { incoming, outgoing };

struct FriendshipChangedEnvelope {
  QString userId;
  FriendshipState state = FriendshipState::none;
  std::optional<QString> username, displayName, avatar;
  // None for an empty user id or a state outside the four wire words.
  static std::optional<FriendshipChangedEnvelope> read(const QJsonObject& payload);
};
struct FriendshipChangedLocalState {
  bool isFriend = false;
  std::optional<QString> friendUsername, friendAvatar;
  std::optional<FriendRequestDirection> requestDirection;
  std::optional<QString> requestUsername, requestAvatar;
};
struct FriendRowWrite {
  QString userId;
  std::optional<QString> username, avatar;
  bool operator==(const FriendRowWrite&) const = default;
};
struct FriendRequestRowWrite {
  QString userId;
  FriendRequestDirection direction = FriendRequestDirection::incoming;
  std::optional<QString> username, avatar;
  bool operator==(const FriendRequestRowWrite&) const = default;
};
struct FriendshipChangedEffects {
  std::optional<FriendRowWrite> friendRow;
  std::optional<QString> deleteFriend;
  std::optional<FriendRequestRowWrite> requestRow;
  std::optional<QString> deleteRequest;
  bool unchanged = false;
  bool operator==(const FriendshipChangedEffects&) const = default;
};
FriendshipChangedEffects handleFriendshipChanged(const FriendshipChangedEnvelope& envelope,
                                                 const FriendshipChangedLocalState& local);

// "in", "out"; none for any other stored word.
std::optional<FriendRequestDirection> friendRequestDirectionOf(const QString& stored);
QString storedDirection(FriendRequestDirection direction);

}  // namespace ravok::sync
