/*
 * Answers the focus probe from the window manager, cutting its event stream down to focus gains
 * and its separate queries down to one state.
 */
#include "core/lifecycle/window_focus_probe.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/lifecycle/lifecycle_log.h"

namespace ravok::lifecycle {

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
  // Reached only after a caught exception, since every path through the try block returns.
  co_return std::nullopt;
}

}  // namespace ravok::lifecycle
