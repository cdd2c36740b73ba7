/*
 * Carries requests to a QWindow and turns its signals and events into one stream of window events.
 * Requests reach the window through live, which throws once it is gone; state changes go through
 * setState, which touches one flag at a time. In the other direction, signals and the event filter
 * feed the listeners, and the last seen state flags are kept so that a change can be split into
 * separate events.
 */
#include "core/lifecycle/qt_window_manager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

namespace ravok::lifecycle {

// With a null window nothing is connected: listeners are accepted but hear nothing, and operations
// throw through live.
QtWindowManager::QtWindowManager(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
  if (!window) return;
  // The starting point for the first comparison; a window that is already maximized does not
  // report maximize on its next state change.
  lastStates_ = window->windowStates();
  window->installEventFilter(this);
  connect(window, &QWindow::visibleChanged, this,
          [this](bool visible) { listeners_.notify(visible ? WindowEvent::show : WindowEvent::hide); });
  connect(window, &QWindow::activeChanged, this,
          [this] { listeners_.notify(window_ && window_->isActive() ? WindowEvent::focus : WindowEvent::blur); });
  // The signal carries only the effective state; the flags tell maximized apart under minimized.
  connect(window, &QWindow::windowStateChanged, this, [this] {
    if (window_) onStatesChanged(window_->windowStates());
  });
}

QtWindowManager::~QtWindowManager() {
  if (window_) window_->removeEventFilter(this);
}

QWindow& QtWindowManager::live() const {
  if (!window_) throw WindowManagerError("the window is gone");
  return *window_;
}

// Compares old and new flags one by one, so a single change can give several events, in the order
// tested here. Going from maximized to full screen gives unmaximize, then enterFullScreen;
// minimizing a window that keeps its maximized flag gives only minimize.
void QtWindowManager::onStatesChanged(Qt::WindowStates states) {
  // The new flags are stored before any listener runs, so a state change caused by a listener is
  // compared with the right ones.
  const Qt::WindowStates before = std::exchange(lastStates_, states);
  auto changed = [&](Qt::WindowState flag) { return bool(before & flag) != bool(states & flag); };
  if (changed(Qt::WindowMinimized)) {
    listeners_.notify(states & Qt::WindowMinimized ? WindowEvent::minimize : WindowEvent::restore);
  }
  if (changed(Qt::WindowMaximized)) {
    listeners_.notify(states & Qt::WindowMaximized ? WindowEvent::maximize : WindowEvent::unmaximize);
  }
  if (changed(Qt::WindowFullScreen)) {
    listeners_.notify(states & Qt::WindowFullScreen ? WindowEvent::enterFullScreen : WindowEvent::leaveFullScreen);
  }
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Move:
      listeners_.notify(WindowEvent::moved);
      break;
    case QEvent::Resize:
      listeners_.notify(WindowEvent::resized);
      break;
    case QEvent::Close:
      listeners_.notify(WindowEvent::close);
      // Read after the listeners have run, so one that switches prevent-close while handling this
      // event decides this very close.
      if (preventClose_) {
        // Consumed before the window sees it, so it is neither destroyed nor told to close.
        event->ignore();
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

WindowRect QtWindowManager::bounds() const {
  const QRect g = live().geometry();
  return WindowRect::fromXywh(g.x(), g.y(), g.width(), g.height());
}

void QtWindowManager::setBounds(const WindowRect& b) { live().setGeometry(b.toPixels()); }

void QtWindowManager::setMinimumSize(double width, double height) {
  // Rounded up, so the limit is never below the one asked for: 400.2 becomes 401.
  live().setMinimumSize(QSize(qCeil(width), qCeil(height)));
}

void QtWindowManager::setState(Qt::WindowState state, bool on) {
  QWindow& w = live();
  const Qt::WindowStates states = w.windowStates();
  // The other flags stay as they are: clearing minimized on a window that is minimized and
  // maximized leaves it maximized.
  w.setWindowStates(on ? states | state : states & ~Qt::WindowStates(state));
}

bool QtWindowManager::isMaximized() const { return live().windowStates() & Qt::WindowMaximized; }
void QtWindowManager::maximize() { setState(Qt::WindowMaximized, true); }
void QtWindowManager::unmaximize() { setState(Qt::WindowMaximized, false); }
bool QtWindowManager::isMinimized() const { return live().windowStates() & Qt::WindowMinimized; }
bool QtWindowManager::isFullScreen() const { return live().windowStates() & Qt::WindowFullScreen; }
void QtWindowManager::setFullScreen(bool on) { setState(Qt::WindowFullScreen, on); }
bool QtWindowManager::isFocused() const { return live().isActive(); }

void QtWindowManager::focus() {
  QWindow& w = live();
  // Raising changes only the stacking order; activation is a separate request that the platform
  // may grant later or refuse.
  w.raise();
  w.requestActivate();
}

bool QtWindowManager::isVisible() const { return live().isVisible(); }

void QtWindowManager::show() {
  QWindow& w = live();
  if (w.windowStates() & Qt::WindowMinimized) setState(Qt::WindowMinimized, false);
  w.setVisible(true);
  w.raise();
}

void QtWindowManager::hide() { live().setVisible(false); }
void QtWindowManager::minimize() { setState(Qt::WindowMinimized, true); }
void QtWindowManager::setPreventClose(bool on) {
  // Called only for its exception, so this setter fails on a destroyed window like the other
  // operations.
  live();
  preventClose_ = on;
}

Subscription QtWindowManager::listen(std::function<void(WindowEvent)> listener) {
  return listeners_.add(std::move(listener));
}

QList<WindowRect> screenVisibleAreas() {
  QList<WindowRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect a = screen->availableGeometry();
    areas.append(WindowRect::fromXywh(a.x(), a.y(), a.width(), a.height()));
  }
  return areas;
}

}  // namespace ravok::lifecycle
