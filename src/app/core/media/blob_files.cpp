#include "core/media/blob_files.h"

#include <QFileInfo>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_padding.h"
#include "core/crypto/building_blocks.h"

namespace ravok::media {

namespace blob = crypto::blob;
using crypto::AttachmentBlobException;
using crypto::ByteView;

namespace {

// Segments sealed per batch: one per worker.
constexpr qint64 kBatchSegments = kSealWorkers;
// Opened plaintext waiting for the hashing thread.
constexpr std::size_t kHashQueue = 4;
constexpr qint64 kReadPiece = 4 << 20;
// How much plaintext is written before the disk is asked to start writing it back.
constexpr qint64 kWritebackStep = 8 << 20;

[[noreturn]] void failFile(const char* what, const QFile& file) {
  throw std::runtime_error(
      QStringLiteral("%1 %2: %3").arg(QLatin1String(what), file.fileName(), file.errorString()).toStdString());
}

QThreadPool& sealWorkers() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(kSealWorkers);
    return p;
  }();
  return *pool;
}

void writeAll(QIODevice& out, const char* data, qint64 size) {
  if (out.write(data, size) != size) {
    throw std::runtime_error(QStringLiteral("cannot write: %1").arg(out.errorString()).toStdString());
  }
}

// Starts the disk's writeback of what was just written, so the closing sync has little left to do.
void startWriteback(QFile& out, qint64 from, qint64 length) {
#ifdef __linux__
  if (!out.flush()) failFile("cannot write", out);
  ::sync_file_range(out.handle(), from, length, SYNC_FILE_RANGE_WRITE);
#else
  Q_UNUSED(out);
  Q_UNUSED(from);
  Q_UNUSED(length);
#endif
}

// Seals segments [first, first + count) of a batch whose plaintext starts at segment `base`.
void sealRun(ByteView key, const QByteArray& plain, qint64 plainBytes, qint64 base, qint64 first, qint64 count,
             qint64 last, QByteArray& sealed) {
  crypto::Aes256Gcm cipher(key);
  for (qint64 i = first; i < first + count; ++i) {
    const qint64 at = (i - base) * blob::segmentPlaintext;
    const qint64 length = std::min(blob::segmentPlaintext, plainBytes - at);
    blob::sealSegment(cipher, i, i == last,
                      ByteView(reinterpret_cast<const std::uint8_t*>(plain.constData()) + at, std::size_t(length)),
                      reinterpret_cast<std::uint8_t*>(sealed.data()) + (i - base) * blob::segmentSize);
  }
}

// Seals the batch's segments on the workers, one segment each (a batch holds at most one per
// worker), and waits for all of them.
void sealBatch(ByteView key, const QByteArray& plain, qint64 plainBytes, qint64 base, qint64 segments, qint64 last,
               QByteArray& sealed) {
  struct Shared {
    std::atomic<int> remaining;
    std::mutex errorLock;
    std::exception_ptr error;
    std::promise<void> done;
  };
  auto shared = std::make_shared<Shared>();
  shared->remaining = int(segments);
  std::future<void> done = shared->done.get_future();
  for (qint64 segment = base; segment < base + segments; ++segment) {
    sealWorkers().start([shared, key, &plain, plainBytes, base, segment, last, &sealed] {
      try {
        sealRun(key, plain, plainBytes, base, segment, 1, last, sealed);
      } catch (...) {
        const std::lock_guard guard(shared->errorLock);
        if (!shared->error) shared->error = std::current_exception();
      }
      if (--shared->remaining == 0) {
        if (shared->error) {
          shared->done.set_exception(shared->error);
        } else {
          shared->done.set_value();
        }
      }
    });
  }
  done.get();
}

// Fills `into` with the next `length` plaintext bytes of the source (zeros past its end).
class PlainReader {
 public:
  PlainReader(const PlainSource& source, qint64 size) : source_(source), size_(size) {
    if (source_.path.isEmpty()) {
      if (source_.bytes.size() != size_) throw SourceChangedError();
      return;
    }
    file_.setFileName(source_.path);
    if (!file_.open(QIODevice::ReadOnly)) failFile("cannot open", file_);
    if (file_.size() != size_) throw SourceChangedError();
  }

