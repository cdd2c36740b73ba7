#pragma once
// Draws a face picture from its bytes: scaled to cover the item, cropped at the centre and clipped
// to a rounded rectangle (a circle when the radius is half the side). Bytes that do not decode
// draw nothing.
//
// Main thread (the scene graph paints through QQuickPaintedItem).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>

namespace ravok::design {

class PictureFill : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool decoded READ decoded NOTIFY bytesChanged)

 public:
  explicit PictureFill(QQuickItem* parent = nullptr);

  const QByteArray& bytes() const { return bytes_; }
  void setBytes(const QByteArray& bytes);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool decoded() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

 signals:
  void bytesChanged();
  void radiusChanged();

 private:
  QByteArray bytes_;
  QImage image_;
  qreal radius_ = 0;
};

}  // namespace ravok::design
