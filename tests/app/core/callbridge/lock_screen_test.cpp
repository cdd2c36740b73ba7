/*
 * Checks that the lookup climbs from an object to the nearest scope, falls back to the platform's
 * lock screen, and follows a replaced one with a single signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/callbridge/lock_screen.h"
#include "support/task_helpers.h"

namespace ravok::callbridge {
namespace {

// Answers the opposite of the platform's lock screen in both methods, so the two cannot be
// mistaken.
class HeldLock final : public LockScreen {
 public:
  bool locked() const override { return true; }
  QCoro::Task<bool> unlock() override { co_return false; }
};

TEST(LockScreenTest, TheNearestScopeAnswersElseThePlatformsWhichIsNeverLocked) {
  EXPECT_FALSE(LockScreen::platform().locked());
  EXPECT_TRUE(test::await(LockScreen::platform().unlock()));
  QObject root;
  HeldLock held, other;
  auto* scope = new LockScreenScope(held, &root);
  // Plain objects, so the lookup from `deeper` has to pass `below` before it meets the scope.
  auto* below = new QObject(scope);
  auto* deeper = new QObject(below);
  EXPECT_EQ(&LockScreenScope::of(deeper), &held);
  EXPECT_EQ(&LockScreenScope::of(&root), &LockScreen::platform());
  QSignalSpy changes(scope, &LockScreenScope::lockScreenChanged);
  scope->setLockScreen(held);
  EXPECT_EQ(changes.count(), 0) << "the same object tells nobody";
  scope->setLockScreen(other);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(&LockScreenScope::of(deeper), &other);
}

}  // namespace
}  // namespace ravok::callbridge
