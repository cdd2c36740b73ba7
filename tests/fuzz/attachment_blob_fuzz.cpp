// The attachment blob, whole and streamed. The first byte picks what the rest is:
// - 0: a blob from outside, opened whole and through the streaming opener in pieces whose sizes
//   come from the input: both must agree on the plaintext or on the kind of failure;
// - 1: a plaintext, sealed in pieces and opened again in other pieces, whole and by segment;
// - 2: a plaintext and a change to its blob (a flipped byte, a cut, an extension): never opens.
// A fixed key stands for the attachment key; the segment size is the real one, so plaintexts here
// fill one segment at most and the many-segment paths are reached through the segment reader.

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/building_blocks.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::crypto;
using Kind = AttachmentBlobException::Kind;

namespace {

const QByteArray key(32, '\x5a');

QString kindName(Kind kind) {
  switch (kind) {
    case Kind::wrongKeySize:
      return "wrong-key-size";
    case Kind::malformed:
      return "malformed";
    case Kind::badVersion:
      return "bad-version";
    case Kind::truncated:
      return "truncated";
    case Kind::authFailed:
      return "auth-failed";
  }
  return {};
}

struct Opened {
  std::optional<QByteArray> plain;
  std::optional<Kind> failure;
};

Opened openWhole(const QByteArray& blob) {
  try {
    return {decryptAttachmentBlobNow(blob, key), std::nullopt};
  } catch (const AttachmentBlobException& e) {
    return {std::nullopt, e.kind()};
  }
}

// Streams `blob` in pieces of the sizes `sizes` gives (cycled), through a reused opener sink.
Opened openStreamed(const QByteArray& blob, fuzz::Input& sizes) {
  QByteArray plain;
  try {
    BlobOpener opener(key, [&plain](ByteView piece) {
      plain.append(reinterpret_cast<const char*>(piece.data()), qsizetype(piece.size()));
    });
    qsizetype at = 0;
    while (at < blob.size()) {
      const qsizetype n = std::min<qsizetype>(blob.size() - at, 1 + sizes.u16() % 4096);
      opener.write(ByteView(reinterpret_cast<const std::uint8_t*>(blob.constData() + at), std::size_t(n)));
      at += n;
    }
    opener.finish();
    return {plain, std::nullopt};
  } catch (const AttachmentBlobException& e) {
    return {std::nullopt, e.kind()};
  }
}

QByteArray sealStreamed(const QByteArray& padded, fuzz::Input& sizes) {
  QByteArray blob;
  BlobSealer sealer(key, [&blob](ByteView piece) {
    blob.append(reinterpret_cast<const char*>(piece.data()), qsizetype(piece.size()));
  });
  qsizetype at = 0;
  while (at < padded.size()) {
    const qsizetype n = std::min<qsizetype>(padded.size() - at, 1 + sizes.u16() % 4096);
    sealer.write(ByteView(reinterpret_cast<const std::uint8_t*>(padded.constData() + at), std::size_t(n)));
    at += n;
  }
  sealer.finish();
  return blob;
}

void outsideBlob(fuzz::Input& in) {
  const QByteArray blob = in.piece();
  const Opened whole = openWhole(blob);
  const Opened streamed = openStreamed(blob, in);
  if (whole.plain) {
    fuzz::reached("opened");
    FUZZ_CHECK(streamed.plain == whole.plain, "the streamed opener gives another plaintext");
    // What opened re-seals to a blob that opens to the same plaintext.
    FUZZ_CHECK(openWhole(encryptAttachmentBlobNow(*whole.plain, key)).plain == whole.plain);
    return;
  }
  fuzz::reached(kindName(*whole.failure));
  FUZZ_CHECK(!streamed.plain, "the streamed opener opened what the whole one refused");
  // The streaming opener finds a cut blob only at its end, where the whole one checks sizes first.
  const bool sameKind = streamed.failure == whole.failure ||
                        (whole.failure == Kind::malformed &&
                         (streamed.failure == Kind::truncated || streamed.failure == Kind::authFailed));
  FUZZ_CHECK(sameKind, kindName(*whole.failure) + " against " + kindName(*streamed.failure));
}

void roundTrip(fuzz::Input& in) {
  const QByteArray padded = in.piece();
  const QByteArray blob = sealStreamed(padded, in);
  FUZZ_CHECK(blob == encryptAttachmentBlobNow(padded, key), "the streamed sealer writes another blob");
  FUZZ_CHECK(blob.size() == blob::blobSize(padded.size()));
  FUZZ_CHECK(blob::paddedSize(blob.size()) == padded.size());
  FUZZ_CHECK(openWhole(blob).plain == padded);
  FUZZ_CHECK(openStreamed(blob, in).plain == padded);
  fuzz::reached("round-trip");
}

void changedBlob(fuzz::Input& in) {
  const QByteArray padded = in.piece();
  QByteArray blob = encryptAttachmentBlobNow(padded, key);
  const std::uint8_t how = in.byte() % 3;
  const qsizetype at = qsizetype(in.u16()) % blob.size();
  if (how == 0) {
    const char mask = char(in.byte() | 1);
    blob[at] = char(blob[at] ^ mask);
  } else if (how == 1) {
    blob.truncate(at);
  } else {
    blob.append(in.piece().append('\0'));
  }
  const Opened whole = openWhole(blob);
  FUZZ_CHECK(!whole.plain, "a changed blob opened");
  FUZZ_CHECK(!openStreamed(blob, in).plain, "a changed blob opened when streamed");
  fuzz::reached("changed:" + kindName(*whole.failure));
}

// Segment reader on its own: segment `index` of a many-segment blob, final or not, sealed with the
// index and flag the input names and opened with those the input names.
void segment(fuzz::Input& in) {
  Aes256Gcm cipher(key);
  const qint64 sealedIndex = in.u32();
  const bool sealedFinal = in.flag();
  const qint64 openedIndex = in.flag() ? sealedIndex : in.u32();
  const bool openedFinal = in.flag() ? sealedFinal : !sealedFinal;
  const QByteArray plain = in.piece();
  QByteArray sealed(plain.size() + 16, Qt::Uninitialized);
  blob::sealSegment(cipher, sealedIndex, sealedFinal, plain, reinterpret_cast<std::uint8_t*>(sealed.data()));
  QByteArray out(plain.size(), Qt::Uninitialized);
  try {
    blob::openSegment(cipher, openedIndex, openedFinal, sealed, reinterpret_cast<std::uint8_t*>(out.data()));
    FUZZ_CHECK(openedIndex == sealedIndex && openedFinal == sealedFinal, "a segment opened at another place");
    FUZZ_CHECK(out == plain);
    fuzz::reached("segment-opened");
  } catch (const AttachmentBlobException& e) {
    FUZZ_CHECK(openedIndex != sealedIndex || openedFinal != sealedFinal, "a segment did not open at its place");
    fuzz::reached("segment:" + kindName(e.kind()));
  }
}

void writeSeeds() {
  const QByteArray sizes = QByteArray::fromHex("00070100ffff0003");
  const QByteArray texts[] = {QByteArray(), QByteArray("a"), QByteArray(1000, 'x'), QByteArray(5000, '\x01')};
  int n = 0;
  for (const QByteArray& text : texts) {
    const QByteArray blob = encryptAttachmentBlobNow(text, key);
    fuzz::writeSeed(QStringLiteral("open-%1").arg(n), QByteArray(1, '\0') + fuzz::piece(blob) + sizes);
    fuzz::writeSeed(QStringLiteral("round-%1").arg(n), QByteArray(1, '\1') + fuzz::piece(text) + sizes);
    fuzz::writeSeed(QStringLiteral("flip-%1").arg(n), QByteArray(1, '\2') + fuzz::piece(text) + '\0' + "\x00\x10\x04");
    fuzz::writeSeed(QStringLiteral("cut-%1").arg(n), QByteArray(1, '\2') + fuzz::piece(text) + '\1' + "\x00\x05");
    ++n;
  }
  fuzz::writeSeed("segment", QByteArray::fromHex("03000000070101") + fuzz::piece("segment"));
  fuzz::writeSeed("segment-moved", QByteArray::fromHex("0300000007010000000008") + fuzz::piece("segment"));
}

// One input.
void testOne(fuzz::Input& in) {
  switch (in.byte() % 4) {
    case 0:
      outsideBlob(in);
      break;
    case 1:
      roundTrip(in);
      break;
    case 2:
      changedBlob(in);
      break;
    default:
      segment(in);
      break;
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
