#pragma once
// Attachment blobs as files, whatever their size, in bounded memory: sealing a plaintext (a file
// or bytes) into a blob file, opening a blob file (also one still arriving from the network) into
// a plaintext file with its SHA-256 on the way, and a window of a file as a device that an upload
// reads while it sends. The blob format is the blob module's; these functions only move it
// through files one segment at a time.
//
// Threads: sealing spreads each batch of segments over up to 16 workers; opening decrypts on the
// calling thread and hashes on a thread of its own, so decryption, hashing and (for a download)
// the transfer overlap. The blocking functions are for a worker: run them with onOwnThread
// (private_files.h).
// Failures: std::runtime_error for files, SourceChangedError, crypto::AttachmentBlobException
// for a blob that does not open, ShortBlobError for one whose plaintext is shorter than asked;
// whatever a failure leaves in the output is the caller's to drop.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/crypto/secret_bytes.h"

namespace ravok::media {

inline constexpr int kSealWorkers = 16;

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

// Pads `size` bytes of `source` and writes their attachment blob under `key` to `out`, segment by
// segment. The blob's size (crypto::blob::blobSize of the padded size).
qint64 sealIntoFile(const PlainSource& source, qint64 size, crypto::ByteView key, QFile& out);

// A file that one thread appends to while another reads what has arrived.
class ArrivingFile {
 public:
  // The writer's side.
  void arrived(qint64 total);
  void finish();
  void abandon();
  // The reader's side: waits until `end` bytes are there or the file is complete, and gives the
  // bytes there. Throws std::runtime_error once the writer abandoned the file.
  qint64 waitFor(qint64 end);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  qint64 total_ = 0;
  bool complete_ = false;
  bool abandoned_ = false;
};

struct OpenedBlob {
  qint64 paddedSize = 0;
  QByteArray sha256;  // of the kept bytes, when asked for
};

// Opens the blob in the file at `blobPath` (following `arriving` while the file still grows, when
// given) and writes the first `keep` bytes of its plaintext to `out`.
OpenedBlob openIntoFile(const QString& blobPath, ArrivingFile* arriving, crypto::ByteView key, qint64 keep,
                        QIODevice& out, bool digest);

// SHA-256 of a whole file, read in pieces.
QByteArray sha256OfFile(const QString& path);
// Constant in time for digests of equal length: the length first, then every byte.
bool sameDigest(const QByteArray& a, const QByteArray& b);

// `length` bytes of a file from `offset`, read as they are asked for.
class FileSlice final : public QIODevice {
 public:
  FileSlice(const QString& path, qint64 offset, qint64 length, QObject* parent = nullptr);
  bool open(OpenMode mode) override;  // read-only
  void close() override;
  bool isSequential() const override { return false; }
  qint64 size() const override { return length_; }
  bool seek(qint64 position) override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  qint64 offset_;
  qint64 length_;
};

}  // namespace ravok::media
