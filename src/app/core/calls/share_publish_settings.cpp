/*
 * Derives the capture size, frame rate and two encoding layers of a share from its source and
 * quality. forSource does the arithmetic once and stores the results; the other methods only read
 * them. The sizing key steers most choices: a source measured by its shorter side gets 30 frames,
 * vp8 and both layers, one measured by height gets vp9 and the main layer alone.
 */
#include "core/calls/share_publish_settings.h"

#include <algorithm>
#include <cmath>

namespace ravok::calls {

namespace {

// Frames of at least this many pixels (1920 × 1080) are trimmed by a few columns.
constexpr qint64 fullHdArea = 2073600;

int bitrateOf(ShareSizeKey key, int row, bool above30) {
  if (key == ShareSizeKey::height) {
    if (row == 720) return above30 ? 7500000 : 5000000;
    return above30 ? 12000000 : 8000000;
  }
  if (row == 540) return above30 ? 3750000 : 2500000;
  if (row == 720) return above30 ? 6000000 : 4000000;
  return above30 ? 9000000 : 6000000;
}

// Maps a target that fits no row onto the closest one for the bit rate only; the scale still uses
// the exact target. A target of 900 lies 180 from both 720 and 1080 and takes 720.
int nearestRow(ShareSizeKey key, int target) {
  const QList<int> rows = key == ShareSizeKey::height ? QList<int>{720, 1080} : QList<int>{540, 720, 1080};
  int best = rows.first();
  for (const int row : rows) {
    if (std::abs(row - target) < std::abs(best - target)) best = row;  // a tie keeps the smaller row
  }
  return best;
}

// An odd result goes up, never down: 853.3 rounds to 853 and becomes 854.
int roundToEven(double value) {
  const int rounded = int(std::round(value));
  return rounded % 2 == 0 ? rounded : rounded + 1;
}

}  // namespace

int heightOf(ShareQuality quality) { return quality == ShareQuality::smooth ? 720 : 1080; }
int frameRateOf(ShareQuality quality) { return quality == ShareQuality::clear ? 30 : 60; }

int CaptureSource::publishSize() const { return sizeKey == ShareSizeKey::height ? height : std::min(width, height); }

bool CaptureSource::operator==(const CaptureSource& other) const {
  return id == other.id && name == other.name && width == other.width && height == other.height &&
         primary == other.primary && sizeKey == other.sizeKey && isWindow == other.isWindow;
}

SharePublishSettings SharePublishSettings::forSource(bool desktopBuild, ShareQuality quality,
                                                     const CaptureSource& source) {
  const bool phone = source.sizeKey == ShareSizeKey::shortSide;
  const int publishSize = source.publishSize();
  // Capped by the source so that nothing is scaled up: a window 600 high stays at 600 with a scale
  // of 1.
  const int target = std::min(heightOf(quality), publishSize);
  const int row = nearestRow(source.sizeKey, target);
  const int frameRate = phone ? 30 : frameRateOf(quality);
  // The scale as the fraction num / den (never below 1), kept exact for the trim below.
  const bool scaled = target > 0 && publishSize > target;
  // 64 bits, because the products below outgrow an int. The condition on `scaled` also keeps `den`
  // from being 0.
  const qint64 num = scaled ? publishSize : 1;
  const qint64 den = scaled ? target : 1;
  const double scale = double(num) / double(den);
  const std::optional<QString> mode = phone ? std::nullopt : std::optional<QString>(QStringLiteral("L1T1"));

  SharePublishSettings settings;
  settings.sizeKey_ = source.sizeKey;
  settings.height_ = source.height;
  settings.frameRate_ = frameRate;
  const int maxBitrate = bitrateOf(source.sizeKey, row, frameRate > 30);
  settings.main_ = VideoLayer{QStringLiteral("h"), frameRate, maxBitrate, maxBitrate / 20, mode, scale, true};
  // The larger divisor wins, so the small copy is at most about 360 on the publish size and at
  // most half the main layer. A size of 1080 sent at 720 gives max(3, 2 × 1.5) = 3; an unscaled
  // 480 gives max(1.33, 2) = 2.
  settings.small_ = VideoLayer{QStringLiteral("q"),
                               std::min(frameRate, 15),
                               300000,
                               std::nullopt,
                               mode,
                               std::max(publishSize / 360.0, 2 * scale),
                               true};

  // A whole screen whose scaled frame reaches 1920 × 1080 pixels loses 2 or 4 scaled columns.
  // With the scale num / den: (w / s) × (h / s) = w × h × den² / num².
  qint64 width = source.width;
  if (desktopBuild && !source.isWindow && !phone) {
    const qint64 w = source.width;
    const qint64 h = source.height;
    if (w * h * den * den >= fullHdArea * num * num) {
      // Takes the smaller trim that brings the scaled area below the limit; when neither does, the
      // width stays as it is.
      for (const qint64 d : {2, 4}) {
        if (h * den * (w * den - d * num) < fullHdArea * num * num) {
          // Converts d scaled columns to source columns, rounded up so that the trim is not too
          // small. For 2560 × 1440 sent at 1080, num / den is 1440 / 1080 and d is 2: (2880 +
          // 1079) / 1080 = 3, so the width becomes 2557 and the scaled width 1918.
          width = w - (d * num + den - 1) / den;
          break;
        }
      }
    }
  }
  settings.width_ = int(width);
  return settings;
}

QString SharePublishSettings::videoCodec() const {
  return sendsSmallCopy() ? QStringLiteral("vp8") : QStringLiteral("vp9");
}

QList<VideoLayer> SharePublishSettings::layers() const {
  if (sendsSmallCopy()) return {small_, main_};
  return {main_};
}

// Starts from the trimmed width, so the declared size matches what is captured; a layer without a
// scale counts as unscaled.
std::pair<int, int> SharePublishSettings::dimensionsOf(const VideoLayer& layer) const {
  const double scale = layer.scaleResolutionDownBy.value_or(1.0);
  return {roundToEven(width_ / scale), roundToEven(height_ / scale)};
}

bool SharePublishSettings::operator==(const SharePublishSettings& other) const {
  return sizeKey_ == other.sizeKey_ && height_ == other.height_ && width_ == other.width_ &&
         frameRate_ == other.frameRate_ && main_ == other.main_ && small_ == other.small_;
}

}  // namespace ravok::calls
