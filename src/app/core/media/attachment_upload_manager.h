#pragma once
// Outgoing attachments: a file is padded and encrypted into a blob in the staging folder, its
// progress kept in a row of attachment_uploads, and carried to the blob store through signed
// upload URLs, whole or in parts, so that an upload survives a restart and resumes where it
// stopped. Surface "dm" (direct and group messages, committed at the service) and "com" (server
// channels, never committed). Also copies a stored attachment at the service for forwarding.
//
// Order of calls for a direct or group message: describe (AttachmentSender), requireRoomFor, the
// pending message row, stage, run, the message with the returned Attachment, complete. For a
// channel message: stage with surface "com" and the server id, carry, the message with
// channelAttachmentWire of the result, complete. At start, and whenever the socket connects, the
// resumer calls sweep and then pending, and runs each pending row's message again.
//
// Memory stays bounded whatever the size: staging streams the plaintext (a file or bytes) through
// the sealing workers into the staging file; a part, or the whole blob, is read from the staging
// file while it is sent; the sender's own copy is opened from the staging file into the store.
// The staging file is written whole or not at all and synced before its row exists; one whose
// length is not the row's cipher_size counts as missing.
//
// Threads: the main thread; sealing and opening run on workers. Uploads take turns: one blob at a
// time, its parts one at a time. Staging is not queued. Cancelling is cooperative: the running
// upload notices at its next check, before each part, or when it fails.
// Failures: AttachmentTransferFailure values (see the tables in attachment_failure.h),
// AttachmentUploadCancelled for a cancelled upload whatever else failed, and the errors of the
// transport and the service unchanged. A failed upload keeps its row and staging file for a later
// attempt, except where noted.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/media/attachment_failure.h"
#include "core/media/blob_files.h"
#include "core/media/blob_transport.h"
#include "core/media/media_platform.h"
#include "core/media/media_store.h"
#include "core/network/attachment_api.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::media {

inline constexpr qint64 kStagingLimitBytes = 1'073'741'824;  // 1 GiB of staged ciphertext
inline constexpr qint64 kUploadDeadlineSeconds = 82'800;     // 23 hours
inline constexpr qint64 kSweepAfterSeconds = 604'800;        // 7 days

class AttachmentUploadManager {
 public:
  AttachmentUploadManager(storage::AppDatabase& database, network::AttachmentApi& api, BlobTransport& transport,
                          MediaStore& store, MediaPlatform& platform, Clock& clock = Clock::system());

  // Completes when `size` more bytes fit: stagingFull past 1 GiB of staged ciphertext (exactly
  // 1 GiB passes), lowDisk when the free space is known and below three times the size.
  QCoro::Task<void> requireRoomFor(qint64 size);

  // Encrypts the plaintext under fresh keys into the staging file and records the upload; the new
  // blob id. A file is read as it is sealed and must still hold the described size (else
  // uploadFailed); bytes are staged as given.
  QCoro::Task<QString> stage(QString conversationId, chat::v1::Attachment described, QString messageId,
                             PlainSource plaintext, std::optional<QString> serverId = std::nullopt,
                             QString surface = QString::fromLatin1(kSurfaceDm));

  // Uploads the staged blob in its turn; the final Attachment.
  QCoro::Task<chat::v1::Attachment> run(QString blobId);
  // The same, giving the whole StagedAttachment (the channel paths send its wire form).
  QCoro::Task<StagedAttachment> carry(QString blobId);
  bool isCancelled(const QString& blobId) const { return cancelled_.contains(blobId); }

  // After the message that carries the attachment went out: the staging file and the row go.
  QCoro::Task<void> complete(QString blobId);
  // Stops and discards the upload; a finished one is abandoned at the service and the sender's
  // copy removed.
  QCoro::Task<void> cancel(QString blobId);

  QCoro::Task<std::optional<storage::AttachmentUpload>> forMessage(QString messageId);
  // Every row, oldest first.
  QCoro::Task<std::vector<storage::AttachmentUpload>> pending();
  // Discards rows staged more than 7 days ago and staging files without a row (except those of a
  // stage in progress); how many went.
  QCoro::Task<int> sweep();
  QCoro::Task<qint64> stagedBytesTotal();

  // A copy of an attachment already on the service that refers to new service-side copies; the
  // keys, digest and the rest stay.
  QCoro::Task<chat::v1::Attachment> copyForForward(chat::v1::Attachment attachment);

 private:
  struct ThumbSlot {
    QString url;
    QString storageKey;
  };
  struct ThumbnailBlob {
    QByteArray ciphertext;
    QByteArray key;
  };
  using Row = storage::AttachmentUpload;

  QCoro::Task<StagedAttachment> carryUnlessCancelled(QString blobId);
  void check(const QString& blobId) const;
  QCoro::Task<std::optional<Row>> read(QString blobId);
  QCoro::Task<Row> reread(QString blobId);
  QCoro::Task<void> update(QString blobId, storage::AttachmentUploadsCompanion changes);
  QCoro::Task<std::optional<ThumbnailBlob>> thumbnailBlobFor(Row row, QString stagedPath);
  QCoro::Task<Row> mintIfNeeded(Row row, qint64 thumbSize);
  QCoro::Task<Row> putThumbnailIfMinted(Row row, std::optional<ThumbnailBlob> thumbnail);
  QCoro::Task<void> putWhole(Row row, QString stagedPath);
  QCoro::Task<Row> putParts(Row row, QString stagedPath);
  QCoro::Task<QHash<qint64, QString>> urlsFor(Row row, QList<qint64> partNumbers, bool force);
  // Puts the blob up and commits it; the committed row.
  QCoro::Task<Row> sendAndCommit(Row row, QString stagedPath);
  QCoro::Task<MediaStore::PreparedFile> prepareSendersCopy(Row row, QString stagedPath);
  QCoro::Task<void> discard(Row row);
  QCoro::Task<void> abandonQuietly(QString attachmentId);
  void forget(const QString& blobId);
  QDateTime now() const;

  storage::AppDatabase& database_;
  network::AttachmentApi& api_;
  BlobTransport& transport_;
  MediaStore& store_;
  MediaPlatform& platform_;
  Clock& clock_;

  QHash<QString, QList<network::MintedPart>> mintedParts_;
  QHash<QString, QString> wholeUploadUrls_;
  QHash<QString, ThumbSlot> thumbSlots_;
  QSet<QString> cancelled_;  // never emptied while the process runs
  QSet<QString> staging_;    // stages in progress: their files are not the sweep's
  SerialGate queue_;
};

// The owner of the sender's copy of an upload row.
MediaOwner ownerOfUpload(const storage::AttachmentUpload& row);

}  // namespace ravok::media
