#include "core/lifecycle/window_focus_probe.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/lifecycle/lifecycle_log.h"

namespace ravok::lifecycle {

QString appWindowStateName(AppWindowState state) {
  switch (state) {
    case AppWindowState::focused:
      return QStringLiteral("focused");
    case AppWindowState::visibleUnfocused:
      return QStringLiteral("visibleUnfocused");
    case AppWindowState::hidden:
      return QStringLiteral("hidden");
  }
  return {};
}

Subscription WindowManagerFocusProbe::onFocusGained(std::function<void()> listener) {
  return window_.listen([listener = std::move(listener)](WindowEvent event) {
    if (event == WindowEvent::focus) listener();
  });
}

QCoro::Task<std::optional<AppWindowState>> WindowManagerFocusProbe::currentWindowState() {
  try {
    if (window_.isFocused()) co_return AppWindowState::focused;
    if (window_.isMinimized()) co_return AppWindowState::hidden;
    co_return window_.isVisible() ? AppWindowState::visibleUnfocused : AppWindowState::hidden;
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("window focus probe"), describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace ravok::lifecycle
