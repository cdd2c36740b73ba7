#pragma once
// The small JPEG that travels beside a picture or video: at most 512 pixels on its longer side and,
// as a rule, at most 40 KiB; never more than 128 KiB. Pure functions, usable from any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>

namespace ravok::media {

inline constexpr int kThumbnailLongerSide = 512;
inline constexpr qsizetype kThumbnailGoodBytes = 40'960;
inline constexpr qsizetype kThumbnailMaxBytes = 131'072;
inline constexpr int kThumbnailQualities[] = {80, 65, 50, 35};

// The thumbnail's size for a picture of this size: unchanged up to 512 on the longer side, else
// both sides scaled to make it 512 (rounded half away from zero, each side within 1 to 512).
QSize thumbnailTargetSize(int width, int height);

// Encodes a picture as JPEG at a quality from 0 to 100; empty on failure.
using JpegEncoder = std::function<QByteArray(const QImage& image, int quality)>;

// Qt's JPEG writer, whose chroma sampling is 4:2:0.
QByteArray encodeJpeg(const QImage& image, int quality);

// The thumbnail of tightly packed RGBA pixels: scaled down (averaging) to the target size, then
// the first encoding of the quality ladder 80, 65, 50, 35 that fits 40 KiB; else the quality-35
// one when it fits 128 KiB; else none. None too for a side below 1 or too few bytes.
std::optional<QByteArray> encodeThumbnailJpeg(const QByteArray& rgba, int width, int height,
                                              const JpegEncoder& encoder = encodeJpeg);

}  // namespace ravok::media
