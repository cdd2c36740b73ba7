#pragma once
// Puts the window back where the user left it and keeps that place. restore() reads the saved
// placement once at start-up, fits it onto the displays present now and applies it (maximizing a
// shown window, or the hidden window at its first show); start() then follows the window: moves,
// resizes, maximize and unmaximize save the placement 500 ms after the last of them. A full-screen
// window is never saved; a maximized one keeps its last normal bounds.
//
// Main thread only. Failures of the store, the display query and the window manager are swallowed
// without a message: the previous saved value stays, and a failed restore leaves the window where
// the host put it.

#include <QObject>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/lifecycle/window_placement.h"

namespace ravok::storage {
class SecureStore;
}

namespace ravok::lifecycle {

class WindowStateService final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis kSaveDelay{500};

  WindowStateService(storage::SecureStore& store, WindowManager& window, DisplayQuery displays,
                     Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~WindowStateService() override;

  // `showNow` is false for a start with "--hidden".
  QCoro::Task<void> restore(bool showNow);
  // Registers for window events once.
  void start();
  // The saved placement; nullopt when absent, malformed or unreadable.
  QCoro::Task<std::optional<WindowPlacement>> read();

  std::optional<WindowRect> lastNormalBounds() const { return lastNormalBounds_; }
  bool maximized() const { return maximized_; }
  bool maximizeOnShow() const { return maximizeOnShow_; }

 private:
  void onWindowEvent(WindowEvent event);
  void scheduleSave();
  QCoro::Task<void> save();

  storage::SecureStore& store_;
  WindowManager& window_;
  DisplayQuery displays_;
  Clock& clock_;
  bool started_ = false;
  std::optional<WindowRect> lastNormalBounds_;
  bool maximized_ = false;
  bool maximizeOnShow_ = false;
  TimerHandle pendingSave_;
  Subscription events_;
};

}  // namespace ravok::lifecycle
