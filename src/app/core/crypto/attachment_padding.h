#pragma once
// Attachments are padded to one of a few fixed sizes (541 bytes, then steps of about 5 %), so the
// blob's size tells little about the file's. The plaintext size travels inside the message.

#include <QByteArray>

namespace ravok::crypto {

inline constexpr qint64 minimumPaddedLength = 541;

qint64 paddedLength(qint64 plaintextLength);
// The plaintext followed by zero bytes up to its padded length (a new array).
QByteArray padAttachmentPlaintext(const QByteArray& plaintext);

}  // namespace ravok::crypto
