/*
 * Raw RGBA pixels are wrapped as an image, shrunk when too large, then handed to the encoder at
 * falling qualities until a result is small enough. No state is kept between calls.
 */
#include "core/media/thumbnails.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace ravok::media {

QSize thumbnailTargetSize(int width, int height) {
  const int longer = std::max(width, height);
  if (longer <= kThumbnailLongerSide) return QSize(width, height);
  const auto side = [longer](int value) {
    // A 4000 by 3 picture scales to 512 by 0.384; the short side rounds to 0 and the clamp lifts
    // it to 1, since an image with a zero side is null.
    return int(std::clamp<long>(std::lround(double(value) * kThumbnailLongerSide / longer), 1, kThumbnailLongerSide));
  };
  return QSize(side(width), side(height));
}

QByteArray encodeJpeg(const QImage& image, int quality) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return jpeg;
}

std::optional<QByteArray> encodeThumbnailJpeg(const QByteArray& rgba, int width, int height,
                                              const JpegEncoder& encoder) {
  if (width < 1 || height < 1 || qint64(rgba.size()) < qint64(width) * height * 4) return std::nullopt;
  // The image borrows the caller's bytes without copying, so rgba has to stay alive and unchanged
  // until encoding ends.
  QImage image(reinterpret_cast<const uchar*>(rgba.constData()), width, height, qsizetype(width) * 4,
               QImage::Format_RGBA8888);
  const QSize target = thumbnailTargetSize(width, height);
  if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray last;
  for (const int quality : kThumbnailQualities) {
    last = encoder(image, quality);
    if (!last.isEmpty() && last.size() <= kThumbnailGoodBytes) return last;
  }
  if (!last.isEmpty() && last.size() <= kThumbnailMaxBytes) return last;
  return std::nullopt;
}

}  // namespace ravok::media
