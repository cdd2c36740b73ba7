/*
 * Decodes the bytes once when they change and keeps the image, so a repaint or a new radius only
 * draws again.
 */
#include "shared/design/faces/picture_fill.h"

#include <QPainter>
#include <QPainterPath>

namespace ravok::design {

PictureFill::PictureFill(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void PictureFill::setBytes(const QByteArray& bytes) {
  if (bytes == bytes_) return;
  bytes_ = bytes;
  image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
  emit bytesChanged();
  update();
}

void PictureFill::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, radius_)) return;
  radius_ = radius;
  emit radiusChanged();
  update();
}

void PictureFill::paint(QPainter* painter) {
  // Also keeps the divisions below from meeting a zero side.
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  const QRectF target(0, 0, width(), height());
  // Cover: the smaller scale that fills both sides, centred.
  const qreal scale = qMax(target.width() / image_.width(), target.height() / image_.height());
  // The part of the image that shows, in image pixels. A 200 by 100 image in a 50 by 50 item has
  // scale max(0.25, 0.5) = 0.5, so 100 by 100 pixels show, starting at x = 50, y = 0.
  const QSizeF shown(target.width() / scale, target.height() / scale);
  const QRectF source((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2, shown.width(),
                      shown.height());
  QPainterPath clip;
  clip.addRoundedRect(target, radius_, radius_);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(clip);
  painter->drawImage(target, image_, source);
}

}  // namespace ravok::design
