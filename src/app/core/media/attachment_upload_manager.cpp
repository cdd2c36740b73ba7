/*
 * Stages, uploads, resumes, cancels and clears away encrypted attachment blobs. The database row
 * is the lasting state: each upload step writes its result there and goes on with the row read
 * back, so a later run can tell what is already done. Signed URLs live only in the in-memory maps,
 * keyed by blob id, and are requested again when they are gone. The set of cancelled ids ties
 * cancel to a running upload, which looks at it between its awaits; the set of ids being staged
 * ties stage to sweep.
 */
#include "core/media/attachment_upload_manager.h"

#include <QBuffer>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <algorithm>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_keys.h"
#include "core/crypto/attachment_padding.h"
#include "core/media/attachment_wire.h"
#include "core/media/engine_images.h"
#include "core/media/file_types.h"
#include "core/media/media_log.h"
#include "core/media/private_files.h"
#include "core/media/upload_queries.h"

namespace ravok::media {

using chat::v1::Attachment;
using network::UploadedPart;
using storage::AttachmentUploadsCompanion;

namespace {

using Problem = AttachmentProblem;

AttachmentTransferFailure failure(Problem problem) { return AttachmentTransferFailure::of(problem); }

QString freshId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::string asBytes(const QByteArray& bytes) { return bytes.toStdString(); }

// The stored description lacks the storage key, the blob key and the expiry; they are filled in
// here from the row and the caller's expiry, so the result is complete only for a minted upload.
StagedAttachment stagedOf(const storage::AttachmentUpload& row, const QDateTime& expiry) {
  StagedAttachment staged;
  staged.attachment = attachmentFromBytes(row.described);
  staged.attachment.set_storagekey(row.storageKey.value_or(QString()).toStdString());
  staged.attachment.set_key(asBytes(row.blobKey));
  staged.attachment.set_expiresat(expiry.toSecsSinceEpoch());
  staged.attachmentId = row.attachmentId.value_or(QString());
  staged.parts = partsFromJson(row.partsJson);
  return staged;
}

// Whether the thumbnail can be made from the plaintext in memory: the sizes that describing lets
// through. (A bigger file came some other way and goes without one.)
bool thumbnailFits(const Attachment& described) { return qint64(described.size()) <= capFor(described.kind()); }

}  // namespace

// Any surface other than the channel one counts as a direct conversation. Preparing the sender's
// copy and removing it both take the owner from here, so the two name the same one.
MediaOwner ownerOfUpload(const storage::AttachmentUpload& row) {
  return row.surface == QLatin1String(kSurfaceCom) ? MediaOwner::channel(row.conversationId, row.messageId)
                                                   : MediaOwner::direct(row.conversationId, row.messageId);
}

// All six collaborators are kept by reference and used across suspensions, so they must outlive
// the manager and its running coroutines.
AttachmentUploadManager::AttachmentUploadManager(storage::AppDatabase& database, network::AttachmentApi& api,
                                                 BlobTransport& transport, MediaStore& store, MediaPlatform& platform,
                                                 Clock& clock)
    : database_(database), api_(api), transport_(transport), store_(store), platform_(platform), clock_(clock) {}

QDateTime AttachmentUploadManager::now() const { return QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC); }

// The size is added to the ciphertext already staged. When the platform cannot tell the free
// space, that check is skipped; otherwise a 300 MiB file needs at least 900 MiB free.
QCoro::Task<void> AttachmentUploadManager::requireRoomFor(qint64 size) {
  const qint64 staged = co_await stagedBytesTotal();
  if (size + staged > kStagingLimitBytes) throw failure(Problem::stagingFull);
  const std::optional<qint64> free = co_await platform_.freeDiskBytes();
  if (free && *free < 3 * size) throw failure(Problem::lowDisk);
}

