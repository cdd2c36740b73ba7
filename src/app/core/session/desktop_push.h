#pragma once
// The notification side of the session as the desktop has it until the notifications room serves
// it: no push service (the push token has nothing to drop), no launch notification and no native
// call bridge, but the stored call-push token is still deleted at sign-out and, when the service
// must be told, its copy too (DELETE "/v1/devices/voip-push-token", 5 seconds at most).
//
// Main thread only. Failures of the service request are logged and swallowed.

#include <functional>

#include "core/session/session_services.h"
#include "core/storage/token_storage.h"

namespace ravok::session {

class DesktopNotificationSession final : public NotificationSession {
 public:
  QCoro::Task<void> startSession() override { co_return; }
  QCoro::Task<void> stopSession() override { co_return; }
  QCoro::Task<void> clearTokenForLogout(bool) override { co_return; }
  QCoro::Task<void> openLaunchNotification() override { co_return; }
  void forgetLaunchNotification() override {}
};

class DesktopCallPushBridge final : public CallPushBridge {
 public:
  // Asks the service to drop its copy of the call-push token (bounded by the caller's client).
  using DropServiceToken = std::function<QCoro::Task<void>()>;

  DesktopCallPushBridge(storage::TokenStorage& tokens, DropServiceToken dropServiceToken)
      : tokens_(tokens), dropServiceToken_(std::move(dropServiceToken)) {}

  QCoro::Task<void> registerSession() override { co_return; }
  QCoro::Task<void> endSession() override { co_return; }
  QCoro::Task<void> clearForLogout(bool tellServer) override;

 private:
  storage::TokenStorage& tokens_;
  DropServiceToken dropServiceToken_;
};

}  // namespace ravok::session
