#pragma once
// The BlurHash codec: a small picture becomes a text of about thirty characters that a receiver
// turns back into a blurred placeholder before the real picture arrives. The encoder always uses
// 4 components across and 3 down; the decoder reads any component count and always paints 24 × 24.
// Pure functions; the encoder's cost grows with the pixel count (meant for at most 64 × 64).

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace ravok::media {

inline constexpr int kBlurHashDecodedSide = 24;

// The text of tightly packed RGBA pixels (alpha ignored), rows from the top. Throws
// std::invalid_argument "blurhash needs width * height * 4 bytes of RGBA" when a side is not
// positive or the byte count is not exactly width × height × 4.
QString encodeBlurHash(const QByteArray& rgba, int width, int height);

// 24 × 24 RGBA pixels (alpha 255), or none when `text` is not a valid blurhash.
std::optional<QByteArray> decodeBlurHash(const QString& text);

}  // namespace ravok::media
