/*
 * Puts the window into full screen and back, undoing on exit only what enter() itself changed.
 * active_ spans the time between enter() and exit(), while enteredByUs_ tells whether the full
 * screen is this object's to end.
 */
#include "core/lifecycle/full_screen_display.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/lifecycle/lifecycle_log.h"

namespace ravok::lifecycle {

WindowFullScreenDisplay::WindowFullScreenDisplay(WindowManager& window, QObject* parent)
    : FullScreenDisplay(parent), window_(window) {}

void WindowFullScreenDisplay::enter() {
  if (active_) return;
  active_ = true;
  events_ = window_.listen([this](WindowEvent event) { onWindowEvent(event); });
  try {
    // Someone else's full screen stays theirs.
    if (window_.isFullScreen()) return;
    // Set before the window calls, so that exit() still tries to leave full screen after one of
    // them threw.
    enteredByUs_ = true;
    if (unmaximizeFirst_ && window_.isMaximized()) {
      wasMaximized_ = true;
      window_.unmaximize();
    }
    window_.setFullScreen(true);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("full screen enter"), describeException(std::current_exception()));
  }
}

void WindowFullScreenDisplay::exit() {
  if (!active_) return;
  active_ = false;
  events_.cancel();
  // Both flags are cleared before the window is touched, so a failure here leaves nothing over for
  // the next enter().
  const bool ours = std::exchange(enteredByUs_, false);
  const bool remaximize = std::exchange(wasMaximized_, false);
  if (!ours) return;
  try {
    window_.setFullScreen(false);
    if (remaximize) window_.maximize();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("full screen exit"), describeException(std::current_exception()));
  }
}

void WindowFullScreenDisplay::onWindowEvent(WindowEvent event) {
  if (event != WindowEvent::leaveFullScreen || !active_) return;
  bool still = false;
  try {
    still = window_.isFullScreen();
  } catch (...) {
    // A failed query counts as having left full screen.
    still = false;
  }
  if (still || !active_) return;
  // active_ stays true until exit(), which then finds nothing of its own to undo and does not
  // maximize the window.
  enteredByUs_ = false;
  emit endedByOs();
}

}  // namespace ravok::lifecycle
