/*
 * Runs blocking exchanges with the blob store from coroutines: each transfer is packed into a
 * callable with all it needs, run on a thread of its own, and judged once the coroutine resumes.
 * Both uploads go through sendPut and differ in the callback that supplies the bytes; both
 * downloads go through receive and differ in the callback that takes them. Those callbacks run on
 * the transfer's thread, while download progress crosses back to the caller through ProgressRelay.
 */
#include "core/media/blob_transport.h"

#include <QFile>
#include <QObject>
#include <mutex>

#include "core/media/blob_http.h"
#include "core/media/private_files.h"

namespace ravok::media {

namespace {

// A connection that moves no data for this long fails instead of hanging for good.
constexpr int kInactivityTimeoutMs = 60'000;

// Progress seen on the transfer's thread, reported on the caller's: the latest figures, with at
// most one report waiting in the caller's event loop.
class ProgressRelay {
 public:
  // Must be constructed on the caller's thread: context_ belongs to the thread that creates it,
  // and queued reports run there.
  explicit ProgressRelay(BlobProgress onProgress) : onProgress_(std::move(onProgress)) {}

  // The transfer's thread.
  void report(qint64 done, qint64 total) {
    if (!onProgress_) return;
    {
      // If 1, 2 and 3 MiB are reported before the caller's event loop turns, one call is posted
      // and it delivers 3 MiB.
      const std::lock_guard guard(lock_);
      done_ = done;
      total_ = total;
      if (posted_) return;
      posted_ = true;
    }
    QMetaObject::invokeMethod(
        &context_, [this] { deliver(); }, Qt::QueuedConnection);
  }

  // The caller's thread; also once the transfer has ended, for its last figures.
  void deliver() {
    qint64 done = 0;
    qint64 total = 0;
    {
      // The flag is cleared under the same lock that reads the figures, so a report arriving
      // afterwards posts a new call and is not lost.
      const std::lock_guard guard(lock_);
      posted_ = false;
      done = done_;
      total = total_;
    }
    // Drops a queued call that runs after the final figures were delivered. It also protects an
    // empty callback: report() then never stores anything, so done stays 0.
    if (done <= delivered_) return;
    delivered_ = done;
    // Called outside the lock, so a slow callback does not hold up the transfer's thread.
    onProgress_(done, total);
  }

