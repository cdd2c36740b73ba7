/*
 * Draws one picture from a local file or resource. The source is resolved to a path, read through
 * a cache shared by all items, and painted at the item's size. Reading waits for component
 * completion; after that, each changed source is read at once.
 */
#include "shared/design/widgets/known_picture.h"

#include <QHash>
#include <QPainter>
#include <QQmlContext>
#include <QQmlFile>

#include "core/base/known_image.h"

namespace ravok::design {

namespace {

// Each picture is read once: the mark is drawn on several pages and again at each theme switch.
QImage pictureAt(const QString& path) {
  // Keyed by path and never emptied. A failed read is kept too, as a null image, so it is not
  // retried.
  static QHash<QString, QImage> read;
  auto found = read.constFind(path);
  if (found == read.cend()) found = read.insert(path, readKnownImage(path));
  return *found;
}

}  // namespace

KnownPicture::KnownPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void KnownPicture::setSource(const QUrl& source) {
  if (source == source_) return;
  source_ = source;
  if (isComponentComplete()) read();
  emit sourceChanged();
}

void KnownPicture::componentComplete() {
  QQuickPaintedItem::componentComplete();
  read();
  // `ready` notifies through this signal too, and may have changed only with the read above.
  emit sourceChanged();
}

void KnownPicture::read() {
  const QQmlContext* context = qmlContext(this);
  const QUrl resolved = context ? context->resolvedUrl(source_) : source_;
  const QString path = QQmlFile::urlToLocalFileOrQrc(resolved);
  // A URL that is neither local nor a resource gives an empty path and clears the picture.
  image_ = path.isEmpty() ? QImage() : pictureAt(path);
  update();
}

void KnownPicture::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

}  // namespace ravok::design
