#include "core/crypto/attachment_blob.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <qcoro/qcorofuture.h>

#include <sodium.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

}  // namespace blob

namespace {

using Kind = AttachmentBlobException::Kind;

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

// Appends `bytes` to the segment being filled; a full segment is handed to `passFull` first when
// more bytes follow it, since only then is it known not to be the last.
template <typename PassFull>
void fillSegment(QByteArray& held, ByteView bytes, qint64 capacity, PassFull passFull) {
  std::size_t used = 0;
  while (used < bytes.size()) {
    if (held.size() == capacity) passFull();
    const std::size_t take = std::min(bytes.size() - used, std::size_t(capacity - held.size()));
    held.append(reinterpret_cast<const char*>(bytes.data() + used), qsizetype(take));
    used += take;
  }
}

void requireKey(ByteView key) {
  if (key.size() != 32) throw AttachmentBlobException(Kind::wrongKeySize);
}

// One blob's encryption, shared by its workers. Segments are handed out one at a time from `next`,
// so a worker that the system slows down (a busy core, another program) holds the blob up by at
// most one segment. The counters sit on cache lines of their own, away from what is only read.
struct Encryption {
  ByteView padded;
  std::uint8_t* out = nullptr;
  qint64 segments = 0;
  SecretBytes key;
  std::function<void(std::exception_ptr)> done;
  std::mutex errorLock;
  std::exception_ptr error;
  alignas(64) std::atomic<qint64> next{0};
  alignas(64) std::atomic<int> remaining{0};
};

// A fresh output array of a large blob or plaintext, its pages not yet touched: asks for huge pages,
// so that the first writes fault in 2 MiB at a time instead of 4 KiB (on Linux, where the kernel
// gives them only where asked). Encrypting into a fresh 256 MB array ran 2.4 to 3 times as fast.
QByteArray freshOutput(qint64 size) {
  QByteArray out(qsizetype(size), Qt::Uninitialized);
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
  if (size >= qint64(4 * huge)) {
    const auto start = (reinterpret_cast<std::uintptr_t>(out.data()) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(out.data()) + std::uintptr_t(size)) & ~(huge - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
  }
#endif
  return out;
}

void encryptSegments(Encryption& job) {
  Aes256Gcm cipher(job.key);
  const qint64 size = qint64(job.padded.size());
  for (qint64 i = job.next.fetch_add(1, std::memory_order_relaxed); i < job.segments;
       i = job.next.fetch_add(1, std::memory_order_relaxed)) {
    const qint64 start = i * blob::segmentPlaintext;
    const qint64 end = std::min<qint64>(size, start + blob::segmentPlaintext);
    blob::sealSegment(cipher, i, i == job.segments - 1, job.padded.mid(std::size_t(start), std::size_t(end - start)),
                      job.out + 1 + i * blob::segmentSize);
  }
}

// The workers, `done` called once with the first failure (or none) after the last of them.
void startRuns(ByteView padded, ByteView key, std::uint8_t* out, int workers,
               std::function<void(std::exception_ptr)> done) {
  out[0] = std::uint8_t(blob::version);
  auto job = std::make_shared<Encryption>();
  job->padded = padded;
  job->out = out;
  job->segments = blob::segmentCount(qint64(padded.size()));
  job->key = SecretBytes::copyOf(key);
  job->done = std::move(done);
  const int count = int(std::clamp<qint64>(job->segments, 1, std::max(1, workers)));
  job->remaining = count;
  for (int w = 0; w < count; ++w) {
    blobWorkers().start([job] {
      try {
        encryptSegments(*job);
      } catch (...) {
        job->next = job->segments;  // the others stop at their next segment
        const std::lock_guard lock(job->errorLock);
        if (!job->error) job->error = std::current_exception();
      }
      if (--job->remaining == 0) job->done(job->error);
    });
  }
}

// Starts the workers over a blob of its own; the future holds the blob once the last of them is done.
QFuture<QByteArray> startEncryption(QByteArray padded, ByteView key) {
  requireKey(key);
  struct Encryption {
    QByteArray padded;
    QByteArray blob;
    QPromise<QByteArray> promise;
  };
  auto job = std::make_shared<Encryption>();
  job->padded = std::move(padded);
  job->blob = freshOutput(blob::blobSize(job->padded.size()));
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(job->blob.data());  // detached here, before the workers
  job->promise.start();
  QFuture<QByteArray> future = job->promise.future();
  startRuns(job->padded, key, out, blob::maxWorkers, [job](std::exception_ptr error) {
    if (error) {
      job->promise.setException(error);
    } else {
      job->promise.addResult(std::move(job->blob));
    }
    job->promise.finish();
  });
  return future;
}

// The size checks of a whole blob, before any segment is opened.
qint64 checkedPaddedSize(qint64 size, std::uint8_t first) {
  if (size == 0) throw AttachmentBlobException(Kind::malformed);
  if (first != blob::version) throw AttachmentBlobException(Kind::badVersion);
  return blob::paddedSize(size);
}

void decryptInto(ByteView blobBytes, ByteView key, std::uint8_t* out) {
  const qint64 size = qint64(blobBytes.size());
  const qint64 plainSize = checkedPaddedSize(size, size > 0 ? blobBytes[0] : 0);
  Aes256Gcm cipher(key);
  qint64 position = 1;
  try {
    for (qint64 index = 0; position < size; ++index) {
      const qint64 remainder = size - position;
      const bool last = remainder <= blob::segmentSize;
      const qint64 length = last ? remainder : blob::segmentSize;
      blob::openSegment(cipher, index, last, blobBytes.mid(std::size_t(position), std::size_t(length)),
                        out + index * blob::segmentPlaintext);
      position += length;
    }
  } catch (...) {
    if (plainSize > 0) sodium_memzero(out, std::size_t(plainSize));
    throw;
  }
}

QFuture<QByteArray> startDecryption(QByteArray blobBytes, ByteView key) {
  requireKey(key);
  auto promise = std::make_shared<QPromise<QByteArray>>();
  QFuture<QByteArray> future = promise->future();
  promise->start();
  blobWorkers().start(
      [promise, blobBytes = std::move(blobBytes), secret = std::make_shared<SecretBytes>(SecretBytes::copyOf(key))] {
        try {
          promise->addResult(decryptAttachmentBlobNow(blobBytes, *secret));
        } catch (...) {
          promise->setException(std::current_exception());
        }
        promise->finish();
      });
  return future;
}

}  // namespace

namespace blob {

qint64 paddedSize(qint64 size) {
  if (size <= 1) throw AttachmentBlobException(Kind::malformed);
  const qint64 segments = (size - 1 + segmentSize - 1) / segmentSize;
  if (size - 1 - (segments - 1) * segmentSize < 16) throw AttachmentBlobException(Kind::malformed);
  return size - 1 - 16 * segments;
}

void sealSegment(Aes256Gcm& cipher, qint64 index, bool final, ByteView plaintext, std::uint8_t* out) {
  cipher.seal(associatedData(), nonce(index, final), plaintext, out);
}

void openSegment(Aes256Gcm& cipher, qint64 index, bool final, ByteView sealed, std::uint8_t* out) {
  if (!cipher.open(associatedData(), nonce(index, final), sealed, out)) {
    throw AttachmentBlobException(final ? Kind::truncated : Kind::authFailed);
  }
}

}  // namespace blob

// --- streaming ---

BlobSealer::BlobSealer(ByteView key, BlobSink sink) : sink_(std::move(sink)) {
  requireKey(key);
  cipher_ = std::make_unique<Aes256Gcm>(key);
  held_.reserve(qsizetype(blob::segmentPlaintext));
  sealed_.resize(qsizetype(blob::segmentSize));
  const std::uint8_t version = blob::version;
  sink_(ByteView(&version, 1));
}

BlobSealer::~BlobSealer() = default;

void BlobSealer::sealHeld(bool final) {
  blob::sealSegment(*cipher_, index_++, final, held_, reinterpret_cast<std::uint8_t*>(sealed_.data()));
  sink_(ByteView(reinterpret_cast<const std::uint8_t*>(sealed_.constData()), std::size_t(held_.size()) + 16));
  held_.resize(0);
}

void BlobSealer::write(ByteView padded) {
  if (finished_) throw std::logic_error("the blob was finished already");
  fillSegment(held_, padded, blob::segmentPlaintext, [this] { sealHeld(false); });
}

void BlobSealer::finish() {
  if (finished_) throw std::logic_error("the blob was finished already");
  finished_ = true;
  sealHeld(true);
}

BlobOpener::BlobOpener(ByteView key, BlobSink sink) : sink_(std::move(sink)) {
  requireKey(key);
  cipher_ = std::make_unique<Aes256Gcm>(key);
  held_.reserve(qsizetype(blob::segmentSize));
  plain_.resize(qsizetype(blob::segmentPlaintext));
}

BlobOpener::~BlobOpener() { sodium_memzero(plain_.data(), std::size_t(plain_.size())); }

void BlobOpener::openHeld(bool final) {
  if (held_.size() < 16) throw AttachmentBlobException(Kind::malformed);
  blob::openSegment(*cipher_, index_++, final, held_, reinterpret_cast<std::uint8_t*>(plain_.data()));
  sink_(ByteView(reinterpret_cast<const std::uint8_t*>(plain_.constData()), std::size_t(held_.size()) - 16));
  held_.resize(0);
}

void BlobOpener::write(ByteView bytes) {
  if (finished_) throw std::logic_error("the blob was finished already");
  std::size_t used = 0;
  if (!versionSeen_ && !bytes.empty()) {
    if (bytes[0] != blob::version) throw AttachmentBlobException(Kind::badVersion);
    versionSeen_ = true;
    used = 1;
  }
  fillSegment(held_, bytes.mid(used, bytes.size() - used), blob::segmentSize, [this] { openHeld(false); });
}

void BlobOpener::finish() {
  if (finished_) throw std::logic_error("the blob was finished already");
  finished_ = true;
  if (!versionSeen_) throw AttachmentBlobException(Kind::malformed);
  openHeld(true);
}

void encryptAttachmentBlobInto(ByteView padded, ByteView key, std::uint8_t* out, int workers) {
  requireKey(key);
  // A promise, not a latch on this stack: the last worker may still be inside its signal when the
  // caller wakes and returns.
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  startRuns(padded, key, out, workers, [finished](std::exception_ptr error) {
    if (error) {
      finished->set_exception(error);
    } else {
      finished->set_value();
    }
  });
  done.get();
}

void decryptAttachmentBlobInto(ByteView blobBytes, ByteView key, std::uint8_t* out) {
  requireKey(key);
  decryptInto(blobBytes, key, out);
}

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
  requireKey(key);
  const qint64 size = blobBytes.size();
  QByteArray plain = freshOutput(checkedPaddedSize(size, size > 0 ? std::uint8_t(blobBytes[0]) : 0));
  decryptInto(blobBytes, key, reinterpret_cast<std::uint8_t*>(plain.data()));
  return plain;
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
