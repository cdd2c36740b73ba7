#include "core/media/blob_files.h"

#include <QFileInfo>
#include <atomic>
#include <deque>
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

// Opened plaintext waiting for the hashing thread.
constexpr std::size_t kHashQueue = 4;
constexpr qint64 kReadPiece = 4 << 20;
// How much plaintext is written before the disk is asked to start writing it back.
constexpr qint64 kWritebackStep = 8 << 20;

[[noreturn]] void failFile(const char* what, const QFile& file) {
  throw std::runtime_error(
      QStringLiteral("%1 %2: %3").arg(QLatin1String(what), file.fileName(), file.errorString()).toStdString());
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

// Writes segments to `out` on a thread of its own, one at a time and in order, starting the disk's
// writeback of a file every few megabytes: the copy of one segment into the file overlaps the work
// on the next. The caller keeps a segment unchanged until the write after it has been handed over.
class SegmentWriter {
 public:
  SegmentWriter(QIODevice& out, qint64 written)
      : out_(out), file_(qobject_cast<QFile*>(&out)), written_(written), writtenBack_(written), thread_([this] {
          run();
        }) {}
  ~SegmentWriter() { stop(); }

  // Waits for the segment before to be written, then hands this one over.
  void write(const char* data, qint64 size) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !data_ || error_; });
    if (error_) std::rethrow_exception(error_);
    data_ = data;
    size_ = size;
    changed_.notify_all();
  }

  // Waits for the last segment; the file's length.
  qint64 finish() {
    stop();
    if (error_) std::rethrow_exception(error_);
    return written_;
  }

 private:
  void run() {
    std::unique_lock guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return data_ || closing_; });
      if (!data_) return;
      guard.unlock();
      try {
        writeAll(out_, data_, size_);
        written_ += size_;
        if (file_ && written_ - writtenBack_ >= kWritebackStep) {
          startWriteback(*file_, writtenBack_, written_ - writtenBack_);
          writtenBack_ = written_;
        }
      } catch (...) {
        guard.lock();
        error_ = std::current_exception();
        data_ = nullptr;
        changed_.notify_all();
        return;
      }
      guard.lock();
      data_ = nullptr;
      changed_.notify_all();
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

  QIODevice& out_;
  QFile* file_;
  qint64 written_;
  qint64 writtenBack_;
  std::mutex lock_;
  std::condition_variable changed_;
  const char* data_ = nullptr;
  qint64 size_ = 0;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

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
  crypto::Aes256Gcm cipher(key);
  QByteArray plain(qsizetype(blob::segmentPlaintext), Qt::Uninitialized);
  // Two sealed segments: one is written while the next is read and sealed, each while it is
  // still in the processor's cache.
  QByteArray sealed[2] = {QByteArray(qsizetype(blob::segmentSize), Qt::Uninitialized),
                          QByteArray(qsizetype(blob::segmentSize), Qt::Uninitialized)};
  SegmentWriter writer(out, 1);
  for (qint64 index = 0; index < segments; ++index) {
    const qint64 length = std::min(blob::segmentPlaintext, padded - index * blob::segmentPlaintext);
    reader.read(plain.data(), length);
    QByteArray& into = sealed[index % 2];
    blob::sealSegment(cipher, index, index == segments - 1,
                      ByteView(reinterpret_cast<const std::uint8_t*>(plain.constData()), std::size_t(length)),
                      reinterpret_cast<std::uint8_t*>(into.data()));
    writer.write(into.constData(), length + 16);
  }
  reader.finish();
  OPENSSL_cleanse(plain.data(), std::size_t(plain.size()));
  return writer.finish();
}

bool ArrivingBlob::write(const char* data, qint64 size) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return queued_ < capacity_ || stopped_; });
  if (stopped_) return false;
  if (size > 0) pieces_.emplace_back(data, qsizetype(size));
  queued_ += size;
  changed_.notify_all();
  return true;
}

void ArrivingBlob::finish() {
  const std::lock_guard guard(lock_);
  complete_ = true;
  changed_.notify_all();
}

void ArrivingBlob::abandon() {
  const std::lock_guard guard(lock_);
  abandoned_ = true;
  changed_.notify_all();
}

void ArrivingBlob::stop() {
  const std::lock_guard guard(lock_);
  stopped_ = true;
  pieces_.clear();
  queued_ = 0;
  changed_.notify_all();
}

