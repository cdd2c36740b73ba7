/*
 * Returns the stored path of an attachment, fetching the blob first when the store lacks it. Both
 * downloaders look in the store, check the disk, ask for a grant and hand a request to BlobFetch;
 * they differ in where the key comes from, whether a digest is compared and how refusals are
 * reported. BlobFetch runs two sides joined by one ArrivingBlob: the transfer writes into it while
 * save() reads from it and decrypts into the store. Either side can end the other, and the errors
 * are weighed once both are done.
 */
#include "core/media/attachment_downloader.h"

#include <QFile>
#include <QUrl>
#include <stdexcept>

#include "core/base/task.h"
#include "core/crypto/attachment_blob.h"
#include "core/media/blob_files.h"
#include "core/network/api_exception.h"

namespace ravok::media {

using chat::v1::Attachment;

namespace {

// Thrown inside the callback given to the store, so the save fails; isBadBlob then counts it among
// the blob's own faults.
class DigestMismatch : public std::runtime_error {
 public:
  DigestMismatch() : std::runtime_error("the plaintext does not match its digest") {}
};

// Rethrows the held error to sort it by type. Errors outside the three listed types, such as a
// failure of the store itself, are not blamed on the blob and reach the caller as they are.
bool isBadBlob(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const crypto::AttachmentBlobException&) {
    return true;
  } catch (const ShortBlobError&) {
    return true;
  } catch (const DigestMismatch&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The service's refusal code of a failed grant; empty without one.
QString refusalCode(const std::exception_ptr& error) {
  // An error that did not come from the service and a refusal without a code both give an empty
  // string, which matches neither code constant below.
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  return refusal ? refusal->code().value_or(QString()) : QString();
}

// The transfer's side of an arriving blob: a write fails once the opening has stopped.
class ArrivingBlobDevice final : public QIODevice {
 public:
  // Opened at construction because QIODevice refuses writes to a device that is not open.
  explicit ArrivingBlobDevice(ArrivingBlob& arriving) : arriving_(arriving) { QIODevice::open(WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    // A chunk is taken whole or refused; -1 is how QIODevice reports a write error, which tells
    // the transfer to end.
    if (arriving_.write(data, size)) return size;
    setErrorString(QStringLiteral("the blob's opening stopped"));
    return -1;
  }

 private:
  ArrivingBlob& arriving_;
};

const QString kUnavailableCode = QStringLiteral("ATTACHMENT_UNAVAILABLE");
const QString kUnreadableCode = QStringLiteral("ATTACHMENT_UNREADABLE");

}  // namespace

std::optional<QDateTime> windowCloses(const Attachment& attachment) {
  if (attachment.expiresat() < 1) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(attachment.expiresat(), Qt::UTC);
}

bool isPastWindow(const Attachment& attachment, qint64 nowMs) {
  // The expiry is in seconds and the clock in milliseconds: an expiresat of 100 closes the window
  // at exactly nowMs 100000.
  return attachment.expiresat() > 0 && nowMs >= attachment.expiresat() * 1000;
}

QCoro::Task<void> DownloadPauseGuard::ensureRoomFor(qint64 size) {
  const std::optional<qint64> free = co_await platform_.freeDiskBytes();
  // With 300,000,000 bytes free, a size of 90,284,800 leaves exactly the floor and passes; one
  // byte more throws. When the platform cannot tell the free space, the download goes ahead.
  if (free && *free - size < kDownloadFloorBytes) throw DownloadPausedException();
}

QCoro::Task<QString> BlobFetch::save(Request request, std::shared_ptr<ArrivingBlob> arriving) {
  // Shared ownership lets the callback keep the key alive wherever the store moves or copies it.
  auto key = std::make_shared<crypto::SecretBytes>(crypto::SecretBytes::copyOf(request.key));
  const qint64 size = request.size;
  const std::optional<QByteArray> digest = request.digest;
  auto open = [arriving, key, size, digest](QFile& out) {
    try {
      // The last argument asks for the plaintext hash only when there is a digest to compare it
      // with.
      const OpenedBlob opened = openIntoFile(*arriving, *key, size, out, digest.has_value());
      if (digest && !sameDigest(opened.sha256, *digest)) throw DigestMismatch();
    } catch (...) {
      // Makes the device's next write fail, so the transfer does not go on for a blob that is
      // already rejected.
      arriving->stop();
      throw;
    }
    return size;
  };
  // Covers the ends the callback cannot: if saveWith fails before calling it, this destructor
  // still stops the arriving blob.
  struct Release {
    ArrivingBlob& arriving;
    ~Release() { arriving.stop(); }
  } release{*arriving};
  co_return co_await store_.saveWith(std::move(open), request.expiresAt, request.fileName, request.owner,
                                     request.storageKey);
}

QCoro::Task<QString> BlobFetch::fetch(Request request, AttachmentProblem badBlob, BlobProgress onProgress) {
  // Opening starts first and takes the blob as it arrives, straight from the transfer.
  auto arriving = std::make_shared<ArrivingBlob>();
  // Read here because the next statement moves the request away.
  const QUrl url(request.url);
  QCoro::Task<QString> saving = save(std::move(request), arriving);

  std::exception_ptr transferError;
  try {
    ArrivingBlobDevice device(*arriving);
    co_await transport_.getToFile(url, device, std::move(onProgress));
    arriving->finish();
  } catch (...) {
    transferError = std::current_exception();
    // Tells the opening side that no more bytes will come, so that awaiting the save below is not
    // left waiting for them.
    arriving->abandon();
  }
  std::exception_ptr saveError;
  QString stored;
  try {
    // Awaited even after a failed transfer, so the save has ended before fetch() reports anything.
    stored = co_await std::move(saving);
  } catch (...) {
    saveError = std::current_exception();
  }
  // A blob that failed to open stopped its transfer too: the blob's fault is the one to report.
  if (saveError && isBadBlob(saveError)) throw AttachmentTransferFailure::of(badBlob);
  // The transfer's error goes before other save errors, since a broken transfer can itself be why
  // the save failed.
  if (transferError) std::rethrow_exception(transferError);
  if (saveError) std::rethrow_exception(saveError);
  co_return stored;
}

AttachmentDownloader::AttachmentDownloader(network::AttachmentApi& api, BlobTransport& transport, MediaStore& store,
                                           DownloadPauseGuard& guard, Clock& clock)
    : api_(api), store_(store), guard_(guard), clock_(clock), fetch_(transport, store) {}

QCoro::Task<QString> AttachmentDownloader::download(Attachment attachment, MediaOwner owner, BlobProgress onProgress) {
  const QString storageKey = QString::fromStdString(attachment.storagekey());
  // Looked up before the window and disk checks, so a file already stored stays available after
  // its window closes or when the disk is nearly full.
  if (std::optional<QString> stored = co_await store_.file(storageKey, owner)) co_return std::move(*stored);
  if (isPastWindow(attachment, clock_.nowMs())) throw AttachmentTransferFailure::of(AttachmentProblem::unavailable);
  co_await guard_.ensureRoomFor(qint64(attachment.size()));

  QList<network::GrantedBlob> grants;
  QStringList keys(storageKey);
  try {
    grants = co_await api_.grant(std::move(keys));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (refusalCode(error) == kUnavailableCode) {
      throw AttachmentTransferFailure::of(AttachmentProblem::unavailable);
    }
    std::rethrow_exception(error);
  }
  if (grants.isEmpty()) throw AttachmentTransferFailure::of(AttachmentProblem::unavailable);

  BlobFetch::Request request;
  request.url = grants.first().url;
  request.key = QByteArray::fromStdString(attachment.key());
  // A size past what a signed number holds is as short as a negative one.
  request.size = qint64(attachment.size());
  // The assignment always fills the optional, so even an empty digest is compared, not skipped.
  request.digest = QByteArray::fromStdString(attachment.digest());
  request.expiresAt = windowCloses(attachment);
  request.fileName = QString::fromStdString(attachment.filename());
  request.owner = std::move(owner);
  request.storageKey = storageKey;
  co_return co_await fetch_.fetch(std::move(request), AttachmentProblem::unopenable, std::move(onProgress));
}

ChannelAttachmentDownloader::ChannelAttachmentDownloader(network::ChannelAttachmentApi& api, BlobTransport& transport,
                                                         MediaStore& store, DownloadPauseGuard& guard)
    : api_(api), store_(store), guard_(guard), fetch_(transport, store) {}

QCoro::Task<QString> ChannelAttachmentDownloader::download(QString channelId, QString fileName, QString messageId,
                                                           qint64 size, QString storageKey,
                                                           std::optional<QDateTime> expiresAt,
                                                           BlobProgress onProgress) {
  MediaOwner owner = MediaOwner::channel(channelId, messageId);
  if (std::optional<QString> stored = co_await store_.file(storageKey, owner)) co_return std::move(*stored);
  co_await guard_.ensureRoomFor(size);

  QList<network::ChannelGrantedBlob> grants;
  QStringList keys(storageKey);
  try {
    grants = co_await api_.grant(channelId, std::move(keys));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    const QString code = refusalCode(error);
    if (code == kUnavailableCode) {
      throw AttachmentTransferFailure::of(AttachmentProblem::unavailable);
    }
    if (code == kUnreadableCode) {
      throw AttachmentTransferFailure::of(AttachmentProblem::photoUnopenable);
    }
    std::rethrow_exception(error);
  }
  // Unlike the direct downloader, which reports an empty grant as unavailable, this one treats it
  // as a general error.
  if (grants.isEmpty()) throw std::runtime_error("the channel grant named no blob");

  BlobFetch::Request request;
  request.url = grants.first().url;
  // The key comes with the grant here, while a direct attachment carries its own.
  request.key = grants.first().key;
  request.size = size;
  // Not compared with the clock in this downloader; it only goes along to the store with the file.
  request.expiresAt = expiresAt;
  request.fileName = fileName;
  request.owner = std::move(owner);
  request.storageKey = storageKey;
  co_return co_await fetch_.fetch(std::move(request), AttachmentProblem::photoUnopenable, std::move(onProgress));
}

}  // namespace ravok::media