QCoro::Task<QString> AttachmentUploadManager::stage(QString conversationId, Attachment described, QString messageId,
                                                    PlainSource plaintext, std::optional<QString> serverId,
                                                    QString surface) {
  crypto::AttachmentKeys keys = crypto::generateAttachmentKeys();
  // The row needs the raw key, and the key object is moved into the sealing job further down, so
  // the copy has to be taken first.
  const QByteArray blobKey = keys.blobKey.exposeCopy();
  const QString blobId = freshId();
  // A source with a path is trusted to have the described size, and sealing reports a file that
  // differs; bytes in memory are measured directly.
  const qint64 size = plaintext.path.isEmpty() ? plaintext.bytes.size() : qint64(described.size());
  // The length follows from the plaintext size alone, so it is known before sealing. It is stored
  // in the row, and carryUnlessCancelled later compares the staging file with it.
  const qint64 cipherSize = crypto::blob::blobSize(crypto::paddedLength(size));
  // The id is noted before the file can exist. Without it a sweep running now would find a file
  // that has no row yet and delete it. The guard below takes the id out again on return and on an
  // exception alike.
  staging_.insert(blobId);
  struct Done {
    QSet<QString>& staging;
    QString id;
    ~Done() { staging.remove(id); }
  } done{staging_, blobId};

  auto key = std::make_shared<crypto::SecretBytes>(std::move(keys.blobKey));
  auto seal = [plaintext = std::move(plaintext), size, key](QFile& out) {
    return sealIntoFile(plaintext, size, *key, out);
  };
  // Only a changed source is turned into uploadFailed here; other staging errors reach the caller
  // as they are. In both cases no row is written.
  try {
    co_await store_.stageWith(blobId, std::move(seal));
  } catch (const SourceChangedError& e) {
    log::failure(logCategory(), QStringLiteral("staging an attachment"), QString::fromUtf8(e.what()));
    throw failure(Problem::uploadFailed);
  }

  const QDateTime stagedAt = now();
  auto row = AttachmentUploadsCompanion::insert(blobId, messageId, conversationId, blobKey, attachmentBytes(described),
                                                cipherSize, stagedAt.addSecs(kUploadDeadlineSeconds), surface, serverId,
                                                stagedAt);
  auto insert = [row](storage::Connection& c) { insertUpload(c, row); };
  // The row goes in only after the file is complete. If the process stops between the two, a file
  // without a row is left, which a later sweep removes.
  co_await database_.run(std::move(insert));
  co_return blobId;
}

QCoro::Task<Attachment> AttachmentUploadManager::run(QString blobId) {
  const StagedAttachment staged = co_await carry(std::move(blobId));
  co_return staged.attachment;
}

// Holds its turn in the queue until the coroutine ends, so a second upload waits for the first to
// succeed or fail. An error is kept and looked at after the handler: a cancel often shows up as
// some other failure, such as a missing row, and the caller is then told of the cancel instead.
QCoro::Task<StagedAttachment> AttachmentUploadManager::carry(QString blobId) {
  auto wait = queue_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  std::exception_ptr error;
  try {
    co_return co_await carryUnlessCancelled(blobId);
  } catch (...) {
    error = std::current_exception();
  }
  if (cancelled_.contains(blobId)) throw AttachmentUploadCancelled();
  std::rethrow_exception(error);
}

void AttachmentUploadManager::check(const QString& blobId) const {
  if (cancelled_.contains(blobId)) throw AttachmentUploadCancelled();
}

QCoro::Task<std::optional<storage::AttachmentUpload>> AttachmentUploadManager::read(QString blobId) {
  auto query = [blobId](storage::Connection& c) { return uploadRow(c, blobId); };
  co_return co_await database_.run(std::move(query));
}

// The cancel check comes before the check for a missing row, since cancel deletes the row: the
// caller then gets the cancellation and not uploadGone. A row that vanished for another reason
// gives uploadGone.
QCoro::Task<storage::AttachmentUpload> AttachmentUploadManager::reread(QString blobId) {
  std::optional<Row> row = co_await read(blobId);
  check(blobId);
  if (!row) throw failure(Problem::uploadGone);
  co_return std::move(*row);
}

QCoro::Task<void> AttachmentUploadManager::update(QString blobId, AttachmentUploadsCompanion changes) {
  auto write = [blobId, changes](storage::Connection& c) { updateUpload(c, blobId, changes); };
  co_await database_.run(std::move(write));
}

