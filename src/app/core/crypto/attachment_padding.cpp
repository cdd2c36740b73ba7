/*
 * Rounds a size up to a whole-number power of 1.05 and zero-fills the plaintext to it.
 */
#include "core/crypto/attachment_padding.h"

#include <cmath>

namespace ravok::crypto {

qint64 paddedLength(qint64 n) {
  if (n <= minimumPaddedLength) return minimumPaddedLength;
  // For n = 1000, k is 142 and the padded length 1020.
  const double k = std::ceil(std::log(double(n)) / std::log(1.05));
  auto padded = qint64(std::floor(std::pow(1.05, k)));
  if (padded < n) padded = qint64(std::floor(std::pow(1.05, k + 1)));  // rounding guard
  return padded;
}

QByteArray padAttachmentPlaintext(const QByteArray& plaintext) {
  QByteArray padded(qsizetype(paddedLength(plaintext.size())), '\0');
  std::copy(plaintext.cbegin(), plaintext.cend(), padded.begin());
  return padded;
}

}  // namespace ravok::crypto
