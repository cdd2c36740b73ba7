#pragma once
// The desktop's lifecycle reports, made from Qt's application state and the main window: quitting
// is detached; a hidden or minimized window is hidden; otherwise an active application is resumed
// and any other is inactive. Paused never occurs on the desktop. Only changes are reported.
//
// Main thread only. Follows the application and the window until either is destroyed.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include "core/lifecycle/app_lifecycle_service.h"

class QGuiApplication;

namespace ravok::lifecycle {

LifecycleState lifecycleStateOf(Qt::ApplicationState application, bool windowVisible, bool windowMinimized,
                                bool quitting);

class QtAppLifecycle final : public QObject, public AppLifecycleSource {
  Q_OBJECT
 public:
  QtAppLifecycle(QGuiApplication& application, QWindow* window, QObject* parent = nullptr);

  std::optional<LifecycleState> current() const override { return state_; }
  Subscription observe(std::function<void(LifecycleState)> listener) override {
    return listeners_.add(std::move(listener));
  }

 private:
  LifecycleState compute() const;
  void update();

  QGuiApplication& application_;
  QPointer<QWindow> window_;
  bool quitting_ = false;
  LifecycleState state_;
  Listeners<LifecycleState> listeners_;
};

}  // namespace ravok::lifecycle
