// Attachment blobs as files: a download written to a file and opened from it into the plaintext
// file, with its digest on the way. The first input byte picks what the rest is (its next bits:
// whether the file is read as still arriving, and whether a change is made):
// - 0: a blob from outside, after a 32-bit count of bytes to keep;
// - 1: a plaintext (a 32-bit count of bytes to keep, a 32-bit size within two segments, then bytes
//   repeated to fill it), sealed into a file, then opened; with a change, one byte flipped or the
//   file cut at an offset from the input.
// Opening from the file agrees with opening the bytes whole: both refuse, or the file gives the
// first bytes kept of the same plaintext, with their SHA-256, and refuses to keep more than there is.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <cstdint>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/building_blocks.h"
#include "core/media/blob_files.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::media;
using crypto::AttachmentBlobException;

namespace {

const QByteArray key(32, '\x5a');

QString blobPath() { return fuzz::scratchFolder() + QStringLiteral("/blob"); }

QByteArray word(quint32 value) {
  return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

void writeSeeds() {
  const QByteArray plain = "an attachment's bytes";
  const QByteArray blob = crypto::encryptAttachmentBlobNow(plain, key);
  fuzz::writeSeed("blob", QByteArray(1, '\0') + word(quint32(plain.size())) + blob);
  fuzz::writeSeed("blob-arriving", QByteArray(1, '\2') + word(5) + blob);
  fuzz::writeSeed("blob-keep-more", QByteArray(1, '\0') + word(1000) + blob);
  fuzz::writeSeed("blob-bad-version", QByteArray(1, '\0') + word(3) + "\x02" + blob.mid(1));
  fuzz::writeSeed("sealed", QByteArray(1, '\1') + word(7) + word(300) + "abc");
  fuzz::writeSeed("sealed-two-segments", QByteArray(1, '\3') + word(quint32(crypto::blob::segmentPlaintext + 9)) +
                                             word(quint32(crypto::blob::segmentPlaintext + 40)) + "xyz");
  // A change: flip (even) or cut (odd) at the offset that follows.
  fuzz::writeSeed("sealed-flipped", QByteArray(1, '\5') + word(7) + word(300) + QByteArray(1, '\0') + word(40) + "a");
  fuzz::writeSeed("sealed-cut-at-segment",
                  QByteArray(1, '\5') + word(7) + word(quint32(crypto::blob::segmentPlaintext + 40)) +
                      QByteArray(1, '\1') + word(quint32(crypto::blob::segmentSize + 1)) + "b");
}

struct Outcome {
  std::optional<QByteArray> plain;
  std::optional<AttachmentBlobException::Kind> refused;
};

Outcome openWhole(const QByteArray& blob) {
  try {
    return {crypto::decryptAttachmentBlobNow(blob, key), std::nullopt};
  } catch (const AttachmentBlobException& e) {
    return {std::nullopt, e.kind()};
  }
}

void openAndCompare(const QByteArray& blob, qint64 keep, bool arriving) {
  {
    QFile file(blobPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(blob) != blob.size()) {
      fuzz::broken("blob file written");
    }
  }
  const Outcome whole = openWhole(blob);
  // The queue holds the whole input, so the one thread here never waits on it.
  ArrivingBlob arrived(blob.size() + 1);
  if (arriving) {
    if (!arrived.write(blob.constData(), blob.size())) fuzz::broken("blob queued");
    arrived.finish();
  }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  try {
    const OpenedBlob opened =
        arriving ? openIntoFile(arrived, key, keep, out, true) : openIntoFile(blobPath(), key, keep, out, true);
    FUZZ_CHECK(whole.plain, "a file opens that whole bytes do not");
    FUZZ_CHECK(keep <= whole.plain->size(), "more kept than the blob holds");
    FUZZ_CHECK(out.data() == whole.plain->left(keep), "a file opens to another plaintext");
    FUZZ_CHECK(opened.paddedSize == whole.plain->size());
    FUZZ_CHECK(opened.sha256 == crypto::sha256(out.data()), "a digest of other bytes");
    fuzz::reached("opened");
  } catch (const ShortBlobError&) {
    FUZZ_CHECK(whole.plain && keep > whole.plain->size(), "a blob short of bytes it holds");
    fuzz::reached("short");
  } catch (const AttachmentBlobException& e) {
    FUZZ_CHECK(!whole.plain, "a file refused whose bytes open");
    fuzz::reached("refused:" + e.message());
  }
}

void testOne(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  const bool arriving = pick & 2;
  const qint64 keep = in.u32();
  if (!(pick & 1)) {
    openAndCompare(in.rest(), keep, arriving);
    return;
  }
  const qint64 size = in.u32() % (2 * crypto::blob::segmentPlaintext);
  const bool change = pick & 4;
  const bool cut = change && (in.byte() & 1);
  const qint64 at = change ? in.u32() : 0;
  QByteArray fill = in.rest();
  if (fill.isEmpty()) fill = QByteArray(1, '\0');
  QByteArray plain = fill.repeated(size / fill.size() + 1).left(size);
  QFile file(blobPath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::broken("blob file opened");
  sealIntoFile(PlainSource::held(plain), size, key, file);
  file.close();
  QByteArray blob;
  {
    QFile sealed(blobPath());
    if (!sealed.open(QIODevice::ReadOnly)) fuzz::broken("blob file read");
    blob = sealed.readAll();
  }
  if (change && !blob.isEmpty()) {
    if (cut) {
      blob.truncate(at % blob.size());
    } else {
      blob[at % blob.size()] = char(blob[at % blob.size()] ^ 0x01);
    }
  }
  const Outcome whole = openWhole(blob);
  if (!change) {
    FUZZ_CHECK(whole.plain && whole.plain->left(size) == plain, "a sealed file opens otherwise");
  } else {
    FUZZ_CHECK(!whole.plain, "a changed blob opens");
  }
  openAndCompare(blob, keep % (size + 2), arriving);
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