QCoro::Task<StagedAttachment> AttachmentUploadManager::carryUnlessCancelled(QString blobId) {
  check(blobId);
  Row row = co_await reread(blobId);
  // Reaching the deadline exactly already counts as expired. The check stands before the one for a
  // committed row, so a finished upload that was never completed expires as well.
  if (now() >= row.deadlineAt) {
    co_await discard(row);
    throw failure(Problem::uploadExpired);
  }
  // A committed row needs no further transfer. Running it again, for example when its message was
  // not sent after the commit, gives the stored result without touching the staging file.
  if (row.committedExpiresAt) co_return stagedOf(row, *row.committedExpiresAt);

  // A staging file of another length than recorded is not the blob the row describes.
  const QString staged = co_await store_.stagedFile(blobId);
  const QFileInfo file(staged);
  if (!file.isFile() || file.size() != row.cipherSize) {
    co_await store_.discardStaged(blobId);
    auto drop = [blobId](storage::Connection& c) { deleteUpload(c, blobId); };
    co_await database_.run(std::move(drop));
    forget(blobId);
    throw failure(Problem::uploadGone);
  }

  // The thumbnail is made before minting because the mint request states its ciphertext size; 0
  // stands for no thumbnail.
  std::optional<ThumbnailBlob> thumbnail = co_await thumbnailBlobFor(row, staged);
  check(blobId);
  row = co_await mintIfNeeded(std::move(row), thumbnail ? thumbnail->ciphertext.size() : 0);
  check(blobId);
  // This may put the thumbnail's keys into the description, so the row it returns must be the one
  // used from here on.
  row = co_await putThumbnailIfMinted(std::move(row), std::move(thumbnail));
  check(blobId);

  // The sender's copy is opened from the staging file while the blob goes up, and takes its place
  // only once the upload is committed.
  QCoro::Task<MediaStore::PreparedFile> copying = prepareSendersCopy(row, staged);
  // A failed upload is held back rather than thrown at once, because the copy is still being
  // prepared beside it. Both are brought to an end first, so that a prepared file can be dropped
  // and not left behind.
  std::exception_ptr failed;
  try {
    row = co_await sendAndCommit(std::move(row), staged);
  } catch (...) {
    failed = std::current_exception();
  }
  MediaStore::PreparedFile copy;
  try {
    copy = co_await std::move(copying);
  } catch (...) {
    // When both fail, the upload's error is the one reported.
    if (!failed) failed = std::current_exception();
  }
  if (failed) {
    MediaStore::dropPrepared(copy);
    std::rethrow_exception(failed);
  }
  const Attachment described = attachmentFromBytes(row.described);
  // The expiry is set by now: sendAndCommit returns only after writing it and reading the row
  // back.
  co_await store_.place(std::move(copy), row.committedExpiresAt, QString::fromStdString(described.filename()));
  if (cancelled_.contains(blobId)) {
    // Cancelled while the copy was placed: the copy goes with the upload.
    co_await store_.remove(row.storageKey.value_or(QString()), ownerOfUpload(row));
    throw AttachmentUploadCancelled();
  }
  co_return stagedOf(row, *row.committedExpiresAt);
}

// An upload id in the row means an upload in parts; without one the blob goes up in a single
// request. The expiry written at the end is what marks the upload as finished for later runs.
QCoro::Task<storage::AttachmentUpload> AttachmentUploadManager::sendAndCommit(Row row, QString staged) {
  const QString blobId = row.blobId;
  if (!row.uploadId) {
    co_await putWhole(row, staged);
  } else {
    row = co_await putParts(std::move(row), staged);
  }
  check(blobId);

  QDateTime expiry;
  // Channel uploads are not committed, so their expiry is the one given at minting, or the present
  // time when the row has none.
  if (row.surface == QLatin1String(kSurfaceCom)) {
    expiry = row.mintExpiresAt.value_or(now());
  } else {
    // After a single upload this list is empty, as minting sets the stored parts to "[]" and
    // putWhole leaves them so.
    QList<UploadedPart> parts = partsFromJson(row.partsJson);
    expiry = co_await api_.commit(row.attachmentId.value_or(QString()), std::move(parts));
  }
  AttachmentUploadsCompanion finished;
  finished.committedExpiresAt = std::optional<QDateTime>(expiry);
  co_await update(blobId, finished);
  check(blobId);
  co_return co_await reread(blobId);
}

