#pragma once
// The lifecycle service's window state, adapted to the port sync reads it through. Main thread;
// lives no longer than the service it wraps.

#include <QObject>

#include "core/lifecycle/app_lifecycle_service.h"
#include "core/sync/window_state_source.h"

namespace ravok::app {

class LifecycleWindowStateSource final : public sync::WindowStateSource {
 public:
  explicit LifecycleWindowStateSource(lifecycle::AppLifecycleService& service) : service_(service) {}

  AppWindowState windowState() const override { return service_.windowState(); }
  QCoro::Task<AppWindowState> confirmedWindowState() override { return service_.confirmedWindowState(); }
  Subscription observeWindowState(std::function<void(AppWindowState)> listener) override {
    const QMetaObject::Connection connection =
        QObject::connect(&service_, &lifecycle::AppLifecycleService::windowStateChanged, &service_,
                         [listener = std::move(listener)](AppWindowState state) { listener(state); });
    return Subscription([connection] { QObject::disconnect(connection); });
  }

 private:
  lifecycle::AppLifecycleService& service_;
};

}  // namespace ravok::app