  void read(char* into, qint64 length) {
    const qint64 real = std::clamp<qint64>(size_ - position_, 0, length);
    if (real > 0) {
      if (source_.path.isEmpty()) {
        std::memcpy(into, source_.bytes.constData() + position_, std::size_t(real));
      } else {
        qint64 got = 0;
        while (got < real) {
          const qint64 n = file_.read(into + got, real - got);
          if (n < 0) failFile("cannot read", file_);
          if (n == 0) throw SourceChangedError();  // the file shrank
          got += n;
        }
      }
    }
    std::memset(into + real, 0, std::size_t(length - real));
    position_ += real;
  }

  void finish() {
    if (!source_.path.isEmpty() && !file_.atEnd()) throw SourceChangedError();  // the file grew
  }

 private:
  const PlainSource& source_;
  qint64 size_;
  qint64 position_ = 0;
  QFile file_;
};

// SHA-256 on a thread of its own, fed in order through a short queue.
class HashingThread {
 public:
  HashingThread() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("SHA-256 failed");
    thread_ = std::thread([this] { run(); });
  }
  ~HashingThread() {
    stop();
    EVP_MD_CTX_free(context_);
  }

  void push(const char* data, qint64 size) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.size() < kHashQueue; });
    queue_.emplace_back(data, qsizetype(size));
    changed_.notify_all();
  }

  QByteArray finish() {
    stop();
    if (failed_) throw std::runtime_error("SHA-256 failed");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
  }

 private:
  void run() {
    for (;;) {
      QByteArray piece;
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;
        piece = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
      }
      if (EVP_DigestUpdate(context_, piece.constData(), std::size_t(piece.size())) != 1) failed_ = true;
    }
  }

  void stop() {
    {
      const std::lock_guard guard(lock_);
      closing_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  EVP_MD_CTX* context_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<QByteArray> queue_;
  bool closing_ = false;
  std::atomic<bool> failed_ = false;
  std::thread thread_;
};

}  // namespace

qint64 PlainSource::currentSize() const {
  if (path.isEmpty()) return bytes.size();
  const QFileInfo info(path);
  if (!info.isFile()) throw std::runtime_error(QStringLiteral("cannot read %1").arg(path).toStdString());
  return info.size();
}

qint64 sealIntoFile(const PlainSource& source, qint64 size, ByteView key, QFile& out) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  PlainReader reader(source, size);
  const qint64 padded = crypto::paddedLength(size);
  const qint64 segments = blob::segmentCount(padded);
  const char version = char(blob::version);
  writeAll(out, &version, 1);
  qint64 written = 1;
  QByteArray plain(qsizetype(std::min(segments, kBatchSegments) * blob::segmentPlaintext), Qt::Uninitialized);
  QByteArray sealed(qsizetype(std::min(segments, kBatchSegments) * blob::segmentSize), Qt::Uninitialized);
  for (qint64 base = 0; base < segments; base += kBatchSegments) {
    const qint64 count = std::min(kBatchSegments, segments - base);
    const qint64 plainBytes = std::min(padded - base * blob::segmentPlaintext, count * blob::segmentPlaintext);
    reader.read(plain.data(), plainBytes);
    sealBatch(key, plain, plainBytes, base, count, segments - 1, sealed);
    const qint64 sealedBytes = plainBytes + 16 * count;
    writeAll(out, sealed.constData(), sealedBytes);
    startWriteback(out, written, sealedBytes);
    written += sealedBytes;
  }
  reader.finish();
  OPENSSL_cleanse(plain.data(), std::size_t(plain.size()));
  return written;
}

void ArrivingFile::arrived(qint64 total) {
  const std::lock_guard guard(lock_);
  total_ = total;
  changed_.notify_all();
}

void ArrivingFile::finish() {
  const std::lock_guard guard(lock_);
  complete_ = true;
  changed_.notify_all();
}

void ArrivingFile::abandon() {
  const std::lock_guard guard(lock_);
  abandoned_ = true;
  changed_.notify_all();
}

qint64 ArrivingFile::waitFor(qint64 end) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return total_ >= end || complete_ || abandoned_; });
  if (abandoned_) throw std::runtime_error("the download stopped");
  return total_;
}

