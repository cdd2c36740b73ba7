#pragma once
// A blob store in memory: every PUT is recorded with its bytes and answered with a fresh quoted
// ETag, unless the test scripted a failure for its URL; GETs answer what was put at the URL (or
// what the test placed). `beforePut` runs first, for a test that acts in the middle of an upload.

#include <QFile>
#include <QHash>
#include <QList>
#include <functional>

#include "core/media/blob_transport.h"
#include "core/media/private_files.h"

namespace ravok::test {

class FakeBlobTransport final : public media::BlobTransport {
 public:
  struct Put {
    QString url;
    QByteArray bytes;
    QString etag;
  };

  QCoro::Task<QString> put(QUrl url, QByteArray bytes, media::BlobProgress = {}) override {
    co_return store(url.toString(), std::move(bytes));
  }
  QCoro::Task<QString> putFile(QUrl url, QString path, qint64 offset, qint64 length,
                               media::BlobProgress = {}) override {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) throw media::BlobTransferFailed("cannot read", {});
    co_return store(url.toString(), file.read(length));
  }
  QCoro::Task<QByteArray> get(QUrl url, media::BlobProgress = {}) override { co_return fetch(url.toString()); }
  QCoro::Task<qint64> getToFile(QUrl url, QIODevice& out, media::BlobProgress onProgress = {}) override {
    const QByteArray body = fetch(url.toString());
    // On a thread of its own, as the real transport writes.
    auto write = [&out, body] { out.write(body); };
    co_await media::onOwnThread(std::move(write));
    if (onProgress) onProgress(body.size(), body.size());
    co_return body.size();
  }

  // URLs answered 403 (each time), and URLs that fail otherwise.
  QSet<QString> refused;
  QSet<QString> broken;
  std::function<void(const QString& url)> beforePut;
  QList<Put> puts;
  QHash<QString, QByteArray> blobs;  // by URL

 private:
  QString store(const QString& url, QByteArray bytes) {
    if (beforePut) beforePut(url);
    if (refused.contains(url)) throw media::BlobUrlExpired();
    if (broken.contains(url)) throw media::BlobTransferFailed(QStringLiteral("the bucket refused the transfer"), 500);
    const QString etag = QStringLiteral("\"etag-%1\"").arg(puts.size() + 1);
    puts.append(Put{url, bytes, etag});
    blobs.insert(url, std::move(bytes));
    return etag;
  }
  QByteArray fetch(const QString& url) {
    if (!blobs.contains(url)) throw media::BlobTransferFailed(QStringLiteral("the bucket refused the transfer"), 404);
    return blobs.value(url);
  }
};

}  // namespace ravok::test