// Decrypts the staging file into a prepared file that the store does not show under its key until
// place is called. The key sits in a shared pointer, so the job handed to the store keeps it
// alive.
QCoro::Task<MediaStore::PreparedFile> AttachmentUploadManager::prepareSendersCopy(Row row, QString stagedPath) {
  const Attachment described = attachmentFromBytes(row.described);
  auto key = std::make_shared<crypto::SecretBytes>(crypto::SecretBytes::copyOf(row.blobKey));
  const qint64 size = qint64(described.size());
  auto open = [stagedPath, key, size](QFile& out) {
    openIntoFile(stagedPath, *key, size, out, false);
    return size;
  };
  co_return co_await store_.prepareWith(std::move(open), ownerOfUpload(row), row.storageKey.value_or(QString()));
}

// Opens the staged blob in memory, makes a JPEG from the picture or the video's poster frame and
// seals it under a key of its own. No thumbnail is an ordinary result: plain files, oversized
// ones, and pictures or videos that give no image go on without it.
QCoro::Task<std::optional<AttachmentUploadManager::ThumbnailBlob>> AttachmentUploadManager::thumbnailBlobFor(
    Row row, QString stagedPath) {
  // Such an upload keeps its earlier mint, so no new thumbnail slot will be handed out and making
  // the thumbnail again would be wasted work.
  const bool resumingParts = row.attachmentId && row.uploadId;
  const Attachment described = attachmentFromBytes(row.described);
  const auto kind = described.kind();
  if (resumingParts || kind == chat::v1::ATTACHMENT_KIND_FILE || !thumbnailFits(described)) {
    co_return std::nullopt;
  }
  auto key = std::make_shared<crypto::SecretBytes>(crypto::SecretBytes::copyOf(row.blobKey));
  const qint64 size = qint64(described.size());
  // The entire plaintext is held in memory here, which the size test above bounds by the cap of
  // the kind.
  auto openPlain = [stagedPath, key, size] {
    QByteArray plain;
    plain.reserve(qsizetype(size));
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    openIntoFile(stagedPath, *key, size, buffer, false);
    return plain;
  };
  QByteArray plain = co_await onOwnThread(std::move(openPlain));

  QByteArray picture;
  if (kind == chat::v1::ATTACHMENT_KIND_VIDEO) {
    const std::optional<VideoPoster> poster =
        co_await platform_.posterFrame(std::move(plain), QString::fromStdString(described.filename()));
    if (!poster) co_return std::nullopt;
    picture = poster->bytes;
  } else {
    picture = std::move(plain);
  }
  const std::optional<QByteArray> jpeg = co_await thumbnailWithEngine(std::move(picture));
  if (!jpeg) co_return std::nullopt;

  crypto::AttachmentKeys keys = crypto::generateAttachmentKeys();
  ThumbnailBlob thumbnail;
  // The key is copied out before it is moved into the encryption call; afterwards it could no
  // longer be read. The blob key generated alongside is not used.
  thumbnail.key = keys.thumbKey.exposeCopy();
  thumbnail.ciphertext =
      co_await crypto::encryptAttachmentBlob(crypto::padAttachmentPlaintext(*jpeg), std::move(keys.thumbKey));
  co_return std::optional<ThumbnailBlob>(std::move(thumbnail));
}

