/*
 * Runs the launch, push and token flows as coroutines over one object's state. initialize leaves
 * at most one launch action for openLaunchNotification to take; startSession goes through it, then
 * asks for permission, listens for refreshed tokens and starts syncToken detached. The flows meet
 * in two fields: generation_, which stopSession raises and syncToken compares, and
 * pendingDeletion_, which deleteProviderToken fills and both sign-out and syncToken wait on.
 */
#include "features/notifications/notification_service.h"

#include <exception>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/base/time_limit.h"
#include "features/notifications/notifications_log.h"

namespace ravok::notifications {

NotificationService::NotificationService(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = &Clock::system();
}

// Coroutines that outlive a wait ask whether their weak_ptr to alive_ has expired. That happens
// when the member itself is destroyed, so no coroutine may keep a strong reference to it.
NotificationService::~NotificationService() { *alive_ = false; }

PushProvider* NotificationService::client() {
  if (!parts_.mobilePush) return nullptr;
  if (provider_) return provider_;
  try {
    // A null answer is not remembered either: only a non-null provider_ ends the asking.
    provider_ = parts_.provider ? parts_.provider() : nullptr;
  } catch (...) {
    provider_ = nullptr;  // absent this time; the next call tries again
  }
  return provider_;
}

QCoro::Task<void> NotificationService::initialize() {
  if (initialized_) co_return;
  // Callers that come while it runs (the tray's first notice, a session start) share the one run.
  auto start = [this] { return setUp(); };
  co_await initializing_.run(start);
}

QCoro::Task<void> NotificationService::setUp() {
  const std::weak_ptr<bool> alive = alive_;
  NotificationResponses* handler = parts_.handler;
  handler->initialize();
  if (std::optional<ToastActivation> launch = handler->launchResponse()) {
    launchAction_ = [handler, activation = *launch] { return handler->handleNotificationResponse(activation); };
  }
  // The listeners are in place before the wait below, so a push that arrives during it is handled.
  // They capture the handler, not the service.
  if (PushProvider* provider = client()) {
    pushes_.push_back(provider->onForegroundMessage([handler](const PushData& push) {
      runDetached(QStringLiteral("a push in the foreground"), handler->handleForeground(push));
    }));
    pushes_.push_back(provider->onMessageOpened([handler](const PushData& push) {
      runDetached(QStringLiteral("an opened push"), handler->handleMessageOpen(push));
    }));
    const std::optional<PushData> initial = co_await provider->initialMessage();
    if (alive.expired()) co_return;
    // It replaces a local launch response.
    if (initial) launchAction_ = [handler, push = *initial] { return handler->handleMessageOpen(push); };
  }
  // Set last, so a caller arriving during the wait above joins the run instead of going on before
  // launchAction_ is settled.
  initialized_ = true;
}

QCoro::Task<void> NotificationService::startSession() {
  const std::weak_ptr<bool> alive = alive_;
  co_await initialize();
  if (alive.expired()) co_return;
  PushProvider* provider = client();
  // Without a provider the session ends here with the local set-up done, and sessionStarted_ stays
  // false.
  if (!provider || sessionStarted_) co_return;
  // Taken before the permission prompt, which can stay open for long: a stopSession meanwhile
  // raises generation_, and the sync started below then fetches nothing.
  const quint64 generation = generation_;
  co_await requestPermission();
  if (alive.expired()) co_return;
  refreshes_ = provider->onTokenRefresh(
      [this](const QString& token) { runDetached(QStringLiteral("a refreshed push token"), refreshed(token)); });
  runDetached(QStringLiteral("the push token sync"), syncToken(generation));
  sessionStarted_ = true;
}

QCoro::Task<void> NotificationService::requestPermission() {
  if (PushProvider* provider = client()) co_await provider->requestPermission();
}

QCoro::Task<std::optional<QString>> NotificationService::publicHalf() {
  try {
    const QString half = co_await parts_.pushKey();
    co_return std::optional<QString>(half);
  } catch (...) {
    log::debug(logCategory(), QStringLiteral("push key unavailable: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<void> NotificationService::syncToken(quint64 generation) {
  const std::weak_ptr<bool> alive = alive_;
  session::StepClock clock(QStringLiteral("push token"), parts_.timing);
  try {
    while (pendingDeletion_) {
      const std::shared_ptr<Completer<void>> pending = pendingDeletion_;
      co_await clock.time(QStringLiteral("delete"), pending->wait());
      // The waiter may resume inside complete(), before deleteProviderToken resets the field; the
      // comparison below ends the loop then.
      if (alive.expired()) co_return;
      // A newer deletion took its place meanwhile: wait for that one too.
      if (pendingDeletion_ == pending) break;
    }
    PushProvider* provider = client();
    if (generation == generation_ && provider) {
      const std::optional<QString> token = co_await clock.time(QStringLiteral("fetch"), provider->token());
      if (alive.expired()) co_return;
      // Compared again because the fetch suspends: a sync begun at generation 4 drops its token if
      // stopSession made it 5 meanwhile.
      if (token && !token->isEmpty() && generation == generation_) {
        // A failed key lookup gives none, and the token is registered without a key. The closure
        // is a named local because the coroutine reads `this` through it until it ends.
        auto registration = [this](QString token) -> QCoro::Task<void> {
          const std::optional<QString> key = co_await publicHalf();
          co_await parts_.registerToken(token, key);
        };
        co_await clock.time(QStringLiteral("register"), registration(*token));
      }
    }
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("notification token sync"), describeException(std::current_exception()));
  }
  if (!alive.expired()) clock.done();
}

QCoro::Task<void> NotificationService::refreshed(QString token) {
  if (token.isEmpty()) co_return;
  try {
    const std::optional<QString> key = co_await publicHalf();
    co_await parts_.registerToken(token, key);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("notification token refresh"),
                 describeException(std::current_exception()));
  }
}

QCoro::Task<void> NotificationService::stopSession() {
  // Raising the number disowns a sync in flight; clearing the flag lets the next startSession
  // subscribe again. The push listeners and the launch action stay.
  ++generation_;
  refreshes_.cancel();
  sessionStarted_ = false;
  co_return;
}

QCoro::Task<void> NotificationService::deleteProviderToken() {
  PushProvider* provider = client();
  auto done = std::make_shared<Completer<void>>();
  pendingDeletion_ = done;
  const std::weak_ptr<bool> alive = alive_;
  try {
    if (provider) co_await provider->deleteToken();
  } catch (...) {
    // Swallowed: the provider's token may stay; nothing else depends on it.
  }
  // Completed on failure too, or waiters would hang. The local `done` keeps the completer alive
  // without the service, and the comparison leaves a newer deletion's entry alone.
  done->complete();
  if (!alive.expired() && pendingDeletion_ == done) pendingDeletion_.reset();
}

QCoro::Task<void> NotificationService::clearTokenForLogout(bool tellServer) {
  if (!client()) co_return;
  co_await stopSession();
  // Both at once, each awaited 5 s at most; the provider's deletion goes on past its wait.
  std::optional<QCoro::Task<std::optional<bool>>> removal;
  if (tellServer) removal.emplace(within(*parts_.clock, kDeletionWait, parts_.clearToken()));
  // The task starts at once and sets pendingDeletion_ before it first suspends, so the field can
  // be read below. If it has already finished, the field is empty and the wait returns
  // immediately.
  runDetached(QStringLiteral("deleting the push token"), deleteProviderToken());
  auto waitFor = [](std::shared_ptr<Completer<void>> pending) -> QCoro::Task<void> {
    if (pending) co_await pending->wait();
  };
  QCoro::Task<std::optional<bool>> deletion = within(*parts_.clock, kDeletionWait, waitFor(pendingDeletion_));
  if (removal) {
    try {
      co_await std::move(*removal);
    } catch (...) {
      // A failed removal is ignored: sign-out goes on.
    }
  }
  co_await std::move(deletion);
}

QCoro::Task<void> NotificationService::openLaunchNotification() {
  // Emptied before it runs, so a call during the wait finds nothing, while the local keeps the
  // captured data alive.
  std::function<QCoro::Task<void>()> action = std::exchange(launchAction_, nullptr);
  if (action) co_await action();
}

}  // namespace ravok::notifications
