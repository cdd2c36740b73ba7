#include "core/crypto/attachment_blob.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <mutex>

#include <qcoro/qcorofuture.h>

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

namespace blob {

qint64 segmentCount(qint64 paddedSize) {
  return paddedSize == 0 ? 1 : (paddedSize + segmentPlaintext - 1) / segmentPlaintext;
}

qint64 blobSize(qint64 paddedSize) { return 1 + paddedSize + 16 * segmentCount(paddedSize); }

QByteArray nonce(qint64 index, bool final) {
  QByteArray out(12, '\0');
  for (int i = 0; i < 8; ++i) out[10 - i] = char((quint64(index) >> (8 * i)) & 0xff);
  out[11] = final ? '\x01' : '\x00';
  return out;
}

std::vector<SegmentRun> splitSegments(qint64 segments, int maxWorkers) {
  const qint64 workers = std::clamp<qint64>(segments, 1, maxWorkers);
  const qint64 q = segments / workers;
  const qint64 r = segments % workers;
  std::vector<SegmentRun> runs;
  qint64 first = 0;
  for (qint64 w = 0; w < workers; ++w) {
    const qint64 count = q + (w < r ? 1 : 0);
    runs.push_back({first, count});
    first += count;
  }
  return runs;
}

}  // namespace blob

namespace {

const QByteArray& associatedData() {
  static const QByteArray ad(1, '\x01');
  return ad;
}

QThreadPool& blobWorkers() {
  static QThreadPool pool;
  static const bool configured = [] {
    pool.setMaxThreadCount(blob::maxWorkers);
    return true;
  }();
  Q_UNUSED(configured);
  return pool;
}

void encryptRun(const QByteArray& padded, ByteView key, blob::SegmentRun run, qint64 segments, std::uint8_t* blobData) {
  Aes256Gcm cipher(key);
  const auto* plain = reinterpret_cast<const std::uint8_t*>(padded.constData());
  for (qint64 i = run.first; i < run.first + run.count; ++i) {
    const qint64 start = i * blob::segmentPlaintext;
    const qint64 end = std::min<qint64>(padded.size(), start + blob::segmentPlaintext);
    cipher.seal(associatedData(), blob::nonce(i, i == segments - 1), ByteView(plain + start, std::size_t(end - start)),
                blobData + 1 + i * blob::segmentSize);
  }
}

struct Encryption {
  QByteArray padded;
  SecretBytes key;
  QByteArray blob;
  std::atomic<int> remaining{0};
  std::mutex errorLock;
  std::exception_ptr error;
  QPromise<QByteArray> promise;
};

// Starts the workers; the future holds the blob once the last of them is done.
QFuture<QByteArray> startEncryption(QByteArray padded, ByteView key) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  auto job = std::make_shared<Encryption>();
  job->padded = std::move(padded);
  job->key = SecretBytes::copyOf(key);
  job->blob = QByteArray(qsizetype(blob::blobSize(job->padded.size())), Qt::Uninitialized);
  job->blob[0] = char(blob::version);
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(job->blob.data());  // detached here, before the workers
  const qint64 segments = blob::segmentCount(job->padded.size());
  const std::vector<blob::SegmentRun> runs = blob::splitSegments(segments);
  job->remaining = int(runs.size());
  job->promise.start();
  QFuture<QByteArray> future = job->promise.future();
  for (const blob::SegmentRun& run : runs) {
    blobWorkers().start([job, run, segments, out] {
      try {
        encryptRun(job->padded, job->key, run, segments, out);
      } catch (...) {
        const std::lock_guard lock(job->errorLock);
        if (!job->error) job->error = std::current_exception();
      }
      if (--job->remaining == 0) {
        if (job->error) {
          job->promise.setException(job->error);
        } else {
          job->promise.addResult(std::move(job->blob));
        }
        job->promise.finish();
      }
    });
  }
  return future;
}

QByteArray decryptBlob(const QByteArray& blobBytes, ByteView key) {
  using Kind = AttachmentBlobException::Kind;
  const qint64 size = blobBytes.size();
  if (size == 0) throw AttachmentBlobException(Kind::malformed);
  if (std::uint8_t(blobBytes[0]) != blob::version) throw AttachmentBlobException(Kind::badVersion);
  if (size == 1) throw AttachmentBlobException(Kind::malformed);
  const qint64 segments = (size - 1 + blob::segmentSize - 1) / blob::segmentSize;
  if (size - 1 - (segments - 1) * blob::segmentSize < 16) throw AttachmentBlobException(Kind::malformed);
  QByteArray plain(qsizetype(size - 1 - 16 * segments), Qt::Uninitialized);
  Aes256Gcm cipher(key);
  const auto* data = reinterpret_cast<const std::uint8_t*>(blobBytes.constData());
  auto* out = reinterpret_cast<std::uint8_t*>(plain.data());
  qint64 position = 1;
  for (qint64 index = 0; position < size; ++index) {
    const qint64 remainder = size - position;
    const bool last = remainder <= blob::segmentSize;
    const qint64 length = last ? remainder : blob::segmentSize;
    if (!cipher.open(associatedData(), blob::nonce(index, last), ByteView(data + position, std::size_t(length)),
                     out + index * blob::segmentPlaintext)) {
      throw AttachmentBlobException(last ? Kind::truncated : Kind::authFailed);
    }
    position += length;
  }
  return plain;
}

QFuture<QByteArray> startDecryption(QByteArray blobBytes, ByteView key) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  auto promise = std::make_shared<QPromise<QByteArray>>();
  QFuture<QByteArray> future = promise->future();
  promise->start();
  blobWorkers().start(
      [promise, blobBytes = std::move(blobBytes), secret = std::make_shared<SecretBytes>(SecretBytes::copyOf(key))] {
        try {
          promise->addResult(decryptBlob(blobBytes, *secret));
        } catch (...) {
          promise->setException(std::current_exception());
        }
        promise->finish();
      });
  return future;
}

}  // namespace

AttachmentBlobException::AttachmentBlobException(Kind kind) : kind_(kind) {
  text_ = ("AttachmentBlobException: " + message()).toStdString();
}

QString AttachmentBlobException::message() const {
  switch (kind_) {
    case Kind::wrongKeySize:
      return QStringLiteral("attachment blob key must be 32 bytes");
    case Kind::malformed:
      return QStringLiteral("attachment blob is malformed");
    case Kind::badVersion:
      return QStringLiteral("attachment blob has an unknown version");
    case Kind::truncated:
      return QStringLiteral(
          "attachment blob truncated: the stream ended without a 0x01 final flag, so it fails to decrypt");
    case Kind::authFailed:
      return QStringLiteral("attachment blob authentication failed");
  }
  return {};
}

QByteArray encryptAttachmentBlobNow(const QByteArray& padded, ByteView key) {
  QFuture<QByteArray> future = startEncryption(padded, key);
  return future.result();
}

QByteArray decryptAttachmentBlobNow(const QByteArray& blobBytes, ByteView key) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  return decryptBlob(blobBytes, key);
}

QCoro::Task<QByteArray> encryptAttachmentBlob(QByteArray padded, SecretBytes key) {
  QFuture<QByteArray> future = startEncryption(std::move(padded), key);
  co_return co_await future;
}

QCoro::Task<QByteArray> decryptAttachmentBlob(QByteArray blobBytes, SecretBytes key) {
  QFuture<QByteArray> future = startDecryption(std::move(blobBytes), key);
  co_return co_await future;
}

}  // namespace ravok::crypto
