#pragma once
// Attachment blobs as files, whatever their size, in bounded memory: sealing a plaintext (a file
// or bytes) into a blob file, opening a blob file (also one still arriving from the network) into
// a plaintext file with its SHA-256 on the way. The blob format is the blob module's; these
// functions only move it through files one segment at a time.
//
// Threads: sealing runs on up to 8 workers, each reading, sealing and writing one segment after
// another in its own two reused buffers (a segment is written while it is still in the processor's
// cache; sealing batches and writing them whole moved half as much here, and a fresh array of the
// blob's size spends half its time in the kernel zeroing new pages). Opening runs on the calling
// thread, one segment at a time, while a thread of its own writes the segment before and another
// hashes; for a download the transfer overlaps on its own thread too. The blocking functions are for
// a worker: run them with onOwnThread (private_files.h).
// Failures: std::runtime_error for files, SourceChangedError, crypto::AttachmentBlobException
// for a blob that does not open, ShortBlobError for one whose plaintext is shorter than asked;
// whatever a failure leaves in the output is the caller's to drop.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::media {

// A plaintext to seal: a file on disk, or bytes held in memory.
struct PlainSource {
  QString path;      // read from its start when not empty
  QByteArray bytes;  // otherwise

  static PlainSource file(QString path) { return {std::move(path), {}}; }
  static PlainSource held(QByteArray bytes) { return {{}, std::move(bytes)}; }
  // The size of the plaintext now; throws std::runtime_error for a file that cannot be read.
  qint64 currentSize() const;
};

// The source file does not hold the size it was described with (it changed meanwhile).
class SourceChangedError : public std::runtime_error {
 public:
  SourceChangedError() : std::runtime_error("the file changed since it was described") {}
};

// The blob opened but its plaintext is shorter than the attachment's size.
class ShortBlobError : public std::runtime_error {
 public:
  ShortBlobError() : std::runtime_error("the blob holds less than the attachment's size") {}
};

// Pads `size` bytes of `source` and writes their attachment blob under `key` to `out` from its
// current position, on up to `workers` threads (the calling one among them), each sealing one
// segment at a time in buffers of its own straight into its place in the file. The blob's size
// (crypto::blob::blobSize of the padded size); `out` is left at its end.
qint64 sealIntoFile(const PlainSource& source, qint64 size, crypto::ByteView key, QFile& out,
                    int workers = crypto::blob::maxWorkers);

// A blob arriving in pieces on one thread (a download) while another opens it: a bounded queue of
// bytes, so that the transfer and the opening overlap in fixed memory without the blob touching
// the disk. The writer waits while `capacity` bytes are unread.
class ArrivingBlob {
 public:
  explicit ArrivingBlob(qint64 capacity = 8 << 20) : capacity_(capacity) {}
  // The writer's side. write() is false, taking nothing, once the reader has stopped.
  bool write(const char* data, qint64 size);
  void finish();
  void abandon();  // the transfer failed
  // The reader's side: up to `size` bytes, fewer only at the blob's end. Throws std::runtime_error
  // once the writer abandoned the blob.
  qint64 read(char* into, qint64 size);
  void stop();  // the reader gives up: the writer is released and its writes fail

 private:
  const qint64 capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<QByteArray> pieces_;
  qint64 frontTaken_ = 0;  // of the first piece
  qint64 queued_ = 0;
  bool complete_ = false;
  bool abandoned_ = false;
  bool stopped_ = false;
};

struct OpenedBlob {
  qint64 paddedSize = 0;
  QByteArray sha256;  // of the kept bytes, when asked for
};

// Opens the blob in the file at `blobPath`, or the one arriving, and writes the first `keep` bytes
// of its plaintext to `out`.
OpenedBlob openIntoFile(const QString& blobPath, crypto::ByteView key, qint64 keep, QIODevice& out, bool digest);
OpenedBlob openIntoFile(ArrivingBlob& arriving, crypto::ByteView key, qint64 keep, QIODevice& out, bool digest);

// SHA-256 of a whole file, read in pieces.
QByteArray sha256OfFile(const QString& path);
// Constant in time for digests of equal length: the length first, then every byte.
bool sameDigest(const QByteArray& a, const QByteArray& b);

}  // namespace ravok::media
