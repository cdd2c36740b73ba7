/*
 * Adapts the window manager to what the tray controller needs: it filters the manager's events
 * down to close requests and picks between hiding and minimizing.
 */
#include "core/tray/tray_window.h"

namespace ravok::tray {

WindowManagerTrayWindow::WindowManagerTrayWindow(lifecycle::WindowManager& window, std::function<bool()> trayAvailable)
    : window_(window), trayAvailable_(std::move(trayAvailable)) {}

lifecycle::Subscription WindowManagerTrayWindow::closes(std::function<void()> listener) {
  return window_.listen([listener = std::move(listener)](lifecycle::WindowEvent event) {
    if (event == lifecycle::WindowEvent::close) listener();
  });
}

bool WindowManagerTrayWindow::hide() {
  // An empty trayAvailable_ counts as a tray being there, so the window is then hidden.
  if (trayAvailable_ && !trayAvailable_()) {
    window_.minimize();
    return false;
  }
  window_.hide();
  return true;
}

}  // namespace ravok::tray
