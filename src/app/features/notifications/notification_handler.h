#pragma once
// What an activated toast does: a click raises the window and opens the conversation, channel or
// friends page it names; a typed reply or a retry goes to the notifier that drew the toast.
// ShownNotifications takes every toast down when the session ends. The push entry points of phone
// builds (an opened push, one that arrives in front) are here too; nothing calls them on this desktop.
//
// Main thread. Unknown or malformed payloads are ignored; nothing reaches the caller.

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/session/local_data_eraser.h"
#include "features/notifications/channel_listener.h"
#include "features/notifications/message_notifier.h"
#include "features/notifications/notification_gateway.h"
#include "features/notifications/notification_router.h"
#include "features/notifications/notification_service.h"
#include "features/notifications/push_intake.h"

namespace ravok::notifications {

class NotificationHandler final : public NotificationResponses {
 public:
  struct Parts {
    NotificationRouter* router = nullptr;
    WindowRaiser* raiser = nullptr;
    WsMessageNotifier* messages = nullptr;
    ChannelNotificationListener* channels = nullptr;
    ChannelTargets* targets = nullptr;
    DesktopNotifications* service = nullptr;
    NotificationGateway::Texts texts;
    storage::SignedInDevice* session = nullptr;
    // The app is in front and running (the lifecycle's resumed state).
    std::function<bool()> resumed;
  };

  explicit NotificationHandler(Parts parts);

  // Takes the activations of every toast this process draws.
  void initialize() override;
  std::optional<ToastActivation> launchResponse() override;
  const Parts& parts() const { return parts_; }
  QCoro::Task<void> handleNotificationResponse(ToastActivation activation) override;

  // A push the user opened: the friends page, its channel, or its conversation.
  QCoro::Task<void> handleMessageOpen(PushData push) override;
  // A chat push for this install while the app is in front: the placeholder, unless suppressed.
  QCoro::Task<void> handleForeground(PushData push) override;
  // The own user's push, or one for the conversation on screen while the app is resumed.
  bool shouldSuppress(const PushData& push, const QString& ownUserId) const;

 private:
  NotificationGateway& gateway();

  Parts parts_;
  std::unique_ptr<NotificationGateway> gateway_;
};

class DesktopShownNotifications final : public session::ShownNotifications {
 public:
  // `setUp` runs first, so the service is reached even when nothing was shown in this run.
  DesktopShownNotifications(DesktopNotifications& service, std::function<QCoro::Task<void>()> setUp)
      : service_(&service), setUp_(std::move(setUp)) {}
  QCoro::Task<void> clearAll() override;

 private:
  DesktopNotifications* service_;
  std::function<QCoro::Task<void>()> setUp_;
};

}  // namespace ravok::notifications
