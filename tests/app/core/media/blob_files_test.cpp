// Blob files: sealing a file or bytes on several workers into the blob format, and opening while
// the plaintext is written on a thread of its own.

#include <gtest/gtest.h>
#include <QThread>

#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_padding.h"
#include "core/media/blob_files.h"
#include "support/temp_dir.h"

namespace ravok::media {
namespace {

namespace blob = crypto::blob;

// Takes each write only after a pause: a writer that lags far behind the opening.
class SlowSink final : public QIODevice {
 public:
  SlowSink() { QIODevice::open(WriteOnly); }
  QByteArray bytes;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    QThread::msleep(150);
    bytes.append(data, qsizetype(size));
    return size;
  }
};

QByteArray patterned(qint64 size) {
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 1021);
  return bytes;
}

QByteArray sealed(const PlainSource& source, qint64 size, const QByteArray& key, int workers, const QString& path) {
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QByteArray prefix("head");
  out.write(prefix);
  const qint64 length = sealIntoFile(source, size, key, out, workers);
  EXPECT_EQ(out.pos(), prefix.size() + length) << "the file is left at the blob's end";
  out.close();
  QFile in(path);
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray all = in.readAll();
  EXPECT_TRUE(all.startsWith(prefix));
  EXPECT_EQ(all.size(), prefix.size() + length);
  return all.mid(prefix.size());
}

TEST(BlobFiles, AFileOrBytesSealOnAnyNumberOfWorkersIntoTheWholeBlobsBytes) {
  const QByteArray key(32, 'k');
  test::TempDir dir;
  for (const qint64 size : {qint64(0), qint64(1), blob::segmentPlaintext - 1, blob::segmentPlaintext,
                            blob::segmentPlaintext + 1, 5 * blob::segmentPlaintext + 12345}) {
    const QByteArray plain = patterned(size);
    const QByteArray expected = crypto::encryptAttachmentBlobNow(crypto::padAttachmentPlaintext(plain), key);
    const QString source = dir.filePath("plain");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(plain);
    file.close();
    for (const int workers : {1, 3, 8}) {
      EXPECT_TRUE(sealed(PlainSource::file(source), size, key, workers, dir.filePath("out")) == expected)
          << size << " bytes from a file, " << workers << " workers";
      EXPECT_TRUE(sealed(PlainSource::held(plain), size, key, workers, dir.filePath("out")) == expected)
          << size << " bytes held, " << workers << " workers";
    }
  }
}

TEST(BlobFiles, AFileThatIsNotTheSizeItWasDescribedWithIsRefused) {
  const QByteArray key(32, 'k');
  test::TempDir dir;
  const qint64 size = 3 * blob::segmentPlaintext;
  const QString source = dir.filePath("plain");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(patterned(size));
  file.close();
  for (const qint64 described : {size - 1, size + 1}) {
    QFile out(dir.filePath("out"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_THROW(sealIntoFile(PlainSource::file(source), described, key, out), SourceChangedError) << described;
  }
  // Bytes that are not the described size either.
  QFile out(dir.filePath("out"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  EXPECT_THROW(sealIntoFile(PlainSource::held(patterned(10)), 11, key, out), SourceChangedError);
}

TEST(BlobFiles, SegmentsPastWhatIsKeptNeverOverwriteOneStillBeingWritten) {
  // Three segments, of which only the first is kept: the two after it are opened (and checked)
  // while the first is still on its way to the slow writer.
  QByteArray plain(qsizetype(3 * blob::segmentPlaintext), Qt::Uninitialized);
  for (qsizetype i = 0; i < plain.size(); ++i) plain[i] = char(i * 7 + i / 1021);
  const QByteArray key(32, 'k');
  test::TempDir dir;
  const QString path = dir.filePath("blob");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(crypto::encryptAttachmentBlobNow(plain, key));
  file.close();

  for (const qint64 keep : {blob::segmentPlaintext, blob::segmentPlaintext + 5}) {
    SlowSink sink;
    const OpenedBlob opened = openIntoFile(path, key, keep, sink, true);
    EXPECT_EQ(opened.paddedSize, plain.size());
    EXPECT_TRUE(sink.bytes == plain.left(keep)) << keep;
  }
}

}  // namespace
}  // namespace ravok::media
