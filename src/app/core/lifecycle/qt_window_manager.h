#pragma once
// The window manager over the app's QQuickWindow (any QWindow), and the display query over the
// screens' available geometry.
//
// Events come from the window's own signals and events: visibility gives show and hide, the window
// state gives minimize, restore, maximize, unmaximize and full screen, activation gives focus and
// blur, Move and Resize events give moved and resized, and a Close event gives close (swallowed
// while prevent-close is on). Bounds are the window's geometry without its frame, in logical pixels.
//
// Main thread only. Once the window is destroyed every operation throws WindowManagerError.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include "core/lifecycle/window_manager.h"

namespace ravok::lifecycle {

class QtWindowManager final : public QObject, public WindowManager {
  Q_OBJECT
 public:
  explicit QtWindowManager(QWindow* window, QObject* parent = nullptr);
  ~QtWindowManager() override;

  QWindow* window() const { return window_; }

  WindowRect bounds() const override;
  void setBounds(const WindowRect& bounds) override;
  void setMinimumSize(double width, double height) override;
  bool isMaximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool isMinimized() const override;
  bool isFullScreen() const override;
  void setFullScreen(bool on) override;
  bool isFocused() const override;
  void focus() override;
  bool isVisible() const override;
  void show() override;
  void hide() override;
  void minimize() override;
  void setPreventClose(bool on) override;
  Subscription listen(std::function<void(WindowEvent)> listener) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWindow& live() const;
  void setState(Qt::WindowState state, bool on);
  void onStatesChanged(Qt::WindowStates states);

  QPointer<QWindow> window_;
  Qt::WindowStates lastStates_;
  bool preventClose_ = false;
  Listeners<WindowEvent> listeners_;
};

// The visible areas of the screens Qt knows, in its order.
QList<WindowRect> screenVisibleAreas();

}  // namespace ravok::lifecycle
