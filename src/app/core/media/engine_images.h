#pragma once
// Decoding pictures without costing more memory than their use needs: straight at a bounded size
// where the format allows (JPEG scales while it decodes), with the EXIF orientation applied alike
// everywhere, and with Qt's allocation limit for one decoded picture set to 256 MiB, so a
// 48-megapixel photo decodes while a decompression bomb fails as unreadable.
// Threads: decodePicture runs on any thread; the tasks decode on the media layer's file workers.
// Failures: an unreadable picture gives none.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::media {

inline constexpr int kImageAllocationLimitMiB = 256;

// Raw pixels: RGBA, four bytes per pixel, rows from the top without padding.
struct ImageRaster {
  QByteArray rgba;
  int width = 0;
  int height = 0;
  bool operator==(const ImageRaster&) const = default;
};

// Sets Qt's limit for one decoded picture (once per process; later calls do nothing).
void applyImageAllocationLimit();

// Decodes the picture in `source` upright, at the size `targetFor` gives for its upright size.
std::optional<QImage> decodePicture(QIODevice& source, const std::function<QSize(QSize upright)>& targetFor);

// The picture at its own size as RGBA.
std::optional<ImageRaster> rasterize(const QByteArray& encoded);
// The picture of a file at its own size, upright, read as the decoder needs it (never the whole
// file at once) and within the allocation limit.
std::optional<QImage> decodePictureFile(const QString& path);
// The thumbnail JPEG of a picture, decoded straight at the thumbnail size.
std::optional<QByteArray> thumbnailOf(const QByteArray& encoded);

// These on a worker.
QCoro::Task<std::optional<ImageRaster>> rasterizeWithEngine(QByteArray encoded);
QCoro::Task<std::optional<QImage>> decodePictureFileOnWorker(QString path);
QCoro::Task<std::optional<QByteArray>> thumbnailWithEngine(QByteArray encoded);

}  // namespace ravok::media