// Three cases: an attachment id with an upload id is kept, so its finished parts still count; an
// attachment id alone is abandoned and minted anew; with neither, a first mint is made.
QCoro::Task<storage::AttachmentUpload> AttachmentUploadManager::mintIfNeeded(Row row, qint64 thumbSize) {
  if (row.attachmentId && row.uploadId) co_return std::move(row);
  // A single upload whose URL is lost or was refused starts over.
  if (row.attachmentId) co_await abandonQuietly(*row.attachmentId);
  const Attachment described = attachmentFromBytes(row.described);
  const network::MintedAttachment minted =
      co_await api_.mint(attachmentKindWord(described.kind()), row.serverId, row.cipherSize, row.surface, thumbSize);
  AttachmentUploadsCompanion changes;
  changes.attachmentId = std::optional<QString>(minted.attachmentId);
  changes.storageKey = std::optional<QString>(minted.original.storageKey);
  changes.uploadId = minted.original.uploadId;
  changes.partSize = minted.original.partSize;
  // Parts recorded under an earlier mint do not belong to the new upload, so the list starts
  // empty.
  changes.partsJson = QStringLiteral("[]");
  changes.mintExpiresAt = minted.expiresAt;
  co_await update(row.blobId, changes);

  // URLs are kept in memory only. After a restart urlsFor finds none and asks for new ones, while
  // a single upload is minted again.
  mintedParts_.insert(row.blobId, minted.original.parts);
  if (minted.original.uploadUrl) {
    wholeUploadUrls_.insert(row.blobId, *minted.original.uploadUrl);
  } else {
    wholeUploadUrls_.remove(row.blobId);
  }
  if (minted.thumbnail && minted.thumbnail->uploadUrl && !minted.thumbnail->uploadUrl->isEmpty()) {
    thumbSlots_.insert(row.blobId, ThumbSlot{*minted.thumbnail->uploadUrl, minted.thumbnail->storageKey});
  } else {
    // Slots and URLs of an earlier mint are removed when the new one brings none, or a later step
    // would send to the old address.
    thumbSlots_.remove(row.blobId);
  }
  co_return co_await reread(row.blobId);
}

// The slot is taken out of the map even when there is no thumbnail to send, so it serves one
// attempt at most.
QCoro::Task<storage::AttachmentUpload> AttachmentUploadManager::putThumbnailIfMinted(
    Row row, std::optional<ThumbnailBlob> thumbnail) {
  const std::optional<ThumbSlot> slot =
      thumbSlots_.contains(row.blobId) ? std::optional(thumbSlots_.take(row.blobId)) : std::nullopt;
  if (!slot || !thumbnail) co_return std::move(row);
  // The bytes go up before the description names them. If this request fails, the error ends the
  // attempt and the row never refers to a thumbnail that is not there.
  co_await transport_.put(QUrl(slot->url), thumbnail->ciphertext);
  Attachment described = attachmentFromBytes(row.described);
  described.set_thumbstoragekey(slot->storageKey.toStdString());
  described.set_thumbkey(asBytes(thumbnail->key));
  AttachmentUploadsCompanion changes;
  changes.described = attachmentBytes(described);
  co_await update(row.blobId, changes);
  co_return co_await reread(row.blobId);
}

QCoro::Task<void> AttachmentUploadManager::putWhole(Row row, QString stagedPath) {
  // Taking the URL out makes it good for one attempt. If that fails, the next run finds an
  // attachment id without an upload id and mintIfNeeded fetches another URL.
  const QString url = wholeUploadUrls_.take(row.blobId);
  if (url.isEmpty()) throw failure(Problem::uploadFailed);
  // The ETag of a single upload is not needed: it is committed without parts.
  co_await transport_.putFile(QUrl(url), stagedPath, 0, row.cipherSize);
}

