/*
 * Finds one telling colour in a picture and turns it into a pale or deep background tone.
 * setUserId() looks up cached bytes under the user's known stamp, decodes them small and lets
 * primaryColourOf() sort the pixels into coarse colour buckets. The result stays in primary_, from
 * which light() and dark() derive their tones on each call. A missing service, stamp or picture
 * leaves primary_ empty, and both then return an invalid QColor.
 */
#include "features/people/profile_strip.h"

#include <QBuffer>
#include <QImageReader>
#include <array>

namespace ravok::people {
namespace {

constexpr int kSampleSide = 48;
// 4 bits a channel: 4096 buckets.
constexpr int kBucketBits = 4;
constexpr int kBuckets = 1 << (3 * kBucketBits);

struct Bucket {
  qint64 count = 0;
  qint64 r = 0, g = 0, b = 0;
};

}  // namespace

std::optional<QRgb> primaryColourOf(const QImage& picture) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return std::nullopt;
  QImage sample = picture.width() > kSampleSide || picture.height() > kSampleSide
                      ? picture.scaled(kSampleSide, kSampleSide, Qt::KeepAspectRatio, Qt::FastTransformation)
                      : picture;
  // The scan lines are read as QRgb below, which needs 32-bit pixels with unpremultiplied
  // channels.
  sample = sample.convertToFormat(QImage::Format_ARGB32);
  std::vector<Bucket> buckets(kBuckets);
  qint64 seen = 0;
  for (int y = 0; y < sample.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
    for (int x = 0; x < sample.width(); ++x) {
      const QRgb p = line[x];
      if (qAlpha(p) < 128) continue;
      constexpr int shift = 8 - kBucketBits;
      // The top four bits of each channel form the index: red 200, green 100, blue 50 give 12, 6
      // and 3, so 12 * 256 + 6 * 16 + 3 = 3171. The highest is 4095, the last bucket.
      const int key =
          ((qRed(p) >> shift) << (2 * kBucketBits)) | ((qGreen(p) >> shift) << kBucketBits) | (qBlue(p) >> shift);
      Bucket& bucket = buckets[size_t(key)];
      ++bucket.count;
      bucket.r += qRed(p);
      bucket.g += qGreen(p);
      bucket.b += qBlue(p);
      ++seen;
    }
  }
  if (seen == 0) return std::nullopt;
  // A colourful bucket outweighs a grey one several times its size, as the eye takes a picture's
  // colour from its hues rather than its background.
  double best = -1;
  QRgb chosen = 0;
  for (const Bucket& bucket : buckets) {
    if (bucket.count == 0) continue;
    const QColor mean(int(bucket.r / bucket.count), int(bucket.g / bucket.count), int(bucket.b / bucket.count));
    const double saturation = mean.hsvSaturationF() * std::min(1.0, double(mean.valueF()) * 2);
    // 1000 grey pixels score 100, while 50 pixels at saturation 0.5 weigh 3 each and win with 150.
    // Saturation was already scaled down for values below 0.5, so near-black counts as grey.
    const double weight = saturation < 0.12 ? 0.1 : 1 + 4 * saturation;
    const double score = double(bucket.count) * weight;
    if (score > best) {
      best = score;
      chosen = mean.rgb();
    }
  }
  return chosen;
}

QRgb containerTone(QRgb primary, bool dark) {
  const QColor seed = QColor::fromRgb(primary).toHsl();
  const double s = double(seed.hslSaturationF());
  // Near-greys stay grey instead of gaining a strong hue; the rest is pulled into range, 0.2 up to
  // 0.35 and 0.9 down to 0.75.
  const double saturation = s < 0.12 ? s : std::clamp(s, 0.35, 0.75);
  // Qt reports hue -1 for an achromatic colour, which is raised to 0 here.
  return QColor::fromHslF(std::max(0.0f, seed.hslHueF()), float(saturation), dark ? 0.30f : 0.88f).rgb();
}

std::optional<QRgb> primaryFromMemory(const design::FaceServices* services, const QString& userId) {
  if (!services || !services->directory() || !services->cache() || userId.isEmpty()) return std::nullopt;
  const std::optional<QString> stamp = services->directory()->knownStamp(design::FaceKind::user, userId);
  if (!stamp || stamp->isEmpty()) return std::nullopt;
  std::optional<QByteArray> bytes = services->cache()->peekBytes(design::FaceKind::user, userId, *stamp);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  QBuffer buffer(&*bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The scaled size must be set before read(). When the size is not known up front, the picture is
  // decoded whole and primaryColourOf() shrinks it; a failed decode gives a null image and so no
  // colour.
  if (size.isValid() && (size.width() > kSampleSide || size.height() > kSampleSide)) {
    reader.setScaledSize(size.scaled(kSampleSide, kSampleSide, Qt::KeepAspectRatio));
  }
  return primaryColourOf(reader.read());
}

QColor ProfileStripModel::light() const {
  return primary_ ? QColor::fromRgb(containerTone(*primary_, false)) : QColor();
}

QColor ProfileStripModel::dark() const { return primary_ ? QColor::fromRgb(containerTone(*primary_, true)) : QColor(); }

void ProfileStripModel::setUserId(const QString& userId) {
  // Repeating the same id does not look again, even if the picture has reached the cache since. An
  // empty id passes through and clears the tint.
  if (userId == userId_ && !userId.isEmpty()) return;
  userId_ = userId;
  primary_ = primaryFromMemory(services_, userId_);
  emit changed();
}

}  // namespace ravok::people
