#pragma once
// Received attachments: fetched through a download grant, decrypted, checked and stored, unless
// the store holds them already; downloads pause when the disk is nearly full; and an attachment's
// download window.
//
// A download streams: the blob goes to a private temporary file as it arrives, while a thread of
// its own decrypts it segment by segment into the store's temporary file and another hashes the
// plaintext, so that transfer, decryption and digest overlap and memory stays bounded at any size.
// The file takes its place in the store (atomically) only after every check passed; two downloads
// of one file never interleave, each writes whole files of its own. The result is the stored
// file: callers that need the bytes read it.
//
// Threads: the main thread, with the workers above. Failures: AttachmentTransferFailure
// (unavailable, unopenable for direct files, photoUnopenable for channel files),
// DownloadPausedException, and the transport's and the service's other errors unchanged.

#include <QDateTime>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/base/clock.h"
#include "core/media/attachment_failure.h"
#include "core/media/blob_transport.h"
#include "core/media/media_platform.h"
#include "core/media/media_store.h"
#include "core/network/attachment_api.h"

namespace ravok::media {

class ArrivingBlob;

inline constexpr qint64 kDownloadFloorBytes = 209'715'200;  // 200 MiB stay free

// The window of an attachment: none for an expiresAt below 1; closed once now reaches it.
std::optional<QDateTime> windowCloses(const chat::v1::Attachment& attachment);
bool isPastWindow(const chat::v1::Attachment& attachment, qint64 nowMs);

class DownloadPauseGuard {
 public:
  explicit DownloadPauseGuard(MediaPlatform& platform) : platform_(platform) {}
  // Throws DownloadPausedException unless the free space (when known) less `size` stays at least
  // 200 MiB.
  QCoro::Task<void> ensureRoomFor(qint64 size);

 private:
  MediaPlatform& platform_;
};

// Streams one granted blob into the store (see above); shared by both downloaders.
class BlobFetch {
 public:
  BlobFetch(BlobTransport& transport, MediaStore& store) : transport_(transport), store_(store) {}

  struct Request {
    QString url;
    QByteArray key;
    qint64 size = 0;
    std::optional<QByteArray> digest;  // checked when given
    std::optional<QDateTime> expiresAt;
    QString fileName;
    MediaOwner owner;
    QString storageKey;
  };
  // The stored file. A blob that does not open, is short or has another digest throws `badBlob`.
  QCoro::Task<QString> fetch(Request request, AttachmentProblem badBlob, BlobProgress onProgress);

 private:
  // Opens the blob as it arrives into the store; the transfer's writer is released however that ends.
  QCoro::Task<QString> save(Request request, std::shared_ptr<ArrivingBlob> arriving);

  BlobTransport& transport_;
  MediaStore& store_;
};

class AttachmentDownloader {
 public:
  AttachmentDownloader(network::AttachmentApi& api, BlobTransport& transport, MediaStore& store,
                       DownloadPauseGuard& guard, Clock& clock = Clock::system());

  // The stored file of a direct or group message's attachment, downloaded when missing.
  QCoro::Task<QString> download(chat::v1::Attachment attachment, MediaOwner owner, BlobProgress onProgress = {});

 private:
  network::AttachmentApi& api_;
  MediaStore& store_;
  DownloadPauseGuard& guard_;
  Clock& clock_;
  BlobFetch fetch_;
};

class ChannelAttachmentDownloader {
 public:
  ChannelAttachmentDownloader(network::ChannelAttachmentApi& api, BlobTransport& transport, MediaStore& store,
                              DownloadPauseGuard& guard);

  // The stored file of a channel message's attachment, downloaded when missing. No digest travels
  // on this surface: the length is checked.
  QCoro::Task<QString> download(QString channelId, QString fileName, QString messageId, qint64 size, QString storageKey,
                                std::optional<QDateTime> expiresAt = std::nullopt, BlobProgress onProgress = {});

 private:
  network::ChannelAttachmentApi& api_;
  MediaStore& store_;
  DownloadPauseGuard& guard_;
  BlobFetch fetch_;
};

}  // namespace ravok::media
