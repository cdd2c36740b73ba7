#pragma once
// The main window as the registry's services reach it. The window and the services are made in
// separate start-up steps, and a service built before the window (or in a run without one) must
// not hold a dangling or missing window: the focus probe and the lifecycle source are bound late,
// through this slot, and pick the window up when it is attached. Until then the probe reports no
// focus and answers "cannot tell", and the source knows no state and reports nothing.
//
// Main thread only. The window is attached once and outlives every service that reads it.

#include <memory>
#include <optional>

#include "core/lifecycle/app_lifecycle_service.h"
#include "core/lifecycle/listeners.h"
#include "core/lifecycle/qt_app_lifecycle.h"
#include "core/lifecycle/qt_window_manager.h"
#include "core/lifecycle/window_focus_probe.h"

namespace ravok::app {

class LateWindow {
 public:
  // A second attach is ignored.
  void attach(lifecycle::QtWindowManager& window);
  lifecycle::QtWindowManager* window() const { return window_; }
  // Called once when the window is attached; at once when it already is.
  [[nodiscard]] lifecycle::Subscription whenAttached(std::function<void()> listener);

 private:
  lifecycle::QtWindowManager* window_ = nullptr;
  lifecycle::Listeners<> attached_;
};

class LateWindowFocusProbe final : public lifecycle::WindowFocusProbe {
 public:
  explicit LateWindowFocusProbe(LateWindow& slot);
  lifecycle::Subscription onFocusGained(std::function<void()> listener) override {
    return gained_.add(std::move(listener));
  }
  QCoro::Task<std::optional<lifecycle::AppWindowState>> currentWindowState() override;

 private:
  void bind();

  LateWindow& slot_;
  std::unique_ptr<lifecycle::WindowManagerFocusProbe> probe_;
  lifecycle::Listeners<> gained_;
  lifecycle::Subscription forwarding_;
  lifecycle::Subscription waiting_;
};

// QtAppLifecycle over the attached window.
class LateAppLifecycle final : public lifecycle::AppLifecycleSource {
 public:
  explicit LateAppLifecycle(LateWindow& slot);
  std::optional<lifecycle::LifecycleState> current() const override;
  lifecycle::Subscription observe(std::function<void(lifecycle::LifecycleState)> listener) override {
    return reports_.add(std::move(listener));
  }

 private:
  void bind();

  LateWindow& slot_;
  std::unique_ptr<lifecycle::QtAppLifecycle> source_;
  lifecycle::Listeners<lifecycle::LifecycleState> reports_;
  lifecycle::Subscription forwarding_;
  lifecycle::Subscription waiting_;
};

}  // namespace ravok::app
