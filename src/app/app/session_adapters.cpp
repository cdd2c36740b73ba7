/*
 * Ties the session code to the network client, the sign-in state and the router. The client's
 * reports flow into the session signals and the suspension store, the sign-in state flows into the
 * router's redirect, and link moves go through a router pointer that may still be empty.
 */
#include "app/session_adapters.h"

namespace ravok::app {

QCoro::Task<void> TopUpRefill::topUpIfNeeded() { co_await topUp_.topUpIfNeeded(); }

QCoro::Task<std::optional<QString>> ServiceAccountApi::ownUsername() {
  const network::UserProfile me = co_await users_.getMe();
  co_return std::optional<QString>(me.username);
}

network::SessionCallbacks sessionCallbacks(session::SessionSignals& slot, session::AccountSuspensionStore& store) {
  network::SessionCallbacks callbacks;
  callbacks.refreshDenied = [&slot](std::optional<QString> code) {
    return slot.dispatchRefreshDenied(std::move(code));
  };
  // The store is held weakly, so a suspension reported after it has gone is dropped. `slot` above
  // is a plain reference and must outlive the callbacks.
  QPointer<session::AccountSuspensionStore> held(&store);
  callbacks.suspended = [held](const network::AccountSuspension& suspension) {
    if (held) held->suspend(suspension);
  };
  return callbacks;
}

std::unique_ptr<navigation::Router> makeRouter(auth::AuthBloc& auth, QObject* parent) {
  QPointer<auth::AuthBloc> owner(&auth);
  auto router = std::make_unique<navigation::Router>(
      [owner] {
        // With the owner gone the session reads as neither signed in nor still restoring.
        if (!owner) return navigation::RouteSession{false, false};
        return navigation::RouteSession{auth::isSignedIn(owner->state()),
                                        std::holds_alternative<auth::AuthInitial>(owner->state())};
      },
      parent);
  QObject::connect(&auth, &StateHolderBase::stateChanged, router.get(), &navigation::Router::refresh);
  // The connection covers later changes; this call applies the state the owner already has.
  router->refresh();
  return router;
}

QString RouterLinks::topLocation() const { return router_ ? navigation::topLocationOf(*router_) : QStringLiteral("/"); }

void RouterLinks::go(const QString& location) {
  if (router_) router_->go(location);
}

void RouterLinks::push(const QString& location) {
  if (router_) router_->push(location);
}

// Without a window the next turn of the event loop stands in for the next frame.
QCoro::Task<void> RouterLinks::nextFrame() { co_await Clock::system().delay(Millis(0)); }

QCoro::Task<void> RouterLinks::afterCurrentTask() { co_await Clock::system().delay(Millis(0)); }

}  // namespace ravok::app
