#pragma once
// Two touch gestures of a thread, inert for the mouse. `SwipePull` is the pull of a message dragged
// to the left to reply: up to 88 pixels, armed from 64 (a light haptic once per crossing), replying
// on release only while armed. `KeyboardDismissal` hides the on-screen keyboard when a finger taps
// the thread (released within 500 ms) or moves more than 18 pixels; mouse and touchpad presses,
// long presses and cancelled touches never hide it.
//
// Main thread; the dismissal's timers run on the injected clock.

#include <QHash>
#include <QPointF>
#include <functional>

#include "core/base/clock.h"

namespace ravok::design {

// Swiping to reply exists only on phones.
bool swipeToReplyOffered(bool phonePlatform);

class SwipePull {
 public:
  static constexpr qreal kMax = 88;
  static constexpr qreal kArm = 64;

  // A claimed drag moved by `dx` (negative to the left); true when it just became armed.
  bool update(qreal dx);
  // The drag ended or was cancelled; true when it replies. The pull goes back to 0.
  bool release();

  qreal distance() const { return value_ * kMax; }
  // The glyph's opacity.
  qreal progress() const { return std::min(distance() / kArm, 1.0); }
  bool armed() const { return armed_; }

 private:
  qreal value_ = 0;
  bool armed_ = false;
};

// Whether a drag with this summed horizontal movement is claimed as a leftward swipe: past the
// slop to the left (1 pixel for a mouse, else the touch slop, 18 when the device gives none).
bool leftwardDragClaimed(qreal summedDx, bool mouse, qreal touchSlop = 0);

class KeyboardDismissal {
 public:
  static constexpr Millis kTap{500};
  static constexpr qreal kMove = 18;

  KeyboardDismissal(Clock& clock, std::function<void()> dismiss) : clock_(clock), dismiss_(std::move(dismiss)) {}

  void down(int pointer, QPointF at, bool mouseOrTouchpad);
  void move(int pointer, QPointF at);
  void up(int pointer);
  void cancel(int pointer) { downs_.remove(pointer); }

 private:
  struct Down {
    QPointF at;
    std::shared_ptr<TimerHandle> timer;
  };
  Clock& clock_;
  std::function<void()> dismiss_;
  QHash<int, Down> downs_;
};

}  // namespace ravok::design
