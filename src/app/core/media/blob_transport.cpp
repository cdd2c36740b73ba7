#include "core/media/blob_transport.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "core/media/blob_files.h"

namespace ravok::media {

namespace {

// A connection that moves no data for this long fails instead of hanging for good.
constexpr int kInactivityTimeoutMs = 60'000;
// What a download holds unread at most, and the piece it reads at once.
constexpr qint64 kReadBuffer = 4LL << 20;
constexpr qint64 kReadPiece = 1LL << 20;

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

ReplyPtr owned(QNetworkReply* reply) {
  return ReplyPtr(reply, [](QNetworkReply* r) { r->deleteLater(); });
}

}  // namespace

QNetworkRequest HttpBlobTransport::requestFor(const QUrl& url) const {
  QNetworkRequest request(url);
  request.setSslConfiguration(tls_);
  request.setTransferTimeout(kInactivityTimeoutMs);
  // Blobs are encrypted and do not compress; a plain body keeps its length comparable.
  request.setRawHeader("Accept-Encoding", "identity");
  return request;
}

namespace {

// What went wrong, without the URL's query: a signed URL is a credential.
QString describe(const QNetworkReply& reply) {
  if (reply.error() == QNetworkReply::OperationCanceledError) {
    return QStringLiteral("no data moved for %1 seconds (%2)")
        .arg(kInactivityTimeoutMs / 1000)
        .arg(withoutQuery(reply.url()));
  }
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error());
  return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name ? name : "network error"), withoutQuery(reply.url()));
}

std::optional<int> statusOf(const QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// Throws for a reply that is not a success; `reply` has finished and its body was read.
int requireSuccess(const QNetworkReply& reply) {
  const std::optional<int> status = statusOf(reply);
  if (!status) throw BlobTransferFailed(describe(reply), std::nullopt);
  if (*status == 403) throw BlobUrlExpired();
  if (*status < 200 || *status > 299)
    throw BlobTransferFailed(QStringLiteral("the bucket refused the transfer"), status);
  if (reply.error() != QNetworkReply::NoError) throw BlobTransferFailed(describe(reply), status);
  return *status;
}

}  // namespace

BlobTransferFailed::BlobTransferFailed(QString message, std::optional<int> status)
    : message_(std::move(message)), status_(status) {
  text_ = QStringLiteral("BlobTransferFailed(%1): %2")
              .arg(status_ ? QString::number(*status_) : QStringLiteral("none"), message_)
              .toStdString();
}

QString withoutQuery(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

HttpBlobTransport::HttpBlobTransport(QSslConfiguration tls) : tls_(std::move(tls)) {}

QCoro::Task<QString> HttpBlobTransport::sendPut(QNetworkRequest request, QIODevice* body, QByteArray bytes) {
  ReplyPtr reply = owned(body ? http_.put(request, body) : http_.put(request, bytes));
  co_await reply.get();
  reply->readAll();  // drained, so the connection is free again
  const int status = requireSuccess(*reply);
  const QByteArray etag = reply->rawHeader("etag");
  if (etag.isEmpty()) throw BlobTransferFailed(QStringLiteral("the bucket returned no ETag"), status);
  co_return QString::fromLatin1(etag);
}

QCoro::Task<QString> HttpBlobTransport::put(QUrl url, QByteArray bytes, BlobProgress onProgress) {
  QNetworkRequest request = requestFor(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
  request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
  if (onProgress) onProgress(bytes.size(), bytes.size());
  co_return co_await sendPut(std::move(request), nullptr, std::move(bytes));
}

QCoro::Task<QString> HttpBlobTransport::putFile(QUrl url, QString path, qint64 offset, qint64 length,
                                                BlobProgress onProgress) {
  auto slice = std::make_unique<FileSlice>(path, offset, length);
  if (!slice->open(QIODevice::ReadOnly)) {
    throw BlobTransferFailed(QStringLiteral("cannot read %1: %2").arg(path, slice->errorString()), std::nullopt);
  }
  QNetworkRequest request = requestFor(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
  request.setHeader(QNetworkRequest::ContentLengthHeader, length);
  if (onProgress) onProgress(length, length);
  co_return co_await sendPut(std::move(request), slice.get(), {});
}

QCoro::Task<qint64> HttpBlobTransport::receive(QUrl url, std::function<void(const char*, qint64)> take,
                                               BlobProgress onProgress) {
  QNetworkRequest request = requestFor(url);
  ReplyPtr reply = owned(http_.get(request));
  QNetworkReply* raw = reply.get();
  // Never more than this waits unread: the socket is read no faster than the pieces are taken.
  raw->setReadBufferSize(kReadBuffer);
  QByteArray piece;
  qint64 received = 0;
  qint64 total = -1;
  bool started = false;
  std::exception_ptr failure;
  const auto read = [&] {
    if (failure) return;
    const std::optional<int> status = statusOf(*raw);
    const bool success = status && *status >= 200 && *status <= 299;
    if (!success) {
      raw->readAll();  // an answer that is not the blob: drained, never kept
      return;
    }
    if (!started) {
      started = true;
      const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid()) total = length.toLongLong();
    }
    while (raw->bytesAvailable() > 0) {
      piece.resize(qsizetype(std::min<qint64>(raw->bytesAvailable(), kReadPiece)));
      const qint64 n = raw->read(piece.data(), piece.size());
      if (n <= 0) break;
      try {
        take(piece.constData(), n);
      } catch (...) {
        failure = std::current_exception();
        raw->abort();
        return;
      }
      received += n;
      if (onProgress) onProgress(received, total);
    }
  };
  // The reading closure holds this frame's locals: it must not outlive the frame.
  struct Disconnect {
    QMetaObject::Connection connection;
    ~Disconnect() { QObject::disconnect(connection); }
  } reading{QObject::connect(raw, &QNetworkReply::readyRead, raw, read)};
  co_await raw;
  read();
  if (failure) std::rethrow_exception(failure);
  const int status = requireSuccess(*raw);
  if (total >= 0 && received != total) {
    throw BlobTransferFailed(QStringLiteral("the download ended after %1 of %2 bytes").arg(received).arg(total),
                             status);
  }
  co_return received;
}

QCoro::Task<QByteArray> HttpBlobTransport::get(QUrl url, BlobProgress onProgress) {
  QByteArray body;
  auto append = [&body](const char* data, qint64 size) { body.append(data, qsizetype(size)); };
  co_await receive(std::move(url), append, std::move(onProgress));
  co_return body;
}

QCoro::Task<qint64> HttpBlobTransport::getToFile(QUrl url, QIODevice& out, BlobProgress onProgress) {
  auto write = [&out](const char* data, qint64 size) {
    if (out.write(data, size) != size) {
      throw BlobTransferFailed(QStringLiteral("cannot write the download: %1").arg(out.errorString()), std::nullopt);
    }
  };
  co_return co_await receive(std::move(url), write, std::move(onProgress));
}

}  // namespace ravok::media
