#pragma once
// The encrypted blob of an attachment: a version byte 0x01, then the padded plaintext in segments of
// 1048560 bytes, each sealed with AES-256-GCM under the attachment key. A segment's nonce holds its
// index and whether it is the last, so reordered, cut or extended blobs fail to open. Encryption
// hands the segments out one at a time to up to 8 background workers (a slow worker then delays the
// blob by one segment, not by its share of them); decryption uses one.
//
// Three ways in, one format:
// - whole blobs in memory (`...Now`, and the tasks): a fresh output per call;
// - into the caller's output (`...Into`): a reused buffer or a mapped file of the exact size, so that a
//   large blob costs no allocation and no first-touch page faults per call;
// - segment by segment (`BlobSealer`, `BlobOpener`, `blob::sealSegment`/`openSegment`): input in
//   pieces of any size, output handed to a sink one segment at a time (a file, an upload), with one
//   segment of memory whatever the blob's size.
// All of them are synchronous and blocking except the tasks; the objects are for one thread at a time.

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

namespace blob {
inline constexpr std::uint8_t version = 0x01;
inline constexpr qint64 segmentPlaintext = 1048560;           // 0xFFFF0
inline constexpr qint64 segmentSize = segmentPlaintext + 16;  // 1 MiB in the blob
inline constexpr int maxWorkers = 8;

// Segments of a padded plaintext of `paddedSize` bytes (one for an empty plaintext).
qint64 segmentCount(qint64 paddedSize);
qint64 blobSize(qint64 paddedSize);
// Nonce of segment `index`: the index as an 88-bit big-endian number, then the final flag.
QByteArray nonce(qint64 index, bool final);
}  // namespace blob

class AttachmentBlobException : public std::exception {
 public:
  enum class Kind { wrongKeySize, malformed, badVersion, truncated, authFailed };
  explicit AttachmentBlobException(Kind kind);
  Kind kind() const { return kind_; }
  QString message() const;
  // "AttachmentBlobException: <message>"
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Kind kind_;
  std::string text_;
};

class Aes256Gcm;

namespace blob {
// Plaintext size of a blob of `blobSize` bytes; AttachmentBlobException (malformed) for a size that no
// blob has.
qint64 paddedSize(qint64 blobSize);
// One segment: seals `plaintext` (at most segmentPlaintext bytes) as segment `index`, writing
// plaintext size + 16 bytes to `out`; opens `sealed` (16 to segmentSize bytes) into `out`
// (sealed size − 16 bytes), throwing AttachmentBlobException (authFailed, or truncated for a final
// segment) when it does not open. `cipher` holds the blob's key.
void sealSegment(Aes256Gcm& cipher, qint64 index, bool final, ByteView plaintext, std::uint8_t* out);
void openSegment(Aes256Gcm& cipher, qint64 index, bool final, ByteView sealed, std::uint8_t* out);
}  // namespace blob

// Receives streamed output in order, one piece at a time; a failure it throws ends the stream.
using BlobSink = std::function<void(ByteView)>;

// Encrypts a padded plaintext given in pieces of any size, handing the blob to `sink` one segment at a
// time (the version byte first). A full segment is held until the next byte or finish() tells whether
// it is the last. One worker, one segment of memory.
class BlobSealer {
 public:
  BlobSealer(ByteView key, BlobSink sink);  // wrongKeySize for a key of another size
  ~BlobSealer();
  void write(ByteView padded);
  // Seals the last segment (an empty one for an empty plaintext); the sealer is spent afterwards.
  void finish();

 private:
  void sealHeld(bool final);
  std::unique_ptr<Aes256Gcm> cipher_;
  BlobSink sink_;
  QByteArray held_;    // plaintext of the segment being filled
  QByteArray sealed_;  // reused for each sealed segment
  qint64 index_ = 0;
  bool finished_ = false;
};

// Decrypts a blob given in pieces of any size, handing the plaintext to `sink` one segment at a time.
// Failures are AttachmentBlobException as for whole blobs, raised where they are found: plaintext of
// earlier segments may have gone to the sink already, so a caller writing a file drops it on failure.
class BlobOpener {
 public:
  BlobOpener(ByteView key, BlobSink sink);  // wrongKeySize
  ~BlobOpener();
  void write(ByteView blob);
  // Opens the last segment; malformed, truncated or authFailed when the blob ends wrongly.
  void finish();

 private:
  void openHeld(bool final);
  std::unique_ptr<Aes256Gcm> cipher_;
  BlobSink sink_;
  QByteArray held_;   // sealed bytes of the segment being filled
  QByteArray plain_;  // reused for each opened segment
  qint64 index_ = 0;
  bool versionSeen_ = false;
  bool finished_ = false;
};

// Into the caller's output, which must hold exactly blob::blobSize(padded.size()) bytes (encryption,
// on up to `workers` background workers) or blob::paddedSize(blob.size()) bytes (decryption, on the
// calling thread). On failure `out` holds no plaintext.
void encryptAttachmentBlobInto(ByteView padded, ByteView key, std::uint8_t* out, int workers = blob::maxWorkers);
void decryptAttachmentBlobInto(ByteView blob, ByteView key, std::uint8_t* out);

// Synchronous forms: they block the calling thread until the workers are done.
QByteArray encryptAttachmentBlobNow(const QByteArray& padded, ByteView key);
QByteArray decryptAttachmentBlobNow(const QByteArray& blob, ByteView key);

// Asynchronous forms for the event loop: the work runs on background workers.
QCoro::Task<QByteArray> encryptAttachmentBlob(QByteArray padded, SecretBytes key);
QCoro::Task<QByteArray> decryptAttachmentBlob(QByteArray blob, SecretBytes key);

}  // namespace ravok::crypto
