#pragma once
// The blurred placeholder of a photo or video: its blurhash decoded once to 24 × 24 pixels and
// painted as a grid of opaque cells over the whole item, unsmoothed (each cell half a pixel wider
// and taller than its share, so no seam shows between them). Without valid pixels the item is one
// fill: the fallback colour when given, else the theme's raised surface. With a `radius` the
// corners are cut smoothly (a tile's picture is rounded). Only a new hash decodes again; a new
// fallback colour, radius or size only repaints.
//
// Main thread (a Qt Quick item painted through QPainter).

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QColor>
#include <QQuickPaintedItem>
#include <optional>

namespace ravok::chats {

class BlurHashView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString hash READ hash WRITE setHash NOTIFY hashChanged)
  // Transparent: none given.
  Q_PROPERTY(QColor fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
  Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY surfaceChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool decoded READ decoded NOTIFY hashChanged)

 public:
  explicit BlurHashView(QQuickItem* parent = nullptr);

  const QString& hash() const { return hash_; }
  void setHash(const QString& hash);
  QColor fallback() const { return fallback_; }
  void setFallback(const QColor& color);
  QColor surface() const { return surface_; }
  void setSurface(const QColor& color);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool decoded() const { return pixels_.has_value(); }
  // How many times a hash was decoded (for tests).
  int decodes() const { return decodes_; }

  void paint(QPainter* painter) override;

 signals:
  void hashChanged();
  void fallbackChanged();
  void surfaceChanged();
  void radiusChanged();

 private:
  void paintCells(QPainter* painter, const QRectF& box);

  QString hash_;
  QColor fallback_ = Qt::transparent;
  QColor surface_ = Qt::darkGray;
  qreal radius_ = 0;
  std::optional<QByteArray> pixels_;
  int decodes_ = 0;
};

}  // namespace ravok::chats
