// Blob files: opening while the plaintext is written on a thread of its own.

#include <gtest/gtest.h>
#include <QThread>

#include "core/crypto/attachment_blob.h"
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
