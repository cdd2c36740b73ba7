#pragma once
// Keeping the screen awake while the user watches something: a hold asks the desktop not to blank
// or lock the screen for idleness until it is released. `IdleInhibitor` is what a view holds;
// `AwakeHold` is one hold a view switches on and off as its playback starts and stops (a hold
// released twice, or one switched on twice, asks once). The desktop's implementation is
// `ScreenSaverInhibitor` (linux/screensaver_inhibitor.h); tests use
// tests/support/fake_idle_inhibitor.h.
//
// Main thread. A desktop that offers no such service leaves the screen to its idle timer: a hold
// is then a no-op, never an error.

#include <QString>
#include <QtGlobal>

namespace ravok::lifecycle {

class IdleInhibitor {
 public:
  virtual ~IdleInhibitor() = default;
  // Starts a hold with the reason a desktop may show; returns its id (never 0).
  virtual quint64 inhibit(const QString& reason) = 0;
  // Ends the hold; an unknown or already released id does nothing.
  virtual void release(quint64 id) = 0;
};

// One hold that its owner turns on and off; released when it goes. Null inhibitor: never holds.
class AwakeHold {
 public:
  AwakeHold(IdleInhibitor* inhibitor, QString reason) : inhibitor_(inhibitor), reason_(std::move(reason)) {}
  ~AwakeHold() { set(false); }
  AwakeHold(const AwakeHold&) = delete;
  AwakeHold& operator=(const AwakeHold&) = delete;

  void set(bool held) {
    if (!inhibitor_ || held == (id_ != 0)) return;
    if (held) {
      id_ = inhibitor_->inhibit(reason_);
    } else {
      inhibitor_->release(id_);
      id_ = 0;
    }
  }
  bool held() const { return id_ != 0; }

 private:
  IdleInhibitor* inhibitor_;
  QString reason_;
  quint64 id_ = 0;
};

}  // namespace ravok::lifecycle
