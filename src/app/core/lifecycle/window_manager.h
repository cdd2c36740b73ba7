#pragma once
// The app's one main window as the shell's services see it: its bounds, minimum size, maximize,
// full screen, focus, visibility, show and hide, prevent-close, and its events by name; and the
// displays' visible areas. The services (placement, lifecycle, full screen, focus probe, tray,
// update) hold this interface; QtWindowManager serves it over the app's QQuickWindow and the tests
// over a fake.
//
// Main thread only. Every operation may throw WindowManagerError (the window is gone or refused the
// request); each service says what it does with one. Rectangles are in logical pixels.

#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <stdexcept>

#include "core/lifecycle/listeners.h"

namespace ravok::lifecycle {

// A rectangle by its edges, as the placement stores it. Equal only when all four edges are equal.
struct WindowRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static WindowRect fromXywh(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
  // "Rect.fromLTRB(100.0, 100.0, 820.0, 580.0)", for logs.
  QString toString() const;
  // In whole pixels, position and size each held within Qt's largest window size (2^24 - 1): a
  // damaged store can hold any finite number, and rounding one beyond int's range is undefined.
  QRect toPixels() const;
};

enum class WindowEvent {
  close,  // a close request; the window stays open while prevent-close is on
  focus,
  blur,
  show,
  hide,
  minimize,
  restore,  // left the minimized state
  maximize,
  unmaximize,
  moved,
  resized,
  enterFullScreen,
  leaveFullScreen,
};

// The event's name: "close", "focus", "blur", "show", "hide", "minimize", "restore", "maximize",
// "unmaximize", "moved", "resized", "enter-full-screen", "leave-full-screen".
QString windowEventName(WindowEvent event);

class WindowManagerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual WindowRect bounds() const = 0;
  virtual void setBounds(const WindowRect& bounds) = 0;
  virtual void setMinimumSize(double width, double height) = 0;

  virtual bool isMaximized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isFullScreen() const = 0;
  virtual void setFullScreen(bool on) = 0;

  virtual bool isFocused() const = 0;
  // Brings the window to the front and asks for focus.
  virtual void focus() = 0;
  virtual bool isVisible() const = 0;
  // Shows the window, out of the minimized state when it is minimized.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;

  // While on, a close request of the user is only reported (WindowEvent::close).
  virtual void setPreventClose(bool on) = 0;

  // Every window event, in the order they happen.
  [[nodiscard]] virtual Subscription listen(std::function<void(WindowEvent)> listener) = 0;
};

// The visible areas of the present displays (each display's area without panels and docks).
using DisplayQuery = std::function<QList<WindowRect>()>;

}  // namespace ravok::lifecycle
