/*
 * Decodes pictures from memory or from a file, upright and at a size that the caller's function
 * chooses. Every path ends in decodePicture; the in-memory forms wrap the bytes in a buffer and
 * pack the result into an ImageRaster, from which the thumbnail is encoded. The task forms run the
 * plain functions through offThread, with the argument copied into the closure.
 */
#include "core/media/engine_images.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstring>

#include "core/media/private_files.h"
#include "core/media/thumbnails.h"

namespace ravok::media {

// The static's initialiser runs once even when several threads arrive together. The limit holds
// for every QImageReader in the process.
void applyImageAllocationLimit() {
  static const bool applied = [] {
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
    return true;
  }();
  Q_UNUSED(applied);
}

std::optional<QImage> decodePicture(QIODevice& source, const std::function<QSize(QSize upright)>& targetFor) {
  applyImageAllocationLimit();
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  // The size is asked of the reader before decoding; it is invalid when the format cannot tell it.
  const QSize stored = reader.size();
  // Qt's 270° value contains the 90° bit too, so this test covers each orientation that swaps the
  // sides. A picture stored 4000 × 3000 is then 3000 × 4000 upright, and a target of 300 × 400 is
  // set as 400 × 300.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (stored.isValid()) {
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize target = targetFor(upright);
    // The reader scales the picture as stored and turns it afterwards.
    if (target != upright) reader.setScaledSize(turned ? target.transposed() : target);
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Without a size beforehand the picture was decoded in full, so it is scaled only now and
  // briefly costs its full memory. It is already turned, so its size is the upright one.
  if (!stored.isValid()) {
    const QSize target = targetFor(image.size());
    if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

namespace {

// The picture in `encoded`, decoded at the target size and packed as RGBA rows without padding.
std::optional<ImageRaster> decodeToRaster(const QByteArray& encoded, const std::function<QSize(QSize)>& targetFor) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<QImage> image = decodePicture(buffer, targetFor);
  if (!image) return std::nullopt;
  // Fixes the byte order as R, G, B, A whatever format the decoder chose; the result is null when
  // its memory cannot be had.
  const QImage rgba = image->convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return std::nullopt;
  const qsizetype row = qsizetype(rgba.width()) * 4;
  ImageRaster raster{QByteArray(row * rgba.height(), Qt::Uninitialized), rgba.width(), rgba.height()};
  // Copied row by row, because a QImage's rows may be longer than their pixels while the raster
  // promises no padding.
  for (int y = 0; y < rgba.height(); ++y) std::memcpy(raster.rgba.data() + y * row, rgba.constScanLine(y), size_t(row));
  return raster;
}

}  // namespace

std::optional<ImageRaster> rasterize(const QByteArray& encoded) {
  return decodeToRaster(encoded, [](QSize upright) { return upright; });
}

std::optional<QImage> decodePictureFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return decodePicture(file, [](QSize upright) { return upright; });
}

// The target is worked out from the upright sides, so a photo turned by its orientation tag gets a
// thumbnail of the right shape. The encoder takes the sides of the decoded raster, not the target.
std::optional<QByteArray> thumbnailOf(const QByteArray& encoded) {
  const auto target = [](QSize upright) { return thumbnailTargetSize(upright.width(), upright.height()); };
  const std::optional<ImageRaster> raster = decodeToRaster(encoded, target);
  if (!raster) return std::nullopt;
  return encodeThumbnailJpeg(raster->rgba, raster->width, raster->height);
}

QCoro::Task<std::optional<ImageRaster>> rasterizeWithEngine(QByteArray encoded) {
  auto work = [encoded] { return rasterize(encoded); };
  co_return co_await offThread(std::move(work));
}

QCoro::Task<std::optional<QImage>> decodePictureFileOnWorker(QString path) {
  auto work = [path] { return decodePictureFile(path); };
  co_return co_await offThread(std::move(work));
}

QCoro::Task<std::optional<QByteArray>> thumbnailWithEngine(QByteArray encoded) {
  auto work = [encoded] { return thumbnailOf(encoded); };
  co_return co_await offThread(std::move(work));
}

}  // namespace ravok::media
