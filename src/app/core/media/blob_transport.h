#pragma once
// Encrypted blobs to and from the service's blob store, over the signed URLs that the service hands
// out. This is the only code that talks to the blob store, through an HTTP client of its own
// (blob_http.h) with no interceptors and no session headers: a signed URL is the whole credential,
// so neither the failure texts nor the log ever show its query.
//
// Threads: called on the main thread; each transfer runs on a thread of its own (the streaming
// forms read or write their file there), and progress is reported on the caller's thread. Requests
// may overlap. Failures: thrown, never retried here. HTTP 403 is BlobUrlExpired; everything else is
// BlobTransferFailed, with the status when a response came. A download whose body ends before its
// announced length fails (the caller may retry it).

#include <QByteArray>
#include <QIODevice>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "core/network/service_tls.h"

namespace ravok::media {

// The blob store refused a signed URL (HTTP 403).
class BlobUrlExpired : public std::exception {
 public:
  const char* what() const noexcept override { return "BlobUrlExpired: the signed URL was refused"; }
};

// Any other failure of a transfer.
class BlobTransferFailed : public std::exception {
 public:
  BlobTransferFailed(QString message, std::optional<int> status);
  const QString& message() const { return message_; }
  const std::optional<int>& status() const { return status_; }
  // "BlobTransferFailed(<status or none>): <message>"
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString message_;
  std::optional<int> status_;
  std::string text_;
};

// (sent or received bytes, total bytes or -1 when unknown)
using BlobProgress = std::function<void(qint64 done, qint64 total)>;

class BlobTransport {
 public:
  virtual ~BlobTransport() = default;
  // Stores `bytes` at the signed URL; the ETag of the stored object exactly as the store gave it.
  virtual QCoro::Task<QString> put(QUrl url, QByteArray bytes, BlobProgress onProgress = {}) = 0;
  // The whole body at the signed URL.
  virtual QCoro::Task<QByteArray> get(QUrl url, BlobProgress onProgress = {}) = 0;

  // Streaming forms, for blobs of any size in bounded memory:
  // stores `length` bytes of the file at `path` from `offset`, read from the file as they are sent;
  virtual QCoro::Task<QString> putFile(QUrl url, QString path, qint64 offset, qint64 length,
                                       BlobProgress onProgress = {}) = 0;
  // writes the body to `out` as it arrives and gives its length; `onProgress` follows the writes.
  // `out` is written on the transfer's thread and must not be touched until the task ends.
  virtual QCoro::Task<qint64> getToFile(QUrl url, QIODevice& out, BlobProgress onProgress = {}) = 0;
};

class HttpBlobTransport final : public BlobTransport {
 public:
  // `tls` is what an https URL's certificate is checked against (none: the service's own, taken at
  // the first transfer rather than with the services at start).
  explicit HttpBlobTransport(std::optional<QSslConfiguration> tls = std::nullopt);
  QCoro::Task<QString> put(QUrl url, QByteArray bytes, BlobProgress onProgress = {}) override;
  QCoro::Task<QByteArray> get(QUrl url, BlobProgress onProgress = {}) override;
  QCoro::Task<QString> putFile(QUrl url, QString path, qint64 offset, qint64 length,
                               BlobProgress onProgress = {}) override;
  QCoro::Task<qint64> getToFile(QUrl url, QIODevice& out, BlobProgress onProgress = {}) override;

 private:
  // Sends `length` bytes that `read(offset, into, size)` gives on the transfer's thread; the ETag.
  QCoro::Task<QString> sendPut(QUrl url, qint64 length, std::function<qint64(qint64, char*, qint64)> read);
  // Hands each piece of the body to `take` on the transfer's thread as it arrives; the body's length.
  QCoro::Task<qint64> receive(QUrl url, std::function<void(const char*, qint64)> take, BlobProgress onProgress);

  // The settings a transfer is checked against.
  const QSslConfiguration& tls();

  std::optional<QSslConfiguration> tls_;
};

// The URL without its query and fragment, for messages about a transfer.
QString withoutQuery(const QUrl& url);

}  // namespace ravok::media
