#pragma once
// The probe that asks the window directly whether the user sees the app (`AppWindowState`).
// The lifecycle reports can call the window focused while another window is in front; the probe
// answers what the window really looks like now and reports each time it gains focus.
//
// Main thread only. The desktop probe never throws: a failing window manager is logged as
// "window focus probe failed: <error>" and answers nullopt.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/lifecycle/window_manager.h"
#include "core/values/app_window_state.h"

namespace ravok::lifecycle {

using ravok::AppWindowState;
using ravok::appWindowStateName;

class WindowFocusProbe {
 public:
  virtual ~WindowFocusProbe() = default;
  // One call of `listener` each time the window gains focus, until the subscription ends. Every
  // subscription is independent.
  [[nodiscard]] virtual Subscription onFocusGained(std::function<void()> listener) = 0;
  // The window's state now; nullopt when it cannot be told.
  virtual QCoro::Task<std::optional<AppWindowState>> currentWindowState() = 0;
};

// Focused when the window has focus; else hidden when minimized (whatever its visibility says);
// else visibleUnfocused when visible, hidden when not.
class WindowManagerFocusProbe final : public WindowFocusProbe {
 public:
  explicit WindowManagerFocusProbe(WindowManager& window) : window_(window) {}
  Subscription onFocusGained(std::function<void()> listener) override;
  QCoro::Task<std::optional<AppWindowState>> currentWindowState() override;

 private:
  WindowManager& window_;
};

// Where the build has no window to ask: never reports focus and answers nullopt.
class NoopWindowFocusProbe final : public WindowFocusProbe {
 public:
  Subscription onFocusGained(std::function<void()>) override { return {}; }
  QCoro::Task<std::optional<AppWindowState>> currentWindowState() override { co_return std::nullopt; }
};

}  // namespace ravok::lifecycle
