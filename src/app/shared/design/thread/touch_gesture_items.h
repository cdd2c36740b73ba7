#pragma once
// The views of a thread's two touch gestures, over the rules of touch_gestures.h.
//
// `SwipeToReplyArea` is a message that a finger drags to the left to reply. It exists only on
// phones and only for a message that can be replied to; elsewhere it recognises nothing. It
// watches the touches that reach the message and claims one only once it has gone the touch slop
// to the left, so rightward drags, and drags that went up or down first, stay the list's; the
// travel before the claim does not count. A mouse never swipes (in a thread a mouse drag selects
// text).
//
// `ThreadKeyboardDismissal` wraps a thread and hides the on-screen keyboard (it takes the focus
// from the item that holds it, the composer's field) when a finger taps the thread or starts to
// scroll it. It watches touches on their way to the thread without taking or changing any, and
// ignores the mouse and the touchpad.
//
// Main thread. The dismissal's timers run on the overlay presenter's clock.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QQuickItem>
#include <memory>

#include "shared/design/thread/touch_gestures.h"

class QTouchEvent;

namespace ravok::design {

class SwipeToReplyArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The message can be replied to.
  Q_PROPERTY(bool replies READ replies WRITE setReplies NOTIFY repliesChanged)
  // Swiping is offered here: the message replies and the theme's platform is a phone.
  Q_PROPERTY(bool offered READ offered NOTIFY repliesChanged)
  // The pull to the left in pixels (0 to 88), and whether it is past 64.
  Q_PROPERTY(qreal distance READ distance NOTIFY pullChanged)
  Q_PROPERTY(bool armed READ armed NOTIFY pullChanged)
  // A claimed drag is under way (the pull follows the finger; otherwise it springs back).
  Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

 public:
  // The slop of a touch, which the device does not give here.
  static constexpr qreal kTouchSlop = 18;

  explicit SwipeToReplyArea(QQuickItem* parent = nullptr);

  bool replies() const { return replies_; }
  void setReplies(bool replies);
  bool offered() const;
  qreal distance() const { return pull_.distance(); }
  bool armed() const { return pull_.armed(); }
  bool dragging() const { return claimed_; }

 signals:
  void repliesChanged();
  void pullChanged();
  void draggingChanged();
  // Released while armed.
  void reply();

 protected:
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void touchEvent(QTouchEvent* event) override;
  void touchUngrabEvent() override;

 private:
  void updateWatching();
  // Follows the tracked finger; true when this event claims the drag.
  bool follow(QTouchEvent* event);
  void end();

  bool replies_ = false;
  SwipePull pull_;
  int point_ = -1;  // the finger followed since it went down
  qreal lastX_ = 0;
  qreal summed_ = 0;
  qreal pressedY_ = 0;
  bool claimed_ = false;
};

class ThreadKeyboardDismissal : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit ThreadKeyboardDismissal(QQuickItem* parent = nullptr);
  ~ThreadKeyboardDismissal() override;

 signals:
  // The keyboard was dismissed (the focus taken from its holder).
  void dismissed();

 protected:
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void touchEvent(QTouchEvent* event) override;

 private:
  void watch(QTouchEvent* event);
  void dismiss();

  std::unique_ptr<KeyboardDismissal> rules_;
};

}  // namespace ravok::design
