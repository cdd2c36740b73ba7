#pragma once
// The makers of the notifications room's registrations: the router of what is on screen, the
// window raiser, the channel lookup, the message notifier and the channel listener, the handler of
// activations and the clearing of shown toasts, all over the process's one notification service
// (the desktop's D-Bus service, its ids and pictures kept in "notifications" of the storage root).
//
// Main thread; a maker's error passes to the lookup that caused it.

#include <functional>

#include "app/registrations.h"
#include "core/base/clock.h"
#include "core/lifecycle/qt_window_manager.h"
#include "core/session/session_services.h"
#include "features/notifications/notification_handler.h"

namespace ravok::app {

// `window` answers the main window once it exists.
void addNotificationMakers(Makers& m, Clock& clock, std::function<lifecycle::QtWindowManager*()> window);

// The process's notification service, through the handler that holds it.
notifications::NotificationService& appNotificationService(ServiceRegistry& r);

// The session's notification step until push lands: the handler takes the toasts' activations at
// sign-in, and the replies held for the account go at sign-out.
class DesktopNotificationStep final : public session::NotificationSession {
 public:
  DesktopNotificationStep(session::NotificationSession& inner, std::function<void()> initialize,
                          std::function<void()> signedOut)
      : inner_(inner), initialize_(std::move(initialize)), signedOut_(std::move(signedOut)) {}
  QCoro::Task<void> startSession() override;
  QCoro::Task<void> stopSession() override { return inner_.stopSession(); }
  QCoro::Task<void> clearTokenForLogout(bool tellServer) override;
  QCoro::Task<void> openLaunchNotification() override { return inner_.openLaunchNotification(); }
  void forgetLaunchNotification() override { inner_.forgetLaunchNotification(); }

 private:
  session::NotificationSession& inner_;
  std::function<void()> initialize_;
  std::function<void()> signedOut_;
};

}  // namespace ravok::app