 private:
  BlobProgress onProgress_;
  QObject context_;  // of the caller's thread; a report still waiting goes with it
  std::mutex lock_;
  qint64 done_ = 0;
  qint64 total_ = -1;
  // Touched only in deliver(), on the caller's thread, so it needs no lock.
  qint64 delivered_ = 0;
  bool posted_ = false;
};

// Throws for an answer that is not a success.
int requireSuccess(const BlobHttpAnswer& answer) {
  // Checked before the general range so that 403 gets its own exception type. A redirect that was
  // not followed ends up in the refusal below.
  if (answer.status == 403) throw BlobUrlExpired();
  if (answer.status < 200 || answer.status > 299) {
    throw BlobTransferFailed(QStringLiteral("the bucket refused the transfer"), answer.status);
  }
  return answer.status;
}

}  // namespace

BlobTransferFailed::BlobTransferFailed(QString message, std::optional<int> status)
    : message_(std::move(message)), status_(status) {
  // Uses message_, since the parameter has been moved from. A failure with status 503 begins
  // "BlobTransferFailed(503): "; one before any answer says "none".
  text_ = QStringLiteral("BlobTransferFailed(%1): %2")
              .arg(status_ ? QString::number(*status_) : QStringLiteral("none"), message_)
              .toStdString();
}

// User info goes as well as the query, since it can hold credentials too; scheme, host, port and
// path remain for messages.
QString withoutQuery(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

HttpBlobTransport::HttpBlobTransport(std::optional<QSslConfiguration> tls) : tls_(std::move(tls)) {}

// Built on first use and kept. The transfers call it while creating their callable, on the
// caller's thread, and capture a copy, so the worker never touches tls_.
const QSslConfiguration& HttpBlobTransport::tls() {
  if (!tls_) tls_ = network::appServiceTlsConfiguration();
  return *tls_;
}

QCoro::Task<QString> HttpBlobTransport::sendPut(QUrl url, qint64 length,
                                                std::function<qint64(qint64, char*, qint64)> read) {
  BlobHttpRequest request;
  request.method = "PUT";
  request.url = std::move(url);
  request.contentType = "application/octet-stream";
  request.bodyLength = length;
  request.body = std::move(read);
  auto send = [request = std::move(request), tls = tls()] {
    return exchangeWithBlobStore(request, tls, kInactivityTimeoutMs, {}, {});
  };
  const BlobHttpAnswer answer = co_await onOwnThread(std::move(send));
  const int status = requireSuccess(answer);
  // A 2xx answer without an ETag still fails, because the ETag is this upload's result.
  if (answer.etag.isEmpty()) throw BlobTransferFailed(QStringLiteral("the bucket returned no ETag"), status);
  co_return QString::fromLatin1(answer.etag);
}

QCoro::Task<QString> HttpBlobTransport::put(QUrl url, QByteArray bytes, BlobProgress onProgress) {
  // Taken before the bytes are moved into the callback below, which leaves the parameter empty.
  const qint64 length = bytes.size();
  if (onProgress) onProgress(length, length);
  auto read = [bytes = std::move(bytes)](qint64 offset, char* into, qint64 size) {
    const qint64 n = std::min<qint64>(size, bytes.size() - offset);
    std::memcpy(into, bytes.constData() + offset, std::size_t(n));
    return n;
  };
  co_return co_await sendPut(std::move(url), length, std::move(read));
}

QCoro::Task<QString> HttpBlobTransport::putFile(QUrl url, QString path, qint64 offset, qint64 length,
                                                BlobProgress onProgress) {
  // Opened before anything is sent: a missing or short file fails without a request.
  auto file = std::make_shared<QFile>(path);
  if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file->size() < offset + length) {
    // A file that opened but is too short has no error of its own, so it gets its own message.
    const QString why = file->error() != QFileDevice::NoError ? file->errorString()
                                                              : QStringLiteral("the file is shorter than its slice");
    throw BlobTransferFailed(QStringLiteral("cannot read %1: %2").arg(path, why), std::nullopt);
  }
  if (onProgress) onProgress(length, length);
  auto read = [file, offset, path](qint64 at, char* into, qint64 size) {
    // Sequential reads need no seek; a redirected request starting again at 0 does. For a slice at
    // 8 MiB, `at` of 1 MiB means file position 9 MiB. The -1 makes the sender fail the upload.
    if (file->pos() != offset + at && !file->seek(offset + at)) return qint64(-1);
    const qint64 n = file->read(into, size);
    if (n <= 0) {
      throw BlobTransferFailed(QStringLiteral("cannot read %1: %2").arg(path, file->errorString()), std::nullopt);
    }
    return n;
  };
  co_return co_await sendPut(std::move(url), length, std::move(read));
}

QCoro::Task<qint64> HttpBlobTransport::receive(QUrl url, std::function<void(const char*, qint64)> take,
                                               BlobProgress onProgress) {
  BlobHttpRequest request;
  request.method = "GET";
  request.url = url;
  auto relay = std::make_shared<ProgressRelay>(std::move(onProgress));
  struct Count {
    qint64 received = 0;
    qint64 total = -1;
  };
  // Shared by both callbacks, which are copied into the transfer: `started` sets the total that
  // `sink` then reports.
  auto count = std::make_shared<Count>();
  auto started = [count](qint64 length) { count->total = length; };
  auto sink = [take = std::move(take), relay, count](const char* data, qint64 size) {
    // Taken first and counted after, so bytes whose write threw never show as progress.
    take(data, size);
    count->received += size;
    relay->report(count->received, count->total);
  };
  auto fetch = [request = std::move(request), tls = tls(), started, sink] {
    return exchangeWithBlobStore(request, tls, kInactivityTimeoutMs, started, sink);
  };
  const BlobHttpAnswer answer = co_await onOwnThread(std::move(fetch));
  // Brings the last figures out before any failure is thrown, even if a posted report has not run
  // yet.
  relay->deliver();
  const int status = requireSuccess(answer);
  // A body is accepted only if it was not cut and matches its announced length; 7 bytes of an
  // announced 10 fail. Without a length, cutShort alone decides.
  if (answer.cutShort || (answer.length >= 0 && answer.received != answer.length)) {
    throw BlobTransferFailed(
        answer.length >= 0
            ? QStringLiteral("the download ended after %1 of %2 bytes").arg(answer.received).arg(answer.length)
            : QStringLiteral("the download ended after %1 bytes, cut off").arg(answer.received),
        status);
  }
  co_return answer.received;
}

QCoro::Task<QByteArray> HttpBlobTransport::get(QUrl url, BlobProgress onProgress) {
  auto body = std::make_shared<QByteArray>();
  auto append = [body](const char* data, qint64 size) { body->append(data, qsizetype(size)); };
  co_await receive(std::move(url), append, std::move(onProgress));
  // The transfer has ended by now, so nothing appends any more and the bytes can be moved out.
  co_return std::move(*body);
}

// `out` is held by reference and written on the transfer's thread: it must outlive the task, and
// the caller must leave it alone until then. After a failure it may hold part of the blob.
QCoro::Task<qint64> HttpBlobTransport::getToFile(QUrl url, QIODevice& out, BlobProgress onProgress) {
  auto write = [&out](const char* data, qint64 size) {
    if (out.write(data, size) != size) {
      throw BlobTransferFailed(QStringLiteral("cannot write the download: %1").arg(out.errorString()), std::nullopt);
    }
  };
  co_return co_await receive(std::move(url), write, std::move(onProgress));
}

}  // namespace ravok::media
