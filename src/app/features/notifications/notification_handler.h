#pragma once
// What an activated toast does: a click raises the window and opens the conversation, channel or
// friends page it names; a typed reply or a retry goes to the notifier that drew the toast.
// ShownNotifications takes every toast down when the session ends.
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

namespace ravok::notifications {

class NotificationHandler {
 public:
  struct Parts {
    NotificationRouter* router = nullptr;
    WindowRaiser* raiser = nullptr;
    WsMessageNotifier* messages = nullptr;
    ChannelNotificationListener* channels = nullptr;
    ChannelTargets* targets = nullptr;
    NotificationService* service = nullptr;
    NotificationGateway::Texts texts;
  };

  explicit NotificationHandler(Parts parts);

  // Takes the activations of every toast this process draws.
  void initialize();
  std::optional<ToastActivation> launchResponse();
  const Parts& parts() const { return parts_; }
  QCoro::Task<void> handleNotificationResponse(ToastActivation activation);

 private:
  NotificationGateway& gateway();

  Parts parts_;
  std::unique_ptr<NotificationGateway> gateway_;
};

class DesktopShownNotifications final : public session::ShownNotifications {
 public:
  // `setUp` runs first, so the service is reached even when nothing was shown in this run.
  DesktopShownNotifications(NotificationService& service, std::function<QCoro::Task<void>()> setUp)
      : service_(&service), setUp_(std::move(setUp)) {}
  QCoro::Task<void> clearAll() override;

 private:
  NotificationService* service_;
  std::function<QCoro::Task<void>()> setUp_;
};

}  // namespace ravok::notifications