// Sends the parts that the row does not list yet, one after another, and records each before the
// next starts. With all parts present nothing is requested or sent, and the upload goes straight
// on to its commit.
QCoro::Task<storage::AttachmentUpload> AttachmentUploadManager::putParts(Row row, QString stagedPath) {
  // Also keeps the division below from dividing by zero.
  if (row.partSize < 1) throw failure(Problem::uploadFailed);
  // Rounds up so that a shorter last part is counted: 25 bytes in parts of 10 give (25 + 9) / 10 =
  // 3. Part 3 then starts at offset 20 and has min(25, 30) - 20 = 5 bytes.
  const qint64 count = (row.cipherSize + row.partSize - 1) / row.partSize;
  QList<UploadedPart> done = partsFromJson(row.partsJson);
  QSet<qint64> doneNumbers;
  for (const UploadedPart& part : done) doneNumbers.insert(part.partNumber);
  QList<qint64> missing;
  for (qint64 n = 1; n <= count; ++n) {
    if (!doneNumbers.contains(n)) missing.append(n);
  }
  QHash<qint64, QString> urls = co_await urlsFor(row, missing, false);

  for (const qint64 n : std::as_const(missing)) {
    check(row.blobId);
    const qint64 offset = (n - 1) * row.partSize;
    const qint64 length = std::min(row.cipherSize, n * row.partSize) - offset;
    QString url = urls.value(n);
    if (url.isEmpty()) throw failure(Problem::uploadFailed);
    QString etag;
    // A handler cannot contain co_await, so the refusal is only noted there and the second try
    // made after it.
    bool refused = false;
    try {
      etag = co_await transport_.putFile(QUrl(url), stagedPath, offset, length);
    } catch (const BlobUrlExpired&) {
      refused = true;
    }
    if (refused) {
      // One fresh try with new URLs for this part and the later missing ones.
      QList<qint64> later;
      for (const qint64 m : std::as_const(missing)) {
        // With parts 2, 5 and 6 missing and 5 refused, new URLs are requested for 5 and 6; part 2
        // is already up. The new set replaces the old one for the rest of the loop. A second
        // refusal of the same part ends the upload, but a later part gets its own fresh try.
        if (m >= n) later.append(m);
      }
      urls = co_await urlsFor(row, later, true);
      check(row.blobId);
      url = urls.value(n);
      if (url.isEmpty()) throw failure(Problem::uploadFailed);
      etag = co_await transport_.putFile(QUrl(url), stagedPath, offset, length);
    }
    done.append(UploadedPart{n, etag});
    // Keeps the stored list, and so the list sent with the commit, in ascending part order even
    // when a resumed upload filled gaps.
    std::sort(done.begin(), done.end(),
              [](const UploadedPart& a, const UploadedPart& b) { return a.partNumber < b.partNumber; });
    AttachmentUploadsCompanion changes;
    changes.partsJson = partsToJson(done);
    // Written after each part, so an interruption costs at most the part being sent.
    co_await update(row.blobId, changes);
  }
  co_return co_await reread(row.blobId);
}

// The URLs from minting are handed out once: they leave the map on the first request, and a forced
// call discards them unused. A held set is returned whole, even if it lacks a requested part; the
// caller treats a missing URL as a failure.
QCoro::Task<QHash<qint64, QString>> AttachmentUploadManager::urlsFor(Row row, QList<qint64> partNumbers, bool force) {
  QHash<qint64, QString> urls;
  if (partNumbers.isEmpty()) co_return urls;
  const QList<network::MintedPart> held = mintedParts_.take(row.blobId);
  if (!force && !held.isEmpty()) {
    for (const network::MintedPart& part : held) urls.insert(part.partNumber, part.url);
    co_return urls;
  }
  const network::MintedBlob fresh = co_await api_.remintParts(row.attachmentId.value_or(QString()), partNumbers);
  for (const network::MintedPart& part : fresh.parts) urls.insert(part.partNumber, part.url);
  co_return urls;
}

// Gives up an upload at the service as a best effort. Errors are logged and dropped, so that local
// clean-up or a new mint can go on without the service.
QCoro::Task<void> AttachmentUploadManager::abandonQuietly(QString attachmentId) {
  try {
    co_await api_.abandon(attachmentId);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("abandoning an upload"), describeException(std::current_exception()));
  }
}

// Leaves the id in the cancelled set, because an upload still running has to find it at its next
// check.
void AttachmentUploadManager::forget(const QString& blobId) {
  mintedParts_.remove(blobId);
  wholeUploadUrls_.remove(blobId);
  thumbSlots_.remove(blobId);
}

// Clears an upload locally, telling the service only if it was not committed. The row goes last:
// if the process stops after the file is gone, the next run finds the row without its file and
// drops it.
QCoro::Task<void> AttachmentUploadManager::discard(Row row) {
  if (row.attachmentId && !row.committedExpiresAt) co_await abandonQuietly(*row.attachmentId);
  co_await store_.discardStaged(row.blobId);
  const QString blobId = row.blobId;
  auto drop = [blobId](storage::Connection& c) { deleteUpload(c, blobId); };
  co_await database_.run(std::move(drop));
  forget(blobId);
}

