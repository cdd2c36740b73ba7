#pragma once
// The main window as the tray controller sees it: its close requests, holding closes (a close is
// then only reported), and hiding it to the tray.
//
// Where the desktop offers no system tray, hiding minimizes the window instead: closing must never
// leave the app running with no way back to it. hide() tells which of the two happened.
//
// Main thread only. Window-manager failures reach the caller.

#include <functional>

#include "core/lifecycle/window_manager.h"

namespace ravok::tray {

class TrayWindow {
 public:
  virtual ~TrayWindow() = default;
  // One call per close request of the window, until the subscription ends.
  [[nodiscard]] virtual lifecycle::Subscription closes(std::function<void()> listener) = 0;
  virtual void holdCloses() = 0;
  // True when the window went to the tray, false when it was only minimized.
  virtual bool hide() = 0;
};

class WindowManagerTrayWindow final : public TrayWindow {
 public:
  // `trayAvailable` answers whether the desktop shows tray icons now.
  WindowManagerTrayWindow(lifecycle::WindowManager& window, std::function<bool()> trayAvailable);

  lifecycle::Subscription closes(std::function<void()> listener) override;
  void holdCloses() override { window_.setPreventClose(true); }
  bool hide() override;

 private:
  lifecycle::WindowManager& window_;
  std::function<bool()> trayAvailable_;
};

}  // namespace ravok::tray
