#pragma once
// A camera's picture covering its box: laid out at the box's width and the frame's shape, then,
// when shorter than the box, widened until it is as tall; centred across and cut a quarter of its
// overflow at the top and three quarters at the bottom (faces sit high in a portrait picture).
// CameraCrop is the QML item that places its one child so, clipped to its own box; the child tells
// its frame's shape by its implicit size (the video view's is the frame's).
//
// Main thread; the placement is a pure function.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

namespace ravok::voice {

// Where the picture goes in a box of `width` × `height`, for a frame of that aspect (width /
// height; 0 or less: none known, the picture fills the box's width at no height).
QRectF cameraCropRect(double width, double height, double frameAspect);

class CameraCrop : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
 public:
  explicit CameraCrop(QQuickItem* parent = nullptr);

 protected:
  void geometryChange(const QRectF& next, const QRectF& previous) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void place();

  QPointer<QQuickItem> child_;
};

}  // namespace ravok::voice
