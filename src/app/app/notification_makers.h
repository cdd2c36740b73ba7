#pragma once
// The makers of the notifications room's registrations: the router of what is on screen, the
// window raiser, the channel lookup, the message notifier and the channel listener, the call
// doorbell, the friend notifier and the missed-call notice, the handler of activations, the
// notification session and the clearing of shown toasts, all over the process's one desktop
// notification service (the D-Bus service, its ids and pictures kept in "notifications" of the
// storage root); the pick-up box with its location and collector; the native call bridge; the
// browser notices' switch. Desktop notifiers where the app draws its own, do-nothing ones elsewhere.
//
// Main thread; a maker's error passes to the lookup that caused it.

#include <functional>
#include <memory>

#include "app/registrations.h"
#include "core/base/clock.h"
#include "core/lifecycle/qt_window_manager.h"
#include "core/session/session_services.h"
#include "features/home/incoming_call_observer.h"
#include "features/notifications/notification_handler.h"

namespace ravok::app {

class CallStateHolder;

// `window` answers the main window once it exists.
void addNotificationMakers(Makers& m, Clock& clock, std::function<lifecycle::QtWindowManager*()> window);

// The process's notification service, through the handler that holds it.
notifications::DesktopNotifications& appDesktopNotifications(ServiceRegistry& r);

// The session's notification step: the notification service's, and at sign-out the replies held
// for the account go too.
class DesktopNotificationStep final : public session::NotificationSession {
 public:
  DesktopNotificationStep(session::NotificationSession& inner, std::function<void()> signedOut)
      : inner_(inner), signedOut_(std::move(signedOut)) {}
  QCoro::Task<void> startSession() override { return inner_.startSession(); }
  QCoro::Task<void> stopSession() override { return inner_.stopSession(); }
  QCoro::Task<void> clearTokenForLogout(bool tellServer) override;
  QCoro::Task<void> openLaunchNotification() override { return inner_.openLaunchNotification(); }
  void forgetLaunchNotification() override { inner_.forgetLaunchNotification(); }

 private:
  session::NotificationSession& inner_;
  std::function<void()> signedOut_;
};

// The doorbell as a follower of the call holder's whole session.
std::shared_ptr<home::CallFollower> doorbellFollower(CallStateHolder& holder, ServiceRegistry& registry);

}  // namespace ravok::app
