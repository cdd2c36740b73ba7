#pragma once
// The signed-in services as the session owner starts and stops them, one small port each, so the
// composition wires whatever provides them (the socket, the message-sync services, the lifecycle
// service, the notification side, the prekey top-up) and tests pass fakes.
//
// Main thread only. Every start and stop may fail; the session owner decides what a failure means.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/lifecycle/app_lifecycle_service.h"

namespace ravok::session {

// A service the session waits for when it starts and stops it (the socket, the message router,
// the channel notification listener).
class AwaitedService {
 public:
  virtual ~AwaitedService() = default;
  virtual QCoro::Task<void> start() = 0;
  virtual QCoro::Task<void> stop() = 0;
};

// A sync service started without waiting and disposed in order (the outbox, friends sync, friend
// presence, community unread, own presence reporting, the upload resumer).
class BackgroundService {
 public:
  virtual ~BackgroundService() = default;
  virtual void start() = 0;
  virtual QCoro::Task<void> dispose() = 0;
};

// The window lifecycle service, which follows the app while a session runs.
class LifecycleFollower {
 public:
  virtual ~LifecycleFollower() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// The notification session of the notifications room.
class NotificationSession {
 public:
  virtual ~NotificationSession() = default;
  virtual QCoro::Task<void> startSession() = 0;
  virtual QCoro::Task<void> stopSession() = 0;
  // Drops the push token (with `tellServer`, also the service's copy).
  virtual QCoro::Task<void> clearTokenForLogout(bool tellServer) = 0;
  // Opens the notification that launched the app, or forgets it.
  virtual QCoro::Task<void> openLaunchNotification() = 0;
  virtual void forgetLaunchNotification() = 0;
};

// The native call bridge and its call-push token.
class CallPushBridge {
 public:
  virtual ~CallPushBridge() = default;
  virtual QCoro::Task<void> registerSession() = 0;
  virtual QCoro::Task<void> endSession() = 0;
  // Deletes the stored call-push token (with `tellServer`, also the service's copy).
  virtual QCoro::Task<void> clearForLogout(bool tellServer) = 0;
};

// Keeps the service's stock of one-time prekeys filled.
class PrekeyRefill {
 public:
  virtual ~PrekeyRefill() = default;
  virtual QCoro::Task<void> topUpIfNeeded() = 0;
};

// The service's answers the session owner asks for.
class SessionAccountApi {
 public:
  virtual ~SessionAccountApi() = default;
  // Refreshes the stored session's tokens; false when the service would not (a refusal also
  // reaches SessionSignals).
  virtual QCoro::Task<bool> refreshSession() = 0;
  // The own profile's username (GET "/v1/users/me").
  virtual QCoro::Task<std::optional<QString>> ownUsername() = 0;
  // Revokes a device of the own account, giving up after `within` (the service may still act).
  virtual QCoro::Task<void> revokeDevice(qint64 deviceId, Millis within) = 0;
  // Joins a conversation by its invite token.
  virtual QCoro::Task<void> acceptInvite(QString token) = 0;
};

// The session's voice room, left before anything else stops: a signed-out account's microphone
// must not stay in its room (the room would notice the stopped socket only 30 s later), and the
// holder forgets whose session it was.
class VoiceRoomExit {
 public:
  virtual ~VoiceRoomExit() = default;
  virtual QCoro::Task<void> leaveForSessionEnd() = 0;
};

// Everything the session owner starts, in the order it starts them. None may be null but the
// voice room (none: no voice room to leave).
struct RealtimeServices {
  LifecycleFollower* lifecycle = nullptr;
  lifecycle::PickupBoxCollector* pickupBox = nullptr;
  AwaitedService* socket = nullptr;
  AwaitedService* messageRouter = nullptr;
  AwaitedService* channelNotifications = nullptr;
  BackgroundService* outbox = nullptr;
  BackgroundService* friendsSync = nullptr;
  BackgroundService* friendPresence = nullptr;
  BackgroundService* communityUnread = nullptr;
  BackgroundService* presenceReporter = nullptr;
  BackgroundService* uploadResumer = nullptr;
  NotificationSession* notifications = nullptr;
  CallPushBridge* callPush = nullptr;
  PrekeyRefill* prekeys = nullptr;
  VoiceRoomExit* voiceRoom = nullptr;
};

}  // namespace ravok::session
