/*
 * Does the arithmetic of the reply swipe and keeps the fingers that may still dismiss the
 * keyboard: a press enters one, and a timeout, cancel, long move or lift removes it, the last two
 * dismissing.
 */
#include "shared/design/thread/touch_gestures.h"

#include <QLineF>
#include <algorithm>

namespace ravok::design {

bool swipeToReplyOffered(bool phonePlatform) { return phonePlatform; }

bool SwipePull::update(qreal dx) {
  // From 40 pixels, a dx of -30 gives 70, which arms the pull.
  value_ = std::clamp((value_ * kMax - dx) / kMax, 0.0, 1.0);
  const bool was = armed_;
  armed_ = distance() >= kArm;
  return armed_ && !was;
}

bool SwipePull::release() {
  const bool replies = armed_;
  armed_ = false;
  value_ = 0;
  return replies;
}

bool leftwardDragClaimed(qreal summedDx, bool mouse, qreal touchSlop) {
  const qreal slop = mouse ? 1 : (touchSlop > 0 ? touchSlop : 18);
  return summedDx < -slop;
}

void KeyboardDismissal::down(int pointer, QPointF at, bool mouseOrTouchpad) {
  if (mouseOrTouchpad) return;
  auto timer = std::make_shared<TimerHandle>();
  *timer = clock_.singleShot(kTap, [this, pointer] { downs_.remove(pointer); });
  downs_.insert(pointer, Down{at, timer});
}

void KeyboardDismissal::move(int pointer, QPointF at) {
  auto found = downs_.find(pointer);
  if (found == downs_.end() || QLineF(found->at, at).length() <= kMove) return;
  // Removed first, so lifting this finger later doesn't dismiss again.
  downs_.erase(found);
  dismiss_();
}

void KeyboardDismissal::up(int pointer) {
  if (!downs_.remove(pointer)) return;
  dismiss_();
}

}  // namespace ravok::design