qint64 ArrivingBlob::read(char* into, qint64 size) {
  qint64 got = 0;
  std::unique_lock guard(lock_);
  while (got < size) {
    changed_.wait(guard, [&] { return queued_ > 0 || complete_ || abandoned_; });
    if (abandoned_) throw std::runtime_error("the download stopped");
    if (queued_ == 0) break;  // complete
    const QByteArray& front = pieces_.front();
    const qint64 n = std::min<qint64>(size - got, front.size() - frontTaken_);
    std::memcpy(into + got, front.constData() + frontTaken_, std::size_t(n));
    got += n;
    frontTaken_ += n;
    queued_ -= n;
    if (frontTaken_ == front.size()) {
      pieces_.pop_front();
      frontTaken_ = 0;
    }
    changed_.notify_all();
  }
  return got;
}

namespace {

// Fills `into` with `size` bytes of the blob, fewer only at its end.
using BlobRead = std::function<qint64(char* into, qint64 size)>;

OpenedBlob openFrom(const BlobRead& read, ByteView key, qint64 keep, QIODevice& out, bool digest) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  if (keep < 0) throw ShortBlobError();
  std::unique_ptr<HashingThread> hashing = digest ? std::make_unique<HashingThread>() : nullptr;
  crypto::Aes256Gcm cipher(key);
  // A segment and one byte past it: that byte tells that the segment is not the last.
  QByteArray sealed(qsizetype(blob::segmentSize + 1), Qt::Uninitialized);
  // Two opened segments: one is written while the next is opened.
  QByteArray plain[2] = {QByteArray(qsizetype(blob::segmentPlaintext), Qt::Uninitialized),
                         QByteArray(qsizetype(blob::segmentPlaintext), Qt::Uninitialized)};
  qint64 held = read(sealed.data(), 2);
  if (held < 2) throw AttachmentBlobException(AttachmentBlobException::Kind::malformed);
  if (std::uint8_t(sealed[0]) != blob::version) {
    throw AttachmentBlobException(AttachmentBlobException::Kind::badVersion);
  }
  sealed[0] = sealed[1];
  held = 1;

  qint64 padded = 0;
  qint64 kept = 0;
  {
    SegmentWriter writer(out, 0);
    // The buffer to open into turns only once the other one has been handed to the writer.
    for (qint64 index = 0, turn = 0;; ++index) {
      held += read(sealed.data() + held, sealed.size() - held);
      const bool last = held <= blob::segmentSize;
      const qint64 length = last ? held : blob::segmentSize;
      if (length < 16) throw AttachmentBlobException(AttachmentBlobException::Kind::malformed);
      blob::openSegment(cipher, index, last,
                        ByteView(reinterpret_cast<const std::uint8_t*>(sealed.constData()), std::size_t(length)),
                        reinterpret_cast<std::uint8_t*>(plain[turn].data()));
      const qint64 opened = length - 16;
      const qint64 take = std::clamp<qint64>(keep - kept, 0, opened);
      if (take > 0) {
        writer.write(plain[turn].constData(), take);
        if (hashing) hashing->push(plain[turn].constData(), take);
        kept += take;
        turn ^= 1;
      }
      padded += opened;
      if (last) break;
      sealed[0] = sealed[blob::segmentSize];
      held = 1;
    }
    writer.finish();
  }
  for (QByteArray& opened : plain) OPENSSL_cleanse(opened.data(), std::size_t(opened.size()));
  if (kept < keep) throw ShortBlobError();
  OpenedBlob result;
  result.paddedSize = padded;
  if (hashing) result.sha256 = hashing->finish();
  return result;
}

}  // namespace

OpenedBlob openIntoFile(const QString& blobPath, ByteView key, qint64 keep, QIODevice& out, bool digest) {
  QFile source(blobPath);
  if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) failFile("cannot open", source);
  const auto read = [&source](char* into, qint64 size) {
    qint64 got = 0;
    while (got < size) {
      const qint64 n = source.read(into + got, size - got);
      if (n < 0) failFile("cannot read", source);
      if (n == 0) break;
      got += n;
    }
    return got;
  };
  return openFrom(read, key, keep, out, digest);
}

OpenedBlob openIntoFile(ArrivingBlob& arriving, ByteView key, qint64 keep, QIODevice& out, bool digest) {
  const auto read = [&arriving](char* into, qint64 size) { return arriving.read(into, size); };
  return openFrom(read, key, keep, out, digest);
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

}  // namespace ravok::media
