#pragma once
// `KnownPicture`: one of the app's own pictures (a resource or file URL, resolved against the QML
// file that names it), drawn scaled smoothly to the item's size. Qt Quick's `Image` lists every
// format its plug-ins read before it reads any file, which opens all the image plug-ins (and the
// SVG and JPEG libraries) for the app's PNG mark before the first page can show; this reads the
// picture in the format its name gives (`readKnownImage`), so they load with the first picture
// that needs them.
//
// Main thread. A source that does not read shows nothing and `ready` stays false.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace ravok::design {

class KnownPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged FINAL)
  Q_PROPERTY(bool ready READ ready NOTIFY sourceChanged FINAL)

 public:
  explicit KnownPicture(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  bool ready() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();

 protected:
  void componentComplete() override;

 private:
  void read();

  QUrl source_;
  QImage image_;
};

}  // namespace ravok::design
