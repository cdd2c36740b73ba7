#pragma once
// The photo viewer's gestures: zoom up to 8 times with panning while zoomed, and swipe to dismiss
// on touch screens only. A drag begins to dismiss only for exactly one touch pointer while the
// photo is not zoomed in; it follows the finger's vertical movement (horizontal movement is
// ignored), a second pointer cancels it and puts the photo back; at its end the viewer closes when
// the photo was pulled more than 120 px down or flung down faster than 700 px/s, else the photo
// springs back (the view animates the offset while not dragging, 120 ms). A drag that starts
// while zoomed in pans the photo instead; a mouse never dismisses.
//
// Main thread; a plain state machine the view feeds with its pointer events.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>

namespace ravok::chats {

class PhotoGesture : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QPointF offset READ offset NOTIFY changed)
  Q_PROPERTY(QPointF pan READ pan NOTIFY changed)
  Q_PROPERTY(qreal scale READ scale WRITE setScale NOTIFY changed)
  Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
  Q_PROPERTY(bool panning READ panning NOTIFY changed)
  // The screen's shorter side, for the fade of the background while dragging.
  Q_PROPERTY(qreal shortSide READ shortSide WRITE setShortSide NOTIFY changed)
  Q_PROPERTY(qreal backdrop READ backdrop NOTIFY changed)

 public:
  static constexpr qreal kMaxScale = 8;
  static constexpr qreal kDismissDistance = 120;
  static constexpr qreal kDismissSpeed = 700;

  using QObject::QObject;

  QPointF offset() const { return offset_; }
  QPointF pan() const { return pan_; }
  qreal scale() const { return scale_; }
  void setScale(qreal scale);
  bool dragging() const { return dragging_; }
  bool panning() const { return panning_; }
  qreal shortSide() const { return shortSide_; }
  void setShortSide(qreal side);
  // 1 - t, t the offset's length over the shorter side, within 0 .. 1.
  qreal backdrop() const;

  Q_INVOKABLE void start(int pointers, bool touch);
  Q_INVOKABLE void move(int pointers, qreal dx, qreal dy);
  // `velocityY` in px/s, downward positive.
  Q_INVOKABLE void end(qreal velocityY);
  // Multiplies the zoom by `factor`, within 1 .. 8; back at 1 the pan resets.
  Q_INVOKABLE void zoomBy(qreal factor);

 signals:
  void changed();
  void dismissed();

 private:
  void release(bool dismiss);

  QPointF offset_;
  QPointF pan_;
  qreal scale_ = 1;
  bool dragging_ = false;
  bool panning_ = false;
  qreal shortSide_ = 600;
};

}  // namespace ravok::chats
