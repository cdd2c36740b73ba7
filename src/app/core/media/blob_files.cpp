#include "core/media/blob_files.h"

#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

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

// The plaintext of any segment, read where it lies: several workers read at once.
class PlainSegments {
 public:
  PlainSegments(const PlainSource& source, qint64 size) : source_(source), size_(size) {
    if (source_.path.isEmpty()) {
      if (source_.bytes.size() != size_) throw SourceChangedError();
      return;
    }
    file_.setFileName(source_.path);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) failFile("cannot open", file_);
    if (file_.size() != size_) throw SourceChangedError();
  }

  // The `length` plaintext bytes from `offset`, zeros past the source's end: in place when the
  // source is in memory and holds them all, otherwise read into `buffer`.
  const char* read(qint64 offset, qint64 length, char* buffer) {
    const qint64 real = std::clamp<qint64>(size_ - offset, 0, length);
    if (source_.path.isEmpty() && real == length) return source_.bytes.constData() + offset;
    if (real > 0) {
      if (source_.path.isEmpty()) {
        std::memcpy(buffer, source_.bytes.constData() + offset, std::size_t(real));
      } else {
        qint64 got = 0;
        while (got < real) {
          const ssize_t n = ::pread(file_.handle(), buffer + got, std::size_t(real - got), off_t(offset + got));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) failFile("cannot read", file_);
          if (n == 0) throw SourceChangedError();  // the file shrank
          got += n;
        }
      }
    }
    std::memset(buffer + real, 0, std::size_t(length - real));
    return buffer;
  }

  void finish() {
    if (!source_.path.isEmpty() && QFileInfo(source_.path).size() != size_) throw SourceChangedError();  // it grew
  }

 private:
  const PlainSource& source_;
  qint64 size_;
  QFile file_;
};

// Writes `size` bytes at `offset` of the file behind `fd`.
void writeAt(int fd, const QFile& file, const char* data, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, std::size_t(size - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                   .arg(file.fileName(), QString::fromLocal8Bit(strerror(errno)))
                                   .toStdString());
    }
    done += n;
  }
}

// Which segments are in the file: the disk is asked to write back each stretch of the file's start
// that is whole, every few megabytes, so that the closing sync has little left to do.
class WrittenSegments {
 public:
  WrittenSegments(QFile& out, qint64 base, qint64 segments) : out_(out), base_(base), done_(std::size_t(segments)) {}

  void wrote(qint64 index) {
    qint64 from = 0;
    qint64 length = 0;
    {
      const std::lock_guard guard(lock_);
      done_[std::size_t(index)] = true;
      while (whole_ < qint64(done_.size()) && done_[std::size_t(whole_)]) ++whole_;
      const qint64 end = base_ + 1 + whole_ * blob::segmentSize;
      if (end - writtenBack_ < kWritebackStep) return;
      from = writtenBack_;
      length = end - writtenBack_;
      writtenBack_ = end;
    }
#ifdef __linux__
    ::sync_file_range(out_.handle(), from, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(from);
    Q_UNUSED(length);
#endif
  }

 private:
  QFile& out_;
  const qint64 base_;
  std::mutex lock_;
  std::vector<bool> done_;
  qint64 whole_ = 0;
  qint64 writtenBack_ = 0;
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

qint64 sealIntoFile(const PlainSource& source, qint64 size, ByteView key, QFile& out, int workers) {
  if (key.size() != 32) throw AttachmentBlobException(AttachmentBlobException::Kind::wrongKeySize);
  PlainSegments plain(source, size);
  const qint64 padded = crypto::paddedLength(size);
  const qint64 segments = blob::segmentCount(padded);
  const char version = char(blob::version);
  writeAll(out, &version, 1);
  if (!out.flush()) failFile("cannot write", out);
  const qint64 base = out.pos() - 1;
  const int fd = out.handle();
  WrittenSegments written(out, base, segments);

  // Each worker takes the next segment, reads, seals and writes it in place, in two buffers of its
  // own that it keeps from segment to segment (each segment sealed while its plaintext is still in
  // the processor's cache); nothing as large as the blob is ever held.
  std::atomic<qint64> next = 0;
  std::atomic<bool> failed = false;
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      crypto::Aes256Gcm cipher(key);
      QByteArray buffer(qsizetype(blob::segmentPlaintext), Qt::Uninitialized);
      QByteArray sealed(qsizetype(blob::segmentSize), Qt::Uninitialized);
      for (qint64 index = next++; index < segments && !failed; index = next++) {
        const qint64 offset = index * blob::segmentPlaintext;
        const qint64 length = std::min(blob::segmentPlaintext, padded - offset);
        const char* text = plain.read(offset, length, buffer.data());
        blob::sealSegment(cipher, index, index == segments - 1,
                          ByteView(reinterpret_cast<const std::uint8_t*>(text), std::size_t(length)),
                          reinterpret_cast<std::uint8_t*>(sealed.data()));
        writeAt(fd, out, sealed.constData(), length + 16, base + 1 + index * blob::segmentSize);
        written.wrote(index);
      }
      OPENSSL_cleanse(buffer.data(), std::size_t(buffer.size()));
    } catch (...) {
      const std::lock_guard guard(failureLock);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  const qint64 threads = std::clamp<qint64>(std::min<qint64>(workers, segments), 1, blob::maxWorkers);
  for (qint64 i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  plain.finish();
  const qint64 total = blob::blobSize(padded);
  if (!out.seek(base + total)) failFile("cannot write", out);
  return total;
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
