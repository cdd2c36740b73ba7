/*
 * Computes pixel bounds for a box, carries them with the file path inside an image URL, and
 * decodes the file within them when Qt Quick asks. A view's BoundedImage becomes a URL through
 * url(); the provider gets the id part back, parses it with fromId and passes boundedTarget to
 * decodePicture. url() and fromId must change together, as one reads what the other writes.
 */
#include "core/media/bounded_image.h"

#include <QFile>
#include <QHashFunctions>
#include <cmath>

#include "core/media/engine_images.h"

namespace ravok::media {

int boundFor(double logicalSide, double devicePixelRatio) {
  const double physical = logicalSide * devicePixelRatio;
  // Settled before the cast, since converting a NaN, infinite or too large double to int is
  // undefined.
  if (!std::isfinite(physical) || physical >= kMaxBound) return kMaxBound;
  return std::max(1, int(std::ceil(physical)));
}

QSize boundedTarget(QSize own, int maxWidth, int maxHeight) {
  if (own.width() <= maxWidth && own.height() <= maxHeight) return own;
  // The tighter side decides: 8000 × 6000 within 450 × 300 has the ratios 0.05625 and 0.05, so it
  // becomes 400 × 300. The clamp below keeps a very thin picture at least one pixel wide and high.
  const double scale = std::min(double(maxWidth) / own.width(), double(maxHeight) / own.height());
  const int width = std::clamp(int(std::floor(own.width() * scale)), 1, maxWidth);
  const int height = std::clamp(int(std::floor(own.height() * scale)), 1, maxHeight);
  return QSize(width, height);
}

BoundedImage BoundedImage::forBox(QString file, QSizeF box, double devicePixelRatio) {
  return BoundedImage{std::move(file), boundFor(box.width(), devicePixelRatio),
                      boundFor(box.height(), devicePixelRatio)};
}

QUrl BoundedImage::url() const {
  // The URL-safe alphabet has no slash, percent sign or hash, so any path fits in one URL segment.
  const QByteArray path = file.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QUrl(QStringLiteral("image://%1/%2x%3/%4")
                  .arg(QLatin1String(BoundedImageProvider::kProviderId))
                  .arg(maxWidth)
                  .arg(maxHeight)
                  .arg(QString::fromLatin1(path)));
}

std::optional<BoundedImage> BoundedImage::fromId(const QString& id) {
  const qsizetype slash = id.indexOf(u'/');
  if (slash < 0) return std::nullopt;
  // value() gives an empty string for a missing part, which toInt rejects; the size check turns
  // away a third part.
  const QStringList bounds = id.left(slash).split(u'x');
  bool widthOk = false, heightOk = false;
  const int width = bounds.value(0).toInt(&widthOk);
  const int height = bounds.value(1).toInt(&heightOk);
  if (bounds.size() != 2 || !widthOk || !heightOk || width < 1 || height < 1) return std::nullopt;
  // Decoding stops at a bad character, so a damaged id names no file instead of a different one.
  const auto decoded = QByteArray::fromBase64Encoding(
      id.mid(slash + 1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return BoundedImage{QString::fromUtf8(decoded.decoded), width, height};
}

QString BoundedImage::toString() const {
  return QStringLiteral("BoundedImage(%1, %2×%3)").arg(file, QString::number(maxWidth), QString::number(maxHeight));
}

size_t qHash(const BoundedImage& image, size_t seed) {
  return qHashMulti(seed, image.file, image.maxWidth, image.maxHeight);
}

BoundedImageProvider::BoundedImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

// The requested size is ignored, because the bounds come from the id; `size` reports the decoded
// picture, not the stored one.
QImage BoundedImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  const std::optional<BoundedImage> image = BoundedImage::fromId(id);
  if (!image) return {};
  QFile file(image->file);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const auto target = [&image](QSize own) { return boundedTarget(own, image->maxWidth, image->maxHeight); };
  std::optional<QImage> decoded = decodePicture(file, target);
  if (!decoded) return {};
  if (size) *size = decoded->size();
  return std::move(*decoded);
}

}  // namespace ravok::media
