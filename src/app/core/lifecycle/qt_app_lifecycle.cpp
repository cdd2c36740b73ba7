/*
 * Folds the application state, the window and quitting into one lifecycle state and tells
 * listeners when it changes. Every connected signal leads to update, which computes the state
 * afresh from the live objects and ignores what the signal carried.
 */
#include "core/lifecycle/qt_app_lifecycle.h"

#include <QGuiApplication>

namespace ravok::lifecycle {

LifecycleState lifecycleStateOf(Qt::ApplicationState application, bool windowVisible, bool windowMinimized,
                                bool quitting) {
  // The order of the tests is the ranking: an active application with a minimized window is
  // hidden, and quitting outranks both.
  if (quitting) return LifecycleState::detached;
  if (!windowVisible || windowMinimized) return LifecycleState::hidden;
  switch (application) {
    case Qt::ApplicationActive:
      return LifecycleState::resumed;
    case Qt::ApplicationInactive:
      return LifecycleState::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      return LifecycleState::hidden;
  }
  return LifecycleState::inactive;
}

QtAppLifecycle::QtAppLifecycle(QGuiApplication& application, QWindow* window, QObject* parent)
    : QObject(parent), application_(application), window_(window) {
  state_ = compute();
  connect(&application, &QGuiApplication::applicationStateChanged, this, &QtAppLifecycle::update);
  connect(&application, &QCoreApplication::aboutToQuit, this, [this] {
    quitting_ = true;
    update();
  });
  if (window) {
    connect(window, &QWindow::visibleChanged, this, &QtAppLifecycle::update);
    connect(window, &QWindow::windowStateChanged, this, &QtAppLifecycle::update);
    // Qt clears QPointers before it emits destroyed, so compute already sees no window here and
    // gives hidden.
    connect(window, &QObject::destroyed, this, &QtAppLifecycle::update);
  }
}

LifecycleState QtAppLifecycle::compute() const {
  const bool visible = window_ && window_->isVisible();
  const bool minimized = window_ && (window_->windowStates() & Qt::WindowMinimized);
  return lifecycleStateOf(application_.applicationState(), visible, minimized, quitting_);
}

void QtAppLifecycle::update() {
  const LifecycleState next = compute();
  if (next == state_) return;
  // Stored before the listeners run, so one that calls current gets the new state.
  state_ = next;
  listeners_.notify(next);
}

}  // namespace ravok::lifecycle
