/*
 * Keeps two separate movements: offset_ for the dismissing drag and pan_ for the zoomed photo.
 * start() picks one or neither, move() feeds the one picked, and end() settles it.
 */
#include "shared/threads/photo_gesture.h"

#include <QLineF>
#include <algorithm>

namespace ravok::chats {

void PhotoGesture::setScale(qreal scale) {
  // Zooming by 2 from 5 asks for 10 and stops at 8.
  scale = std::clamp<qreal>(scale, 1, kMaxScale);
  if (qFuzzyCompare(scale, scale_)) return;
  scale_ = scale;
  if (qFuzzyCompare(scale_, 1)) pan_ = {};
  emit changed();
}

void PhotoGesture::zoomBy(qreal factor) {
  if (factor > 0) setScale(scale_ * factor);
}

void PhotoGesture::setShortSide(qreal side) {
  // A side of zero or less is refused because backdrop() divides by it.
  if (side <= 0 || qFuzzyCompare(side, shortSide_)) return;
  shortSide_ = side;
  emit changed();
}

qreal PhotoGesture::backdrop() const {
  // With a shorter side of 600, a pull of 150 gives t = 0.25 and a backdrop of 0.75.
  const qreal t = std::clamp<qreal>(QLineF(QPointF(), offset_).length() / shortSide_, 0, 1);
  return 1 - t;
}

void PhotoGesture::start(int pointers, bool touch) {
  dragging_ = pointers == 1 && touch && scale_ <= 1;
  panning_ = !dragging_ && scale_ > 1;
  emit changed();
}

void PhotoGesture::move(int pointers, qreal dx, qreal dy) {
  if (panning_) {
    pan_ += QPointF(dx, dy);
    emit changed();
    return;
  }
  if (!dragging_) return;
  if (pointers != 1) {
    dragging_ = false;
    offset_ = {};
  } else {
    offset_.ry() += dy;
  }
  emit changed();
}

void PhotoGesture::end(qreal velocityY) {
  panning_ = false;
  if (!dragging_) {
    emit changed();
    return;
  }
  release(offset_.y() > kDismissDistance || velocityY > kDismissSpeed);
}

void PhotoGesture::release(bool dismiss) {
  dragging_ = false;
  // On dismissal the offset stays, so the photo does not jump back before the viewer closes.
  if (!dismiss) offset_ = {};
  emit changed();
  if (dismiss) emit dismissed();
}

}  // namespace ravok::chats
