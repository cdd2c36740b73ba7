#pragma once
// Encoded keys: one type byte followed by the raw public key. This is the form in which every public
// key travels, is stored, pinned, signed and bound into associated data.

#include <QByteArray>
#include <QString>

#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

enum class KeyKind { x25519, ed25519, mlkem768 };

std::uint8_t typeByte(KeyKind kind);
std::size_t rawLength(KeyKind kind);
QString memberName(KeyKind kind);
// "KeyKind.<member>"
QString toString(KeyKind kind);

// The raw key must have the kind's length, else an ArgumentError named "key".
QByteArray encodeKey(KeyKind kind, ByteView rawKey);
// A fresh copy of the raw key; refuses "length", "unknown-type" or "type-mismatch".
QByteArray decodeKey(KeyKind expected, ByteView encodedKey);

}  // namespace ravok::crypto
