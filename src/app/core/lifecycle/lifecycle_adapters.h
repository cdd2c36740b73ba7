#pragma once
// The app's socket and database behind the lifecycle service's ports.
//
// Main thread only; both keep a reference to an object that outlives them.

#include "core/lifecycle/app_lifecycle_service.h"

namespace ravok::network {
class WsManager;
}
namespace ravok::storage {
class AppDatabase;
}

namespace ravok::lifecycle {

class WsManagerLifecycleSocket final : public LifecycleSocket {
 public:
  explicit WsManagerLifecycleSocket(network::WsManager& socket) : socket_(socket) {}
  void onAppPaused(std::optional<Millis> grace) override;
  void onAppResumed() override;

 private:
  network::WsManager& socket_;
};

class AppDatabaseLifecycle final : public LifecycleDatabase {
 public:
  explicit AppDatabaseLifecycle(storage::AppDatabase& database) : database_(database) {}
  QCoro::Task<void> checkpoint() override;
  QCoro::Task<void> notifyMessagesChanged() override;

 private:
  storage::AppDatabase& database_;
};

}  // namespace ravok::lifecycle
