#pragma once
// Whether the device shows its lock screen over the app, for the lock-screen cover and the call
// screen's way out. The desktop has no such lock screen: the platform's is NeverLocked. A
// LockScreenScope hands one lock screen to the objects below it (its children, theirs, and so on);
// `of` finds the nearest scope up the parent chain, else the platform's.
//
// Main thread. Never fails.

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace ravok::callbridge {

class LockScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
 public:
  using QObject::QObject;
  // True while the device shows its lock screen over the app.
  virtual bool locked() const = 0;
  // True when the app may go on (the user unlocked).
  virtual QCoro::Task<bool> unlock() = 0;

  // The platform's, made on first use: a NeverLocked on this build.
  static LockScreen& platform();

 signals:
  void lockedChanged();
};

class NeverLocked final : public LockScreen {
  Q_OBJECT
 public:
  using LockScreen::LockScreen;
  bool locked() const override { return false; }
  QCoro::Task<bool> unlock() override { co_return true; }
};

class LockScreenScope final : public QObject {
  Q_OBJECT
 public:
  explicit LockScreenScope(LockScreen& lockScreen, QObject* parent = nullptr)
      : QObject(parent), lockScreen_(&lockScreen) {}

  LockScreen& lockScreen() const { return lockScreen_ ? *lockScreen_ : LockScreen::platform(); }
  // Tells the dependants only when it is another object than before.
  void setLockScreen(LockScreen& lockScreen);

  // The nearest scope at or above `object` in the parent chain; none when there is none.
  static LockScreenScope* nearest(const QObject* object);
  // The nearest scope's lock screen, else the platform's.
  static LockScreen& of(const QObject* object);

 signals:
  void lockScreenChanged();

 private:
  QPointer<LockScreen> lockScreen_;
};

}  // namespace ravok::callbridge
