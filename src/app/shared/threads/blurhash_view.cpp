/*
 * Property changes and painting meet in the stored fields: a setter that sees a new value stores
 * it, emits its signal and asks for a repaint, and paint() reads the fields later. Decoding
 * happens in setHash, so a repaint works from the pixels already kept. paintCells draws the full
 * square picture, and paint() cuts the corners out of it afterwards.
 */
#include "shared/threads/blurhash_view.h"

#include <QPainter>
#include <QPainterPath>

#include "core/media/blurhash.h"

namespace ravok::chats {

BlurHashView::BlurHashView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
  setSmooth(false);
  setOpaquePainting(true);
}

void BlurHashView::setHash(const QString& hash) {
  // The count lets the first call through even when its hash equals the initial one, so decoding
  // runs at least once.
  if (hash == hash_ && decodes_ > 0) return;
  hash_ = hash;
  ++decodes_;
  pixels_ = media::decodeBlurHash(hash_);
  emit hashChanged();
  update();
}

void BlurHashView::setFallback(const QColor& color) {
  if (color == fallback_) return;
  fallback_ = color;
  emit fallbackChanged();
  update();
}

void BlurHashView::setSurface(const QColor& color) {
  if (color == surface_) return;
  surface_ = color;
  emit surfaceChanged();
  update();
}

void BlurHashView::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  // Cut corners need an alpha channel, so the item counts as opaque only while it has no radius.
  setOpaquePainting(radius_ <= 0);
  emit radiusChanged();
  update();
}

void BlurHashView::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  if (radius_ > 0) {
    // Everything outside the rounded box is cleared afterwards, smoothly at the edge.
    QPainterPath outside;
    // Points inside both shapes count twice and fall out of the fill, which leaves just the four
    // corners.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(box);
    outside.addRoundedRect(box, radius_, radius_);
    painter->save();
    paintCells(painter, box);
    painter->setRenderHint(QPainter::Antialiasing);
    // Clear mode ignores the black brush; only the shape's coverage matters.
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->fillPath(outside, Qt::black);
    painter->restore();
    return;
  }
  paintCells(painter, box);
}

void BlurHashView::paintCells(QPainter* painter, const QRectF& box) {
  if (!pixels_) {
    painter->fillRect(box, fallback_.alpha() > 0 ? fallback_ : surface_);
    return;
  }
  constexpr int side = media::kBlurHashDecodedSide;
  const qreal cellWidth = width() / side;
  const qreal cellHeight = height() / side;
  const auto* rgba = reinterpret_cast<const uchar*>(pixels_->constData());
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      // Four bytes per pixel, row by row: with 24 to a side, row 1, column 2 starts at byte (24 +
      // 2) * 4 = 104. The fourth byte is not used.
      const uchar* p = rgba + (i * side + j) * 4;
      painter->fillRect(QRectF(j * cellWidth, i * cellHeight, cellWidth + 0.5, cellHeight + 0.5),
                        QColor(p[0], p[1], p[2]));
    }
  }
}

}  // namespace ravok::chats
