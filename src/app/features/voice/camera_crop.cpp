/*
 * Computes where a camera picture lies in its box and keeps the QML child there. Placement runs
 * again when the box's geometry or the child's implicit size changes, and when the child is first
 * added.
 */
#include "features/voice/camera_crop.h"

#include <algorithm>

namespace ravok::voice {

QRectF cameraCropRect(double width, double height, double frameAspect) {
  double w = width;
  // In a 160 × 90 box, aspect 0.5 gives h = 320 and y = -57.5.
  double h = frameAspect > 0 ? std::clamp(width / frameAspect, 0.0, 4.0 * width) : 0.0;
  // In a 100 × 200 box, aspect 1 gives h = 100, so w becomes 200 and x = -50.
  if (h > 0 && h < height) {
    w = width * height / h;
    h = height;
  }
  return QRectF((width - w) / 2, (height - h) / 4, w, h);
}

CameraCrop::CameraCrop(QQuickItem* parent) : QQuickItem(parent) { setClip(true); }

void CameraCrop::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  place();
}

void CameraCrop::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Later children are not placed while the first exists.
  if (change != ItemChildAddedChange || child_) return;
  child_ = value.item;
  connect(child_, &QQuickItem::implicitWidthChanged, this, &CameraCrop::place);
  connect(child_, &QQuickItem::implicitHeightChanged, this, &CameraCrop::place);
  place();
}

void CameraCrop::place() {
  if (!child_) return;
  const double aspect = child_->implicitHeight() > 0 ? child_->implicitWidth() / child_->implicitHeight() : 0.0;
  const QRectF at = cameraCropRect(width(), height(), aspect);
  child_->setPosition(at.topLeft());
  child_->setSize(at.size());
}

}  // namespace ravok::voice
