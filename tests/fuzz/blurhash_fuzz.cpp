// BlurHash texts as a peer's attachment carries them, and pictures as this device encodes them. The
// first input byte picks what the rest is:
// - 0: a text from a peer: it decodes to 24 × 24 opaque pixels or to nothing, and what it paints
//   encodes to a text that decodes again;
// - 1: a picture (a width and a height of at most 64, then RGBA bytes, repeated or cut to fill it): its
//   text is 28 characters of 4 × 3 components and decodes.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/media/blurhash.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::media;

namespace {

constexpr int kSide = kBlurHashDecodedSide;
constexpr int kEncodedLength = 4 + 2 * 4 * 3;

void checkPainted(const QByteArray& rgba) {
  FUZZ_CHECK(rgba.size() == kSide * kSide * 4, "a blurhash paints another size");
  for (qsizetype p = 3; p < rgba.size(); p += 4) FUZZ_CHECK(quint8(rgba[p]) == 255, "a blurhash pixel not opaque");
}

QString encodedChecked(const QByteArray& rgba, int width, int height) {
  const QString text = encodeBlurHash(rgba, width, height);
  FUZZ_CHECK(text.size() == kEncodedLength && text[0] == QLatin1Char('L'),
             "an encoded blurhash of another shape: " + text);
  const std::optional<QByteArray> painted = decodeBlurHash(text);
  FUZZ_CHECK(painted, "an encoded blurhash does not decode: " + text);
  checkPainted(*painted);
  return text;
}

void writeSeeds() {
  QByteArray picture;
  for (int p = 0; p < 8 * 6; ++p)
    picture += QByteArray::fromHex("3080c0ff") + char(p * 5) + char(255 - p * 5) + "\x40\xff";
  const QString hash = encodeBlurHash(picture.left(8 * 6 * 4), 8, 6);
  const QByteArray decode(1, '\0');
  fuzz::writeSeed("hash", decode + hash.toLatin1());
  fuzz::writeSeed("hash-9x9", decode + "|~0000" + QByteArray(2 * 80, '~'));
  fuzz::writeSeed("hash-2x10", decode + "~~0000" + QByteArray(2 * 19, '~'));
  fuzz::writeSeed("hash-1x1", decode + "00~~~~");
  fuzz::writeSeed("hash-not-ascii", decode + "L\xc3\xa7" + hash.toLatin1().mid(2));
  fuzz::writeSeed("picture", QByteArray("\x01\x08\x06", 3) + picture);
  fuzz::writeSeed("picture-dot", QByteArray("\x01\x01\x01\xff\x00\x00\xff", 7));
  fuzz::writeDictionary({"~", "L", "0000", "~~~~", "#$%*"});
}

void testOne(fuzz::Input& in) {
  if (in.byte() & 1) {
    const int width = in.byte() % 64 + 1;
    const int height = in.byte() % 64 + 1;
    QByteArray rgba = in.rest();
    if (rgba.isEmpty()) rgba = QByteArray(1, '\0');
    const qsizetype want = qsizetype(width) * height * 4;
    while (rgba.size() < want) rgba += rgba.left(want - rgba.size());
    rgba.truncate(want);
    fuzz::reached("picture");
    encodedChecked(rgba, width, height);
    return;
  }
  const QString text = QString::fromUtf8(in.rest());
  const std::optional<QByteArray> painted = decodeBlurHash(text);
  if (!painted) {
    fuzz::reached("refused");
    return;
  }
  fuzz::reached("decoded");
  checkPainted(*painted);
  encodedChecked(*painted, kSide, kSide);
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
