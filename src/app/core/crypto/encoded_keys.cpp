/*
 * Converts public keys between raw and typed form. Both directions take the type byte and the raw
 * length from the same two functions, so a change there shifts what encodeKey writes and what
 * decodeKey accepts together, and keys already stored or signed would no longer match.
 */
#include "core/crypto/encoded_keys.h"

#include "core/crypto/crypto_errors.h"

namespace ravok::crypto {

std::uint8_t typeByte(KeyKind kind) {
  switch (kind) {
    case KeyKind::x25519:
      return 0x01;
    case KeyKind::ed25519:
      return 0x02;
    case KeyKind::mlkem768:
      return 0x10;
  }
  return 0;
}

std::size_t rawLength(KeyKind kind) { return kind == KeyKind::mlkem768 ? 1184 : 32; }

QString memberName(KeyKind kind) {
  switch (kind) {
    case KeyKind::x25519:
      return QStringLiteral("x25519");
    case KeyKind::ed25519:
      return QStringLiteral("ed25519");
    case KeyKind::mlkem768:
      return QStringLiteral("mlkem768");
  }
  return {};
}

QString toString(KeyKind kind) { return "KeyKind." + memberName(kind); }

QByteArray encodeKey(KeyKind kind, ByteView rawKey) {
  if (rawKey.size() != rawLength(kind)) {
    throw ArgumentError("key", QStringLiteral("a %1 key is %2 bytes").arg(memberName(kind)).arg(rawLength(kind)),
                        QString::number(rawKey.size()));
  }
  QByteArray out;
  out.reserve(qsizetype(rawKey.size() + 1));
  out.append(char(typeByte(kind)));
  out.append(rawKey.toByteArray());
  return out;
}

// The type is judged before the length: an ed25519 key (0x02) given where x25519 is expected is a
// "type-mismatch", however long it is. An x25519 key must then be 1 + 32 = 33 bytes, an ML-KEM-768
// key 1185.
QByteArray decodeKey(KeyKind expected, ByteView encodedKey) {
  if (encodedKey.empty()) throw StrictCheckRefused("length");
  const std::uint8_t type = encodedKey[0];
  if (type != typeByte(KeyKind::x25519) && type != typeByte(KeyKind::ed25519) && type != typeByte(KeyKind::mlkem768)) {
    throw StrictCheckRefused("unknown-type");
  }
  if (type != typeByte(expected)) throw StrictCheckRefused("type-mismatch");
  if (encodedKey.size() != rawLength(expected) + 1) throw StrictCheckRefused("length");
  return encodedKey.mid(1, encodedKey.size() - 1).toByteArray();
}

}  // namespace ravok::crypto
