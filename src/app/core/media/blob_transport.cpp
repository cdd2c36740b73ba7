#include "core/media/blob_transport.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace ravok::media {

namespace {

// A connection that moves no data for this long fails instead of hanging for good.
constexpr int kInactivityTimeoutMs = 60'000;
// The most a download reserves at once on the word of its Content-Length.
constexpr qint64 kMaxReserve = 128LL << 20;

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

ReplyPtr owned(QNetworkReply* reply) {
  return ReplyPtr(reply, [](QNetworkReply* r) { r->deleteLater(); });
}

QNetworkRequest requestFor(const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(kInactivityTimeoutMs);
  // Blobs are encrypted and do not compress; a plain body keeps its length comparable.
  request.setRawHeader("Accept-Encoding", "identity");
  return request;
}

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

HttpBlobTransport::HttpBlobTransport() = default;

QCoro::Task<QString> HttpBlobTransport::put(QUrl url, QByteArray bytes, BlobProgress onProgress) {
  QNetworkRequest request = requestFor(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
  request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
  if (onProgress) onProgress(bytes.size(), bytes.size());
  ReplyPtr reply = owned(http_.put(request, bytes));
  co_await reply.get();
  reply->readAll();  // drained, so the connection is free again
  const int status = requireSuccess(*reply);
  const QByteArray etag = reply->rawHeader("etag");
  if (etag.isEmpty()) throw BlobTransferFailed(QStringLiteral("the bucket returned no ETag"), status);
  co_return QString::fromLatin1(etag);
}

QCoro::Task<QByteArray> HttpBlobTransport::get(QUrl url, BlobProgress onProgress) {
  ReplyPtr reply = owned(http_.get(requestFor(url)));
  QNetworkReply* raw = reply.get();
  QByteArray body;
  qint64 total = -1;
  bool started = false;
  const auto take = [&] {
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
      if (total > 0) body.reserve(qsizetype(std::min(total, kMaxReserve)));
    }
    const qint64 available = raw->bytesAvailable();
    if (available <= 0) return;
    const qsizetype before = body.size();
    body.resize(before + qsizetype(available));
    const qint64 read = raw->read(body.data() + before, available);
    body.resize(before + qsizetype(std::max<qint64>(read, 0)));
    if (onProgress && read > 0) onProgress(body.size(), total);
  };
  // The reading closure holds this frame's locals: it must not outlive the frame.
  struct Disconnect {
    QMetaObject::Connection connection;
    ~Disconnect() { QObject::disconnect(connection); }
  } reading{QObject::connect(raw, &QNetworkReply::readyRead, raw, take)};
  co_await raw;
  take();
  const int status = requireSuccess(*raw);
  if (total >= 0 && body.size() != total) {
    throw BlobTransferFailed(QStringLiteral("the download ended after %1 of %2 bytes").arg(body.size()).arg(total),
                             status);
  }
  co_return body;
}

}  // namespace ravok::media
