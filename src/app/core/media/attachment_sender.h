#pragma once
// An outgoing file becomes its Attachment description before it is staged: kind by its name,
// the size cap of that kind, SHA-256 of the bytes, and from its picture (for a video, the poster
// frame) the width, height and blurhash; for a video also its duration.
//
// Threads: the main thread; hashing and decoding run on workers. Failures: tooLarge above the
// kind's cap (a file of exactly the cap passes), unreadableImage for a picture that does not
// decode; a video whose poster frame fails simply goes without a preview.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/media/engine_images.h"
#include "core/media/media_platform.h"

namespace ravok::media {

inline constexpr int kBlurHashLongerSide = 64;

// The raster as it is when its longer side is at most 64 pixels; else scaled (nearest neighbour)
// to 64 on the longer side, each side rounded half away from zero and kept within 1 to 64.
ImageRaster downsampleForBlurHash(const ImageRaster& raster);

// SHA-256 through OpenSSL (32 bytes).
QByteArray sha256Of(const QByteArray& bytes);

class AttachmentSender {
 public:
  explicit AttachmentSender(MediaPlatform& platform) : platform_(platform) {}

  QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes);

 private:
  MediaPlatform& platform_;
};

}  // namespace ravok::media
