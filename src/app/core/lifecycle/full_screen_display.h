#pragma once
// Full screen for views that need the whole screen (a shared screen in a voice room): enter() and
// exit() around the view's life, and endedByOs() when the user or the system left full screen by
// other means. The desktop display leaves a maximized window first and maximizes it again on exit;
// a window that was full screen before enter() is left so by exit(); after endedByOs() a later
// exit() touches nothing.
//
// Main thread only. Window-manager failures are logged ("full screen enter failed: <error>", "full
// screen exit failed: <error>") and leave the flags as the failing step left them.

#include <QObject>

#include "core/lifecycle/window_manager.h"

namespace ravok::lifecycle {

class FullScreenDisplay : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void enter() = 0;
  virtual void exit() = 0;

 signals:
  void endedByOs();
};

class WindowFullScreenDisplay final : public FullScreenDisplay {
  Q_OBJECT
 public:
  explicit WindowFullScreenDisplay(WindowManager& window, QObject* parent = nullptr);

  void enter() override;
  void exit() override;

  bool active() const { return active_; }
  bool enteredByUs() const { return enteredByUs_; }

 private:
  void onWindowEvent(WindowEvent event);

  WindowManager& window_;
  const bool unmaximizeFirst_ = true;
  bool wasMaximized_ = false;
  bool active_ = false;
  bool enteredByUs_ = false;
  Subscription events_;
};

// Where the build has no window: enter and exit do nothing, and full screen never ends by itself.
class NoopFullScreenDisplay final : public FullScreenDisplay {
  Q_OBJECT
 public:
  using FullScreenDisplay::FullScreenDisplay;
  void enter() override {}
  void exit() override {}
};

}  // namespace ravok::lifecycle
