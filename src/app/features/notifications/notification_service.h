#pragma once
// Sets the notification machinery up once per process and keeps this device's push token
// registered at the service. Two layers: the local one (every build, this desktop included) sets
// the notification handler up and remembers an activation that launched the app, for the session
// owner to open once the signed-in services run; the push layer (phone builds only: a push
// provider's client, never resolved here) fetches, registers, refreshes and deletes the token.
//
// Sessions run from startSession to stopSession; each stop raises a generation, so a token sync in
// flight registers nothing for a session that has gone. A deletion of the provider's token at
// sign-out goes on in the background; the sign-out waits for it 5 s at most, and the next sync
// waits for it whole, so it never fetches the token being deleted.
//
// Main thread. Nothing here fails to its caller but the provider's permission request: token
// syncs and refreshes that fail are one log line each, and no token or key reaches a log line.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/base/completer.h"
#include "core/base/shared_flight.h"
#include "core/session/session_services.h"
#include "core/session/step_clock.h"
#include "features/notifications/desktop_notifications.h"
#include "features/notifications/push_intake.h"

namespace ravok::notifications {

// A push provider's client (phone builds).
class PushProvider {
 public:
  virtual ~PushProvider() = default;
  virtual QCoro::Task<std::optional<QString>> token() = 0;
  virtual QCoro::Task<void> deleteToken() = 0;
  // With the provider's default options.
  virtual QCoro::Task<void> requestPermission() = 0;
  // The push whose notification launched the app.
  virtual QCoro::Task<std::optional<PushData>> initialMessage() = 0;
  [[nodiscard]] virtual Subscription onTokenRefresh(std::function<void(const QString&)> listener) = 0;
  [[nodiscard]] virtual Subscription onForegroundMessage(std::function<void(const PushData&)> listener) = 0;
  [[nodiscard]] virtual Subscription onMessageOpened(std::function<void(const PushData&)> listener) = 0;
};

// What the service asks of the notification handler.
class NotificationResponses {
 public:
  virtual ~NotificationResponses() = default;
  virtual void initialize() = 0;
  virtual std::optional<ToastActivation> launchResponse() = 0;
  virtual QCoro::Task<void> handleNotificationResponse(ToastActivation activation) = 0;
  virtual QCoro::Task<void> handleForeground(PushData push) = 0;
  virtual QCoro::Task<void> handleMessageOpen(PushData push) = 0;
};

class NotificationService final : public session::NotificationSession {
 public:
  static constexpr Millis kDeletionWait{5000};

  struct Parts {
    NotificationResponses* handler = nullptr;
    // PUT "/v1/devices/push-token" {"token", "push_key" when given}.
    std::function<QCoro::Task<void>(QString token, std::optional<QString> pushKey)> registerToken;
    // DELETE "/v1/devices/push-token".
    std::function<QCoro::Task<void>()> clearToken;
    // The push key's public half, made on first use; throws when it cannot be.
    std::function<QCoro::Task<QString>()> pushKey;
    // The mobile-platform test: false on this build, where the provider is never asked for.
    bool mobilePush = false;
    // The provider's client; throws when it cannot be had (tried again next time).
    std::function<PushProvider*()> provider;
    Clock* clock = nullptr;
    session::StepTiming timing;
  };

  explicit NotificationService(Parts parts);
  ~NotificationService() override;

  QCoro::Task<void> initialize();
  QCoro::Task<void> startSession() override;
  QCoro::Task<void> stopSession() override;
  QCoro::Task<void> requestPermission();
  QCoro::Task<void> clearTokenForLogout(bool tellServer) override;
  // Runs and forgets the pending launch action; a second call does nothing.
  QCoro::Task<void> openLaunchNotification() override;
  void forgetLaunchNotification() override { launchAction_ = nullptr; }

  bool sessionStarted() const { return sessionStarted_; }
  quint64 generation() const { return generation_; }

 private:
  PushProvider* client();
  QCoro::Task<void> setUp();
  QCoro::Task<void> syncToken(quint64 generation);
  QCoro::Task<void> refreshed(QString token);
  QCoro::Task<std::optional<QString>> publicHalf();
  QCoro::Task<void> deleteProviderToken();

  Parts parts_;
  PushProvider* provider_ = nullptr;
  bool initialized_ = false;
  SharedFlight<void> initializing_;
  bool sessionStarted_ = false;
  quint64 generation_ = 0;
  Subscription refreshes_;
  std::vector<Subscription> pushes_;  // foreground and opened messages, for the process's life
  // The provider-token deletion in flight; a newer one takes its place.
  std::shared_ptr<Completer<void>> pendingDeletion_;
  std::function<QCoro::Task<void>()> launchAction_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::notifications
