/*
 * Turns two kinds of people events into effects for the caller to apply. For each kind a read()
 * builds the envelope from JSON, and a handle function compares it with the local state passed in
 * and returns what to write, delete, drop or acknowledge. The handle functions touch no storage
 * themselves, so the same envelope and state give the same effects. The last two functions map a
 * request's direction to its stored word and back.
 */
#include "core/sync/people_events.h"

#include <QJsonArray>

#include "core/base/json_read.h"

namespace ravok::sync {

// A missing user id becomes an empty one and does not fail. The device list may be absent or null,
// which leaves it empty, but a list with a non-number in it fails the whole envelope.
DeviceChangedEnvelope DeviceChangedEnvelope::read(const QJsonObject& payload) {
  DeviceChangedEnvelope e;
  e.userId = json::optText(payload, QStringLiteral("user_id")).value_or(QString());
  const QJsonValue active = payload.value(QLatin1String("active_devices"));
  if (!active.isUndefined() && !active.isNull()) {
    if (!active.isArray()) throw ReplyFormatError(QStringLiteral("active_devices: not a list"));
    for (const QJsonValue& d : active.toArray()) {
      if (!d.isDouble()) throw ReplyFormatError(QStringLiteral("active_devices: not a number"));
      e.activeDevices << json::toInteger(d);
    }
  }
  e.messageId = json::optText(payload, QStringLiteral("message_id"));
  // An empty id is treated as none, so handleDeviceChanged doesn't ask for an acknowledgement of
  // nothing.
  if (e.messageId && e.messageId->isEmpty()) e.messageId.reset();
  return e;
}

// The acknowledgement doesn't depend on whether the event matters here. With own user "a", an
// event "m1" about "b" and no shared scope, no cache is dropped but "m1" is still acknowledged, so
// isNoop() is false.
DeviceChangedEffects handleDeviceChanged(const DeviceChangedEnvelope& e, const DeviceChangedLocalState& local) {
  DeviceChangedEffects out;
  out.acknowledge = e.messageId;
  if (e.userId == local.ownUserId || local.sharesAScope) out.dropDeviceCaches = {e.userId};
  return out;
}

// The optional texts are read before the checks for none, so a field of the wrong type fails even
// when the state word is unknown. The user id is trimmed, which makes one of blanks only count as
// empty; the state word must match exactly.
std::optional<FriendshipChangedEnvelope> FriendshipChangedEnvelope::read(const QJsonObject& payload) {
  FriendshipChangedEnvelope e;
  e.userId = json::optText(payload, QStringLiteral("user_id")).value_or(QString()).trimmed();
  const QString state = json::optText(payload, QStringLiteral("state")).value_or(QString());
  e.username = json::optText(payload, QStringLiteral("username"));
  e.displayName = json::optText(payload, QStringLiteral("display_name"));
  e.avatar = json::optText(payload, QStringLiteral("avatar"));
  if (e.userId.isEmpty()) return std::nullopt;
  if (state == QLatin1String("pending_incoming")) {
    e.state = FriendshipState::pendingIncoming;
  } else if (state == QLatin1String("pending_outgoing")) {
    e.state = FriendshipState::pendingOutgoing;
  } else if (state == QLatin1String("accepted")) {
    e.state = FriendshipState::accepted;
  } else if (state == QLatin1String("none")) {
    e.state = FriendshipState::none;
  } else {
    return std::nullopt;
  }
  return e;
}

namespace {

// Shared by both pending states. The direction is compared as well as the names: a stored incoming
// request that meets "pending_outgoing" is a change and is written again with the new direction.
// With no stored request the direction is empty and equals neither value.
FriendshipChangedEffects pending(const FriendshipChangedEnvelope& e, const FriendshipChangedLocalState& local,
                                 FriendRequestDirection direction) {
  FriendshipChangedEffects out;
  out.unchanged = !local.isFriend && local.requestDirection == direction && local.requestUsername == e.username &&
                  local.requestAvatar == e.avatar;
  if (out.unchanged) return out;
  out.requestRow = FriendRequestRowWrite{e.userId, direction, e.username, e.avatar};
  // The friend row goes as the request row comes, so a user is not held as both. The accepted case
  // does the same the other way round.
  out.deleteFriend = e.userId;
  return out;
}

}  // namespace

FriendshipChangedEffects handleFriendshipChanged(const FriendshipChangedEnvelope& e,
                                                 const FriendshipChangedLocalState& local) {
  FriendshipChangedEffects out;
  switch (e.state) {
    case FriendshipState::pendingIncoming:
      return pending(e, local, FriendRequestDirection::incoming);
    case FriendshipState::pendingOutgoing:
      return pending(e, local, FriendRequestDirection::outgoing);
    case FriendshipState::accepted:
      // A leftover request counts as a change even if the friend row matches, since otherwise it
      // would never be deleted here.
      out.unchanged = local.isFriend && !local.requestDirection && local.friendUsername == e.username &&
                      local.friendAvatar == e.avatar;
      if (out.unchanged) return out;
      out.friendRow = FriendRowWrite{e.userId, e.username, e.avatar};
      out.deleteRequest = e.userId;
      return out;
    case FriendshipState::none:
      // Both deletes are asked for as soon as either row exists; only with neither is there
      // nothing to do.
      out.unchanged = !local.isFriend && !local.requestDirection;
      if (out.unchanged) return out;
      out.deleteFriend = e.userId;
      out.deleteRequest = e.userId;
      return out;
  }
  // Reached only by a value outside the four enumerators; the effects are then empty, with
  // unchanged still false.
  return out;
}

std::optional<FriendRequestDirection> friendRequestDirectionOf(const QString& stored) {
  if (stored == QLatin1String("in")) return FriendRequestDirection::incoming;
  if (stored == QLatin1String("out")) return FriendRequestDirection::outgoing;
  return std::nullopt;
}

// Must write the very words friendRequestDirectionOf reads, or a stored request would come back
// without a direction.
QString storedDirection(FriendRequestDirection direction) {
  return direction == FriendRequestDirection::incoming ? QStringLiteral("in") : QStringLiteral("out");
}

}  // namespace ravok::sync