OpenedBlob openIntoFile(const QString& blobPath, ArrivingFile* arriving, ByteView key, qint64 keep, QIODevice& out,
                        bool digest) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  if (keep < 0) throw ShortBlobError();
  QFile source(blobPath);
  if (!source.open(QIODevice::ReadOnly)) failFile("cannot open", source);
  const auto available = [&](qint64 end) { return arriving ? arriving->waitFor(end) : source.size(); };

  std::unique_ptr<HashingThread> hashing = digest ? std::make_unique<HashingThread>() : nullptr;
  crypto::Aes256Gcm cipher(key);
  QByteArray sealed(qsizetype(blob::segmentSize), Qt::Uninitialized);
  QByteArray plain(qsizetype(blob::segmentPlaintext), Qt::Uninitialized);
  qint64 there = available(2);
  if (there < 2) throw AttachmentBlobException(AttachmentBlobException::Kind::malformed);
  char version = 0;
  if (source.read(&version, 1) != 1) failFile("cannot read", source);
  if (std::uint8_t(version) != blob::version) throw AttachmentBlobException(AttachmentBlobException::Kind::badVersion);

  qint64 position = 1;
  qint64 padded = 0;
  qint64 kept = 0;
  QFile* outFile = qobject_cast<QFile*>(&out);
  qint64 writtenBack = 0;
  for (qint64 index = 0;; ++index) {
    // One byte past the segment tells that it is not the last.
    const qint64 end = position + blob::segmentSize;
    there = available(end + 1);
    const bool last = there <= end;
    const qint64 length = (last ? there : end) - position;
    if (length < 16) throw AttachmentBlobException(AttachmentBlobException::Kind::malformed);
    if (source.read(sealed.data(), length) != length) failFile("cannot read", source);
    blob::openSegment(cipher, index, last,
                      ByteView(reinterpret_cast<const std::uint8_t*>(sealed.constData()), std::size_t(length)),
                      reinterpret_cast<std::uint8_t*>(plain.data()));
    const qint64 opened = length - 16;
    const qint64 take = std::clamp<qint64>(keep - kept, 0, opened);
    if (take > 0) {
      writeAll(out, plain.constData(), take);
      if (hashing) hashing->push(plain.constData(), take);
      kept += take;
      if (outFile && kept - writtenBack >= kWritebackStep) {
        startWriteback(*outFile, writtenBack, kept - writtenBack);
        writtenBack = kept;
      }
    }
    padded += opened;
    position += length;
    if (last) break;
  }
  OPENSSL_cleanse(plain.data(), std::size_t(plain.size()));
  if (kept < keep) throw ShortBlobError();
  OpenedBlob result;
  result.paddedSize = padded;
  if (hashing) result.sha256 = hashing->finish();
  return result;
}

QByteArray sha256OfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) failFile("cannot open", file);
  HashingThread hashing;
  QByteArray piece(qsizetype(kReadPiece), Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(piece.data(), piece.size());
    if (n < 0) failFile("cannot read", file);
    if (n == 0) break;
    hashing.push(piece.constData(), n);
  }
  return hashing.finish();
}

bool sameDigest(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

FileSlice::FileSlice(const QString& path, qint64 offset, qint64 length, QObject* parent)
    : QIODevice(parent), file_(path), offset_(offset), length_(length) {}

bool FileSlice::open(OpenMode mode) {
  if ((mode & ReadWrite) != ReadOnly) return false;
  if (!file_.open(QIODevice::ReadOnly) || file_.size() < offset_ + length_ || !file_.seek(offset_)) {
    setErrorString(file_.errorString().isEmpty() ? QStringLiteral("the file is shorter than its slice")
                                                 : file_.errorString());
    file_.close();
    return false;
  }
  // Unbuffered: every read comes straight from the file, so a seek needs no read-ahead undone.
  return QIODevice::open(mode | Unbuffered);
}

void FileSlice::close() {
  QIODevice::close();
  file_.close();
}

bool FileSlice::seek(qint64 position) {
  if (position < 0 || position > length_ || !file_.seek(offset_ + position)) return false;
  return QIODevice::seek(position);
}

qint64 FileSlice::readData(char* data, qint64 maxSize) {
  const qint64 left = length_ - (file_.pos() - offset_);
  if (left <= 0) return 0;
  return file_.read(data, std::min(maxSize, left));
}

}  // namespace ravok::media
