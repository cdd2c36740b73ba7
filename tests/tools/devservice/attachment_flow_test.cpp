// Attachments between two real client cores through the loopback service: Alice describes, stages
// and uploads a photo, a 50 MB file and a two-second video, hands each Attachment to Bob over their
// end-to-end session, and Bob gets the thumbnails and previews, downloads every file and finds its
// digest; a forward is copied at the service.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>

#include "app/core/media/media_clips.h"
#include "core/media/attachment_wire.h"
#include "core/media/blob_files.h"
#include "core/media/blurhash.h"
#include "core/media/file_types.h"
#include "media_side.h"
#include "service_fixture.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

QByteArray photoPng() {
  QImage image(1200, 900, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1200, 900);
  gradient.setColorAt(0, Qt::darkBlue);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(image.rect(), gradient);
  painter.setBrush(Qt::red);
  painter.drawEllipse(QPoint(600, 450), 200, 150);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AttachmentFlowTest : public MediaServiceTest {
 protected:
  void SetUp() override { startWithParts(8 << 20); }

  // Alice's whole send of one file; the Attachment as Bob reads it from the message.
  chat::v1::Attachment send(const QString& name, const QByteArray& bytes) {
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    messageIds[name] = messageId;
    const chat::v1::Attachment described = await(aliceMedia->sender.describe(name, bytes), 30000);
    await(aliceMedia->uploads.requireRoomFor(bytes.size()));
    const QString blobId =
        await(aliceMedia->uploads.stage(conversation, described, messageId, media::PlainSource::held(bytes)));
    const chat::v1::Attachment uploaded = await(aliceMedia->uploads.run(blobId), 30000);
    // Until the send pipeline carries attachments, the description travels as the text of an
    // end-to-end message of the conversation.
    alice->sendText(conversation, QString::fromLatin1(media::attachmentBytes(uploaded).toBase64()));
    await(aliceMedia->uploads.complete(blobId));
    const std::optional<network::WsEvent> event = bob->next("new_message");
    EXPECT_TRUE(event);
    return media::attachmentFromBytes(QByteArray::fromBase64(event ? bob->open(*event).toLatin1() : QByteArray()));
  }

  QString conversation;
  std::unique_ptr<SyncCore> alice, bob;
  std::unique_ptr<MediaSide> aliceMedia, bobMedia;
  QHash<QString, QString> messageIds;  // file name -> message
};

TEST_F(AttachmentFlowTest, APhotoAFileAndAVideoReachBobWhole) {
  alice = signUpCore("alice");
  bob = signUpCore("bob");
  ASSERT_TRUE(alice->online());
  ASSERT_TRUE(bob->online());
  conversation = await(alice->creation->ensureDirectConversation(bob->userId()));
  aliceMedia = std::make_unique<MediaSide>(*alice);
  bobMedia = std::make_unique<MediaSide>(*bob);
  await(aliceMedia->store.ensureReady());
  await(bobMedia->store.ensureReady());

  const QString clipPath = QDir(alice->folder).filePath("clip.mp4");
  ASSERT_TRUE(ravok::test::makeClip(clipPath, 2));
  const QByteArray photo = photoPng();
  const QByteArray file = randomBytes(50'000'000);
  const QByteArray clip = contentOf(clipPath);

  const chat::v1::Attachment photoAttachment = send("beach.png", photo);
  const chat::v1::Attachment fileAttachment = send("report.bin", file);
  const chat::v1::Attachment clipAttachment = send("clip.mp4", clip);

  // What Bob learns from the messages alone.
  EXPECT_EQ(photoAttachment.kind(), chat::v1::ATTACHMENT_KIND_IMAGE);
  EXPECT_EQ(photoAttachment.width(), 1200u);
  EXPECT_EQ(photoAttachment.height(), 900u);
  EXPECT_TRUE(media::decodeBlurHash(QString::fromStdString(photoAttachment.blurhash())));
  EXPECT_EQ(fileAttachment.kind(), chat::v1::ATTACHMENT_KIND_FILE);
  EXPECT_EQ(fileAttachment.size(), 50'000'000u);
  EXPECT_TRUE(fileAttachment.thumbstoragekey().empty()) << "a plain file goes without a thumbnail";
  EXPECT_EQ(clipAttachment.kind(), chat::v1::ATTACHMENT_KIND_VIDEO);
  EXPECT_EQ(clipAttachment.width(), 320u);
  EXPECT_EQ(clipAttachment.height(), 240u);
  EXPECT_NEAR(double(clipAttachment.duration()), 2000.0, 100.0);
  EXPECT_TRUE(media::decodeBlurHash(QString::fromStdString(clipAttachment.blurhash())));

  // Thumbnails, then the files themselves, each checked against its digest.
  for (const auto* attachment : {&photoAttachment, &clipAttachment}) {
    const media::MediaOwner owner =
        media::MediaOwner::direct(conversation, QString::fromStdString(attachment->filename()));
    const std::optional<QString> thumb = await(bobMedia->thumbnails.load(*attachment, owner));
    ASSERT_TRUE(thumb) << attachment->filename();
    const QImage picture(*thumb);
    EXPECT_FALSE(picture.isNull());
    EXPECT_LE(std::max(picture.width(), picture.height()), 512);
  }
  const std::pair<const chat::v1::Attachment*, const QByteArray*> sentFiles[] = {
      {&photoAttachment, &photo}, {&fileAttachment, &file}, {&clipAttachment, &clip}};
  for (const auto& [attachment, original] : sentFiles) {
    const media::MediaOwner owner =
        media::MediaOwner::direct(conversation, QString::fromStdString(attachment->filename()));
    qint64 lastTotal = 0;
    const QString stored = await(
        bobMedia->downloader.download(*attachment, owner, [&](qint64, qint64 total) { lastTotal = total; }), 30000);
    EXPECT_EQ(media::sha256OfFile(stored), QByteArray::fromStdString(attachment->digest())) << attachment->filename();
    EXPECT_EQ(contentOf(stored), *original) << attachment->filename();
    EXPECT_GT(lastTotal, qint64(attachment->size())) << "the blob is padded and sealed";
    // Alice kept her own copy without downloading it.
    const auto own = aliceMedia->store.fileSync(
        QString::fromStdString(attachment->storagekey()),
        media::MediaOwner::direct(conversation, messageIds.value(QString::fromStdString(attachment->filename()))));
    ASSERT_TRUE(own);
    EXPECT_EQ(contentOf(*own), *original);
  }

  // Bob forwards the photo: the service copies blob and thumbnail; the keys travel unchanged.
  const chat::v1::Attachment forwarded = await(bobMedia->uploads.copyForForward(photoAttachment));
  EXPECT_NE(forwarded.storagekey(), photoAttachment.storagekey());
  EXPECT_FALSE(forwarded.thumbstoragekey().empty());
  EXPECT_NE(forwarded.thumbstoragekey(), photoAttachment.thumbstoragekey());
  EXPECT_EQ(forwarded.key(), photoAttachment.key());
  const media::MediaOwner forwardOwner = media::MediaOwner::direct("other", "forward");
  EXPECT_EQ(contentOf(await(aliceMedia->downloader.download(forwarded, forwardOwner))), photo);
  EXPECT_TRUE(await(aliceMedia->thumbnails.load(forwarded, forwardOwner)));
}

}  // namespace
}  // namespace ravok::devservice::test
