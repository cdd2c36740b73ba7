#pragma once
// The encrypted blob of an attachment: a version byte 0x01, then the padded plaintext in segments of
// 1048560 bytes, each sealed with AES-256-GCM under the attachment key. A segment's nonce holds its
// index and whether it is the last, so reordered, cut or extended blobs fail to open. Encryption
// spreads runs of consecutive segments over up to 8 background workers; decryption uses one.

#include <QByteArray>
#include <QString>
#include <exception>
#include <string>
#include <vector>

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

// Runs of consecutive segments, one per worker: the first m mod w runs take one segment more.
struct SegmentRun {
  qint64 first = 0;
  qint64 count = 0;
  bool operator==(const SegmentRun&) const = default;
};
std::vector<SegmentRun> splitSegments(qint64 segments, int maxWorkers = blob::maxWorkers);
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

// Synchronous forms: they block the calling thread until the workers are done.
QByteArray encryptAttachmentBlobNow(const QByteArray& padded, ByteView key);
QByteArray decryptAttachmentBlobNow(const QByteArray& blob, ByteView key);

// Asynchronous forms for the event loop: the work runs on background workers.
QCoro::Task<QByteArray> encryptAttachmentBlob(QByteArray padded, SecretBytes key);
QCoro::Task<QByteArray> decryptAttachmentBlob(QByteArray blob, SecretBytes key);

}  // namespace ravok::crypto
