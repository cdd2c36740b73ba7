/*
 * Decodes an image strictly by its file suffix, whatever the content; no suffix or a failed read
 * gives a null image.
 */
#include "core/base/known_image.h"

#include <QFileInfo>
#include <QImageReader>

namespace ravok {

QImage readKnownImage(const QString& path) {
  const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
  if (format.isEmpty()) return {};
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace ravok