QCoro::Task<void> AttachmentUploadManager::cancel(QString blobId) {
  // Marked before the first suspension, so a running upload cannot see its row vanish without also
  // seeing the cancel. Cancel does not wait for the queue.
  cancelled_.insert(blobId);
  const std::optional<Row> row = co_await read(blobId);
  if (!row) co_return;
  // A committed upload is abandoned here because discard skips that call for committed rows; the
  // service is thus told once in either case. The copy may not be placed yet, which is why
  // carryUnlessCancelled looks for a cancel once more after placing it.
  if (row->attachmentId && row->committedExpiresAt) {
    co_await abandonQuietly(*row->attachmentId);
    if (row->storageKey) co_await store_.remove(*row->storageKey, ownerOfUpload(*row));
  }
  co_await discard(*row);
}

// Removes the local traces without abandoning anything at the service, since the sent message now
// refers to the blob there.
QCoro::Task<void> AttachmentUploadManager::complete(QString blobId) {
  co_await store_.discardStaged(blobId);
  auto drop = [blobId](storage::Connection& c) { deleteUpload(c, blobId); };
  co_await database_.run(std::move(drop));
  forget(blobId);
}

QCoro::Task<std::optional<storage::AttachmentUpload>> AttachmentUploadManager::forMessage(QString messageId) {
  auto query = [messageId](storage::Connection& c) { return uploadOfMessage(c, messageId); };
  co_return co_await database_.run(std::move(query));
}

QCoro::Task<std::vector<storage::AttachmentUpload>> AttachmentUploadManager::pending() {
  auto query = [](storage::Connection& c) { return allUploads(c); };
  co_return co_await database_.run(std::move(query));
}

QCoro::Task<qint64> AttachmentUploadManager::stagedBytesTotal() {
  auto query = [](storage::Connection& c) { return stagedCipherBytes(c); };
  co_return co_await database_.run(std::move(query));
}

QCoro::Task<int> AttachmentUploadManager::sweep() {
  // The folder is listed before the rows are read, and the stages in progress are noted the moment
  // the rows arrive: a file whose stage inserts its row later was still staging then.
  const QStringList files = co_await store_.stagedIds();
  const std::vector<Row> rows = co_await pending();
  const QSet<QString> inProgress = staging_;
  // A row staged exactly seven days ago is kept; it has to be older than that to go.
  const QDateTime cutOff = now().addSecs(-kSweepAfterSeconds);
  int removed = 0;
  QSet<QString> known;
  for (const Row& row : rows) {
    // Discarded rows are noted too. Their files are still in the list taken earlier and would
    // otherwise be removed and counted a second time.
    known.insert(row.blobId);
    if (row.stagedAt < cutOff) {
      co_await discard(row);
      ++removed;
    }
  }
  for (const QString& id : files) {
    if (known.contains(id) || inProgress.contains(id)) continue;
    co_await store_.discardStaged(id);
    ++removed;
  }
  co_return removed;
}

// Nothing is downloaded or encrypted again: the service makes the copies, and only the storage
// keys and the expiry change in the description.
QCoro::Task<Attachment> AttachmentUploadManager::copyForForward(Attachment attachment) {
  const network::CopiedAttachment copied = co_await api_.copy(QString::fromStdString(attachment.storagekey()),
                                                              QString::fromStdString(attachment.thumbstoragekey()));
  Attachment copy = attachment;
  copy.set_storagekey(copied.storageKey.toStdString());
  copy.set_expiresat(copied.expiresAt.toSecsSinceEpoch());
  if (copied.thumbStorageKey) {
    copy.set_thumbstoragekey(copied.thumbStorageKey->toStdString());
  } else {
    // Without a copied thumbnail the old storage key is cleared, or the forwarded attachment would
    // still point at the original's thumbnail.
    copy.clear_thumbstoragekey();
  }
  co_return copy;
}

}  // namespace ravok::media
