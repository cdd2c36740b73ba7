#pragma once
// Whether the app's window is shown, for the updater, which offers a downloaded installer only then.
// False at first; takes the window manager's answer to whether the window is visible, then follows
// its events: "show" sets it, "hide" clears it, other events leave it alone. A failed question leaves
// it false.
//
// Main thread only.

#include <QObject>

#include "core/lifecycle/window_manager.h"

namespace ravok::update {

class WindowShown final : public QObject {
  Q_OBJECT
 public:
  explicit WindowShown(lifecycle::WindowManager& window, QObject* parent = nullptr);

  bool value() const { return value_; }

 signals:
  void changed(bool shown);

 private:
  void set(bool shown);

  bool value_ = false;
  bool heardEvent_ = false;
  lifecycle::Subscription events_;
};

}  // namespace ravok::update
