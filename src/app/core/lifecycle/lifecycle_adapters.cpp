/*
 * Passes the lifecycle service's pause, resume, checkpoint and change reports on to the socket and
 * the database, keeping no state of its own.
 */
#include "core/lifecycle/lifecycle_adapters.h"

#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"

namespace ravok::lifecycle {

void WsManagerLifecycleSocket::onAppPaused(std::optional<Millis> grace) {
  socket_.onAppPaused(grace.value_or(network::WsManager::kDefaultPauseGrace));
}

void WsManagerLifecycleSocket::onAppResumed() { socket_.onAppResumed(); }

QCoro::Task<void> AppDatabaseLifecycle::checkpoint() { co_await database_.checkpoint(); }

QCoro::Task<void> AppDatabaseLifecycle::notifyMessagesChanged() {
  auto report = [](storage::Connection& c) {
    c.notify(QStringLiteral("messages"), storage::UpdateKind::Insert);
    c.notify(QStringLiteral("conversations"), storage::UpdateKind::Update);
  };
  // Both tables are reported from one run, and the caller's task ends only after it.
  co_await database_.run(std::move(report));
}

}  // namespace ravok::lifecycle
