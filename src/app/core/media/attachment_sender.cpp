/*
 * Builds the description of an outgoing file from its name and bytes. The size cap is checked
 * first, then the bytes are hashed, and kinds without a picture end there. For an image the bytes
 * themselves, for a video its poster frame, are decoded, shrunk and turned into a blurhash. The
 * media platform is asked for the poster frame only.
 */
#include "core/media/attachment_sender.h"

#include <cmath>
#include <stdexcept>

#include <openssl/evp.h>

#include "core/media/attachment_failure.h"
#include "core/media/blurhash.h"
#include "core/media/file_types.h"
#include "core/media/private_files.h"

namespace ravok::media {

namespace {

int roundHalfAway(double value) { return int(std::lround(value)); }

}  // namespace

ImageRaster downsampleForBlurHash(const ImageRaster& raster) {
  const int longer = std::max(raster.width, raster.height);
  if (longer <= kBlurHashLongerSide) return raster;
  // A 4000x3000 raster becomes 64x48, as 3000 * 64 / 4000 = 48. For 1000x5 the height works out at
  // 0.32, rounds to 0 and is lifted to 1, so neither divisor in the loops below is zero.
  const int width =
      std::clamp(roundHalfAway(double(raster.width) * kBlurHashLongerSide / longer), 1, kBlurHashLongerSide);
  const int height =
      std::clamp(roundHalfAway(double(raster.height) * kBlurHashLongerSide / longer), 1, kBlurHashLongerSide);
  ImageRaster out;
  out.width = width;
  out.height = height;
  out.rgba.resize(qsizetype(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Integer division rounds down, so the source row stays in range: with 3000 rows shrunk to 48,
    // y = 47 gives 2937.
    const qint64 row = qint64(raster.height) * y / height;
    for (int x = 0; x < width; ++x) {
      const qint64 column = qint64(raster.width) * x / width;
      const qint64 from = (row * raster.width + column) * 4;
      std::memcpy(out.rgba.data() + (qint64(y) * width + x) * 4, raster.rgba.constData() + from, 4);
    }
  }
  return out;
}

QByteArray sha256Of(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QCoro::Task<chat::v1::Attachment> AttachmentSender::describe(QString fileName, QByteArray bytes) {
  const chat::v1::AttachmentKind kind = kindForFilename(fileName);
  const qint64 cap = capFor(kind);
  if (bytes.size() > cap) throw AttachmentTransferFailure::tooLarge(fileName, cap);

  chat::v1::Attachment attachment;
  attachment.set_filename(fileName.toStdString());
  attachment.set_kind(kind);
  attachment.set_size(quint64(bytes.size()));
  auto hash = [bytes] { return sha256Of(bytes); };
  attachment.set_digest((co_await offThread(std::move(hash))).toStdString());

  QByteArray preview;
  std::optional<qint64> durationMs;
  if (kind == chat::v1::ATTACHMENT_KIND_IMAGE) {
    preview = bytes;
  } else if (kind == chat::v1::ATTACHMENT_KIND_VIDEO) {
    const std::optional<VideoPoster> poster = co_await platform_.posterFrame(bytes, fileName);
    if (!poster) co_return attachment;
    preview = poster->bytes;
    durationMs = poster->durationMs;
  } else {
    co_return attachment;
  }

  const std::optional<ImageRaster> raster = co_await rasterizeWithEngine(std::move(preview));
  if (raster) {
    // Only the blurhash uses the small raster; the width and height sent are those of the full
    // one.
    const ImageRaster small = downsampleForBlurHash(*raster);
    attachment.set_blurhash(encodeBlurHash(small.rgba, small.width, small.height).toStdString());
    attachment.set_width(quint32(raster->width));
    attachment.set_height(quint32(raster->height));
  } else if (kind == chat::v1::ATTACHMENT_KIND_IMAGE) {
    throw AttachmentTransferFailure::of(AttachmentProblem::unreadableImage);
  }
  // The field is unsigned: a negative duration would wrap to a huge number, so it becomes 0.
  if (durationMs) attachment.set_duration(quint64(std::max<qint64>(*durationMs, 0)));
  co_return attachment;
}

}  // namespace ravok::media
