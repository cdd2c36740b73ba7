/*
 * Finds the lock screen that applies to an object by walking up its parents, with the platform's
 * as the last resort.
 */
#include "core/callbridge/lock_screen.h"

namespace ravok::callbridge {

LockScreen& LockScreen::platform() {
  static NeverLocked* never = new NeverLocked;  // lives as long as the process
  return *never;
}

void LockScreenScope::setLockScreen(LockScreen& lockScreen) {
  // A destroyed lock screen leaves the QPointer null, so setting a new one after that still emits.
  if (lockScreen_ == &lockScreen) return;
  lockScreen_ = &lockScreen;
  emit lockScreenChanged();
}

LockScreenScope* LockScreenScope::nearest(const QObject* object) {
  for (const QObject* at = object; at; at = at->parent()) {
    if (auto* scope = qobject_cast<LockScreenScope*>(const_cast<QObject*>(at))) return scope;
  }
  return nullptr;
}

LockScreen& LockScreenScope::of(const QObject* object) {
  LockScreenScope* scope = nearest(object);
  return scope ? scope->lockScreen() : LockScreen::platform();
}

}  // namespace ravok::callbridge
