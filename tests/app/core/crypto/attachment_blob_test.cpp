// Attachment padding and the segmented blob format.

#include <gtest/gtest.h>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_keys.h"
#include "core/crypto/attachment_padding.h"
#include "core/crypto/building_blocks.h"
#include "support/task_helpers.h"

namespace ravok::crypto {
namespace {

using Kind = AttachmentBlobException::Kind;
// Plaintext bytes in one full segment. Sealed, a full segment takes S + 16 bytes, the last 16
// being its GCM tag.
constexpr qint64 S = blob::segmentPlaintext;

// The blob or plaintext that a streaming object hands out when fed `input` in pieces of `piece`.
template <typename Stream>
QByteArray streamed(const QByteArray& input, const QByteArray& key, qsizetype piece) {
  // The sink below writes into this array by reference, so it must be declared before the stream
  // and outlive it.
  QByteArray out;
  Stream stream(key, [&out](ByteView bytes) { out += bytes.toByteArray(); });
  // With 10 bytes and a piece of 4 the writes are 4, 4 and 2 bytes. Empty input makes no write at
  // all and leaves everything to finish().
  for (qsizetype at = 0; at < input.size(); at += piece)
    stream.write(ByteView(input).mid(at, std::min(piece, input.size() - at)));
  // The final segment carries a different nonce, and a stream learns which segment is final only
  // here. Without this call the output would lack its end.
  stream.finish();
  return out;
}

// Feeds the blob in pieces of 4096 bytes and returns the kind of the failure, for comparison with
// failureOf(), which opens the same blob whole.
Kind streamedFailureOf(const QByteArray& blobBytes, const QByteArray& key) {
  try {
    streamed<BlobOpener>(blobBytes, key, 4096);
  } catch (const AttachmentBlobException& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the blob opened";
  // Reached when nothing was thrown. The test has already failed by then, so this value just
  // satisfies the return type.
  return Kind::malformed;
}

Kind failureOf(const QByteArray& blobBytes, const QByteArray& key) {
  try {
    decryptAttachmentBlobNow(blobBytes, key);
  } catch (const AttachmentBlobException& error) {
    return error.kind();
  }
  ADD_FAILURE() << "the blob opened";
  return Kind::malformed;
}

TEST(AttachmentPaddingTest, PaddedLengths) {
  // Lengths up to 541 share one size; above that the sizes grow in steps of about five percent,
  // 541, 568, 596, 626. An input that already has one of these sizes is not enlarged.
  const std::pair<qint64, qint64> table[] = {{0, 541},   {541, 541}, {542, 568},         {568, 568},
                                             {569, 596}, {597, 626}, {1000000, 1041743}, {S, 1093831}};
  for (const auto& [n, padded] : table) EXPECT_EQ(paddedLength(n), padded) << n;
  // Every padded length is reached and is never below the input.
  for (qint64 n = 1; n < 200000; n += 997) {
    const qint64 padded = paddedLength(n);
    EXPECT_GE(padded, n);
    // Padding a padded length must change nothing, otherwise the result would not itself be one of
    // the allowed sizes.
    EXPECT_EQ(paddedLength(padded), padded) << n;
  }
  const QByteArray padded = padAttachmentPlaintext("abc");
  ASSERT_EQ(padded.size(), 541);
  EXPECT_EQ(padded.left(3), "abc");
  // The 3 input bytes are followed by 538 zeros, which makes the smallest size of 541.
  EXPECT_EQ(padded.mid(3), QByteArray(538, '\0'));
}

TEST(AttachmentBlobTest, SizesAtSegmentBoundaries) {
  const AttachmentKeys keys = generateAttachmentKeys();
  EXPECT_EQ(keys.blobKey.size(), 32u);
  EXPECT_FALSE(sameBytes(keys.blobKey, keys.thumbKey));
  // One version byte, then 16 tag bytes for each segment. Empty input still gets one empty
  // segment, 1 + 16 = 17, while an exact multiple such as 2 * S gets no extra empty segment.
  const std::pair<qint64, qint64> table[] = {
      {0, 17}, {1, 18}, {S, 1 + S + 16}, {S + 1, 1 + (S + 16) + (1 + 16)}, {2 * S, 1 + 2 * (S + 16)}};
  for (const auto& [p, size] : table) {
    EXPECT_EQ(blob::blobSize(p), size) << p;
    const QByteArray padded = randomBytes(std::size_t(p));
    const QByteArray sealed = encryptAttachmentBlobNow(padded, keys.blobKey);
    ASSERT_EQ(sealed.size(), size) << p;
    EXPECT_EQ(sealed[0], '\x01');
    EXPECT_EQ(decryptAttachmentBlobNow(sealed, keys.blobKey), padded) << p;
  }
}

TEST(AttachmentBlobTest, NonceLayoutAndSegmentSealing) {
  // The last byte flags the final segment and the bytes before it hold the segment index in
  // big-endian order, so index 0x0102 as the last segment ends in 01 02 01.
  EXPECT_EQ(blob::nonce(0, false), QByteArray::fromHex("000000000000000000000000"));
  EXPECT_EQ(blob::nonce(0x0102, true), QByteArray::fromHex("000000000000000000010201"));
  // Each segment is AES-256-GCM of its slice with that nonce and associated data 0x01.
  const QByteArray key = randomBytes(32);
  // Five bytes over a segment gives two: index 0, not last, and index 1, last.
  const QByteArray padded = randomBytes(std::size_t(S + 5));
  const QByteArray sealed = encryptAttachmentBlobNow(padded, key);
  const QByteArray ad(1, '\x01');
  EXPECT_EQ(sealed.mid(1, S + 16), aes256GcmSeal(ad, key, blob::nonce(0, false), padded.left(S)));
  EXPECT_EQ(sealed.mid(1 + S + 16), aes256GcmSeal(ad, key, blob::nonce(1, true), padded.mid(S)));
}

TEST(AttachmentBlobTest, TruncationAndTampering) {
  const QByteArray key = randomBytes(32);
  const QByteArray twoSegments = encryptAttachmentBlobNow(randomBytes(std::size_t(S + 100)), key);
  // The first segment now stands at the end, so it is opened with the last-segment nonce although
  // it was sealed without that flag. The failed tag is reported as truncation.
  EXPECT_EQ(failureOf(twoSegments.left(1 + S + 16), key), Kind::truncated) << "last segment cut off";
  QByteArray firstChanged = twoSegments;
  // Offset 10 lies in the first segment, which is not the last, so the failure is reported as
  // authFailed.
  firstChanged[10] = char(firstChanged[10] ^ 1);
  EXPECT_EQ(failureOf(firstChanged, key), Kind::authFailed);
  QByteArray lastChanged = twoSegments;
  // The tag takes the final 16 bytes, so 20 from the end is ciphertext of the last segment. A
  // change there looks the same as a cut and gives truncated.
  lastChanged[lastChanged.size() - 20] = char(lastChanged[lastChanged.size() - 20] ^ 1);
  EXPECT_EQ(failureOf(lastChanged, key), Kind::truncated);
  // With a wrong key both segments fail, and the kind reported is that of the first.
  EXPECT_EQ(failureOf(twoSegments, randomBytes(32)), Kind::authFailed) << "another key";
  // The extra byte makes the last segment 117 bytes long, so its tag is read one byte too late.
  EXPECT_EQ(failureOf(twoSegments + QByteArray(1, '\0'), key), Kind::truncated) << "extended";

  // The shortest blob is 17 bytes. The lengths 0, 1 and 16 tried here are refused as malformed.
  EXPECT_EQ(failureOf(QByteArray(), key), Kind::malformed);
  EXPECT_EQ(failureOf(QByteArray(1, '\x01'), key), Kind::malformed);
  EXPECT_EQ(failureOf(QByteArray(1, '\x01') + randomBytes(15), key), Kind::malformed);
  // At 41 bytes the length is sufficient, so the version byte decides.
  EXPECT_EQ(failureOf(QByteArray(1, '\x02') + randomBytes(40), key), Kind::badVersion);
  // A last segment shorter than a tag after full segments.
  EXPECT_EQ(failureOf(twoSegments.left(1 + S + 16 + 10), key), Kind::malformed);

  EXPECT_EQ(failureOf(twoSegments, randomBytes(31)), Kind::wrongKeySize);
  // Sealing checks the key size as opening does, even for empty plaintext.
  try {
    encryptAttachmentBlobNow(QByteArray(), randomBytes(31));
    ADD_FAILURE();
  } catch (const AttachmentBlobException& error) {
    EXPECT_EQ(error.kind(), Kind::wrongKeySize);
    EXPECT_EQ(error.toString(), "AttachmentBlobException: attachment blob key must be 32 bytes");
  }
}

TEST(AttachmentBlobTest, StreamedAndIntoFormsMakeTheSameBytes) {
  const QByteArray key = randomBytes(32);
  // Sized for the largest case. Smaller blobs leave older bytes behind them, which is why the
  // checks compare just the left part.
  QByteArray reused(qsizetype(blob::blobSize(2 * S + 7)), '\0');  // one buffer for every size below
  QByteArray plain(qsizetype(2 * S + 7), '\0');
  for (const qint64 size : {qint64(0), qint64(1), S - 1, S, S + 1, 2 * S, 2 * S + 7}) {
    SCOPED_TRACE(size);
    const QByteArray padded = randomBytes(std::size_t(size));
    const QByteArray whole = encryptAttachmentBlobNow(padded, key);
    // Pieces below, equal to, just above and several times the segment size. With S + 1 the piece
    // borders drift across the segment borders.
    for (const qsizetype piece : {qsizetype(1000), qsizetype(S), qsizetype(S + 1), qsizetype(3 * S)}) {
      if (piece == 1000 && size > S + 1) continue;  // a thousand pieces per segment once is enough
      EXPECT_EQ(streamed<BlobSealer>(padded, key, piece), whole) << piece;
      EXPECT_EQ(streamed<BlobOpener>(whole, key, piece), padded) << piece;
    }
    // The last argument is the number of workers; the caller provides the whole output buffer.
    encryptAttachmentBlobInto(padded, key, reinterpret_cast<std::uint8_t*>(reused.data()), 3);
    EXPECT_EQ(reused.left(whole.size()), whole);
    // paddedSize() undoes blobSize(), which is how a reader can size its buffer before opening.
    EXPECT_EQ(blob::paddedSize(whole.size()), size);
    decryptAttachmentBlobInto(whole, key, reinterpret_cast<std::uint8_t*>(plain.data()));
    EXPECT_EQ(plain.left(padded.size()), padded);
  }
}

TEST(AttachmentBlobTest, StreamedOpeningFailsAsTheWholeBlobDoes) {
  const QByteArray key = randomBytes(32);
  const QByteArray twoSegments = encryptAttachmentBlobNow(randomBytes(std::size_t(S + 100)), key);
  // The same changes as in the truncation test, so both ways of opening face every kind except
  // wrongKeySize.
  QByteArray firstChanged = twoSegments, lastChanged = twoSegments;
  firstChanged[10] = char(firstChanged[10] ^ 1);
  lastChanged[lastChanged.size() - 20] = char(lastChanged[lastChanged.size() - 20] ^ 1);
  for (const QByteArray& bad :
       {twoSegments.left(1 + S + 16), firstChanged, lastChanged, twoSegments + QByteArray(1, '\0'), QByteArray(),
        QByteArray(1, '\x01'), QByteArray(1, '\x01') + randomBytes(15), QByteArray(1, '\x02') + randomBytes(40),
        twoSegments.left(1 + S + 16 + 10)}) {
    EXPECT_EQ(streamedFailureOf(bad, key), failureOf(bad, key)) << bad.size();
  }
  // Opened into a buffer, a blob that fails leaves no plaintext there.
  QByteArray plain(qsizetype(S + 100), 'x');
  EXPECT_THROW(decryptAttachmentBlobInto(lastChanged, key, reinterpret_cast<std::uint8_t*>(plain.data())),
               AttachmentBlobException);
  // The first segment is intact and could be opened, yet it is cleared too. Starting from 'x'
  // proves that the zeros were written.
  EXPECT_EQ(plain, QByteArray(qsizetype(S + 100), '\0'));
  // A key of the wrong size is refused by the constructor, before any data is written.
  EXPECT_THROW(BlobSealer(randomBytes(31), [](ByteView) {}), AttachmentBlobException);
}

TEST(AttachmentBlobTest, AnyNumberOfWorkersMakesTheBytesOfOne) {
  // More segments than workers, so that workers take several each and finish in any order, into
  // outputs at any alignment.
  const QByteArray key = randomBytes(32);
  // Eleven segments, the last one 3 bytes short of full.
  const QByteArray padded = randomBytes(std::size_t(11 * S - 3));
  const QByteArray one = streamed<BlobSealer>(padded, key, S);
  // The 8 spare bytes leave room for the largest offset, 7.
  QByteArray out(one.size() + 8, '\0');
  for (const int workers : {1, 3, 8}) {
    for (const int offset : {0, 1, 7}) {
      // Each run writes over the one before at a shifted place, so just the blob's own range is
      // compared.
      encryptAttachmentBlobInto(padded, key, reinterpret_cast<std::uint8_t*>(out.data()) + offset, workers);
      EXPECT_EQ(out.mid(offset, one.size()), one) << workers << " workers, at " << offset;
    }
  }
  EXPECT_EQ(encryptAttachmentBlobNow(padded, key), one);
  EXPECT_EQ(decryptAttachmentBlobNow(one, key), padded);
}

TEST(AttachmentBlobTest, AsynchronousFormsRunOffTheEventLoop) {
  const QByteArray padded = randomBytes(std::size_t(3 * S));
  const AttachmentKeys keys = generateAttachmentKeys();
  // The task takes a key of its own; the clone leaves keys.blobKey usable for the calls below.
  const QByteArray sealed = test::await(encryptAttachmentBlob(padded, keys.blobKey.clone()));
  EXPECT_EQ(test::await(decryptAttachmentBlob(sealed, keys.blobKey.clone())), padded);
  QByteArray changed = sealed;
  // Byte 5 lies in the first of three segments, so authFailed is expected. The exception thrown in
  // the task has to reach the caller through await().
  changed[5] = char(changed[5] ^ 1);
  try {
    test::await(decryptAttachmentBlob(changed, keys.blobKey.clone()));
    ADD_FAILURE();
  } catch (const AttachmentBlobException& error) {
    EXPECT_EQ(error.kind(), Kind::authFailed);
  }
  // The macro covers both the call and the wait, so the error may come from either.
  EXPECT_THROW(test::await(decryptAttachmentBlob(sealed, SecretBytes(31))), AttachmentBlobException);
  EXPECT_EQ(test::await(encryptAttachmentBlob(QByteArray(), keys.thumbKey.clone())).size(), 17);
}

}  // namespace
}  // namespace ravok::crypto
