// The upload manager: row states through run, resumption after a restart, the failure table,
// cancelling at each check, the thumbnail rules, the room check, the sweep and forwarding copies.

#include <gmock/gmock.h>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <limits>

#include "core/base/json_read.h"
#include "core/crypto/attachment_padding.h"
#include "core/media/file_types.h"
#include "upload_manager_fixture.h"

namespace ravok::media::test {
namespace {

using storage::AttachmentUpload;
using Problem = AttachmentProblem;

// Returns a picture of one colour encoded as a real JPEG, so code that decodes it gets the given
// width and height.
QByteArray jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return jpeg;
}

// Decrypts a blob and cuts the result to the original size. The cut is needed because the
// plaintext is padded before it is sealed: 9000 bytes come back as paddedLength(9000) bytes, with
// the padding at the end.
QByteArray opened(const QByteArray& blob, const QByteArray& key, qint64 size) {
  return crypto::decryptAttachmentBlobNow(blob, key).left(size);
}

// Follows one direct upload from staging to completion, with a failure at part 3 on the way. The
// row is read back after each stage because it is what the next run goes on.
TEST_F(UploadManagerTest, RowsGoFromStagedThroughMintedToFinishedAndTheSenderKeepsACopy) {
  partsWanted = 4;
  const QByteArray plain = patterned(9000);
  const QString blobId = stage(plain);

  // Staged: the ciphertext on disk, synced, of the recorded length; nothing minted.
  std::optional<AttachmentUpload> r = row(blobId);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->attachmentId);
  // The recorded length is that of the padded and sealed blob, not of the 9000 plain bytes. The
  // mint request below states the same figure.
  EXPECT_EQ(r->cipherSize, crypto::blob::blobSize(crypto::paddedLength(9000)));
  EXPECT_EQ(stagedBytes(blobId).size(), r->cipherSize);
  EXPECT_EQ(r->blobKey.size(), 32);
  // 82'800 seconds are 23 hours, the time an upload has from staging until it counts as expired.
  EXPECT_EQ(r->deadlineAt.toSecsSinceEpoch() - r->stagedAt.toSecsSinceEpoch(), 82'800);
  EXPECT_EQ(r->stagedAt.toSecsSinceEpoch(), clock.nowMs() / 1000);
  EXPECT_EQ(opened(stagedBytes(blobId), r->blobKey, 9000), plain);

  // Minted, multipart: the third part fails; two are recorded.
  transport.broken << partUrl("att-1", 3, 0);
  const auto failed = failureOf<BlobTransferFailed>(manager->run(blobId));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status(), 500) << "other transport errors pass unchanged";
  r = row(blobId);
  EXPECT_EQ(r->attachmentId, "att-1");
  EXPECT_EQ(r->uploadId, "up-att-1");
  EXPECT_EQ(r->partSize, partSize);
  // Parts 1 and 2 were saved in the row before part 3 failed. Without this list the next run could
  // not tell which parts to leave out.
  EXPECT_EQ(partsFromJson(r->partsJson).size(), 2);
  EXPECT_FALSE(r->committedExpiresAt);
  EXPECT_EQ(requestsEndingWith("/mint").last().json().object(),
            (QJsonObject{{"surface", "dm"}, {"kind", "file"}, {"size", r->cipherSize}, {"thumb_size", 0}}));

  // Finished: the rest goes up, all four are committed in order.
  transport.broken.clear();
  const chat::v1::Attachment done = await(manager->run(blobId));
  r = row(blobId);
  ASSERT_TRUE(r->committedExpiresAt);
  // This is the expiry from the commit reply. The mint gave an earlier one, 2030-01-01, so the
  // check also shows which of the two is stored.
  EXPECT_EQ(*r->committedExpiresAt, QDateTime::fromString("2030-02-01T00:00:00Z", Qt::ISODate));
  EXPECT_EQ(committedParts(), (QList<qint64>{1, 2, 3, 4}));
  // Joined together, the parts from both runs give the staged ciphertext byte for byte, so the
  // second run went on at the right offset.
  EXPECT_EQ(uploadedBlob(), stagedBytes(blobId));
  EXPECT_EQ(done.storagekey(), ("dm/" + uuidOf(1)).toStdString());
  EXPECT_EQ(QByteArray::fromStdString(done.key()), r->blobKey);
  EXPECT_EQ(done.expiresat(), QDateTime::fromString("2030-02-01T00:00:00Z", Qt::ISODate).toSecsSinceEpoch());
  const auto copy = store->fileSync(QString::fromStdString(done.storagekey()), MediaOwner::direct("conv-1", "m-1"));
  ASSERT_TRUE(copy);
  QFile copyFile(*copy);
  ASSERT_TRUE(copyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(copyFile.readAll(), plain);

  // A finished row answers at once, without the network.
  const int requests = int(responder.requests().size());
  const StagedAttachment again = await(manager->carry(blobId));
  EXPECT_EQ(again.attachment.SerializeAsString(), done.SerializeAsString());
  EXPECT_EQ(again.attachmentId, "att-1");
  EXPECT_EQ(again.parts.size(), 4);
  EXPECT_EQ(responder.requests().size(), requests);

  // Complete: staging file and row go; the service's blob stays.
  await(manager->complete(blobId));
  EXPECT_FALSE(row(blobId));
  EXPECT_FALSE(QFile::exists(stagedPath(blobId)));
  EXPECT_TRUE(requestsEndingWith("/abandon").isEmpty());
}

// Part 4 of 10 fails and the manager is restarted. The second run has to finish from what the row
// holds: the attachment and upload ids, the part size and parts 1 to 3.
TEST_F(UploadManagerTest, ARestartResumesWithTheMissingPartsOnly) {
  partsWanted = 10;
  const QString blobId = stage(patterned(20'000));
  // The last argument of partUrl is the round of URLs: 0 for those that came with the mint, then 1
  // and up for later requests for fresh ones.
  transport.broken << partUrl("att-1", 4, 0);
  failureOf<BlobTransferFailed>(manager->run(blobId));
  // puts holds the transfers that went through, so the failed fourth one is not counted. The total
  // of 10 below is 3 from before the restart and 7 after it.
  EXPECT_EQ(transport.puts.size(), 3);

  restart();
  transport.broken.clear();
  await(manager->run(blobId));
  EXPECT_EQ(requestsEndingWith("/mint").size(), 1) << "a multipart row skips minting";
  // The URLs of the mint are not used after the restart. Fresh ones are asked for, and just for
  // the parts that the row does not list.
  EXPECT_EQ(partsAskedFor(), (QList<qint64>{4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(transport.puts.size(), 10);
  for (int i = 3; i < 10; ++i) EXPECT_EQ(transport.puts[i].url, partUrl("att-1", i + 1, 1));
  EXPECT_EQ(committedParts(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(uploadedBlob(), stagedBytes(blobId));
}

TEST_F(UploadManagerTest, ARefusedPartIsRetriedOnceWithFreshUrls) {
  partsWanted = 5;
  const QString blobId = stage(patterned(8000));
  transport.refused << partUrl("att-1", 3, 0);
  await(manager->run(blobId));
  EXPECT_EQ(partsAskedFor(), (QList<qint64>{3, 4, 5})) << "this part and the later missing ones";
  EXPECT_EQ(committedParts(), (QList<qint64>{1, 2, 3, 4, 5}));

  // A second refusal of the same part fails the attempt; the done parts stay.
  const QString next = stage(patterned(8000, 3), "b.bin", "dm", "m-2");
  // remints counts the requests for fresh URLs so far, so remints + 1 names the round this run is
  // about to get. That way both the first try of part 2 and its retry are refused.
  transport.refused << partUrl("att-2", 2, 0) << partUrl("att-2", 2, remints + 1);
  EXPECT_TRUE(failureOf<BlobUrlExpired>(manager->run(next)));
  EXPECT_EQ(partsFromJson(row(next)->partsJson).size(), 1);

  // A refused single upload fails the attempt; the next one abandons it and mints again.
  partsWanted = 0;
  const QString single = stage(patterned(3000), "c.bin", "dm", "m-3");
  transport.refused << wholeUrl("att-3");
  EXPECT_TRUE(failureOf<BlobUrlExpired>(manager->run(single)));
  // att-3 stays refused, but this run mints att-4, which has a URL of its own and goes through.
  await(manager->run(single));
  // Just att-3 is given up. The failed att-2 still has its row and its finished part, so it is not
  // abandoned.
  EXPECT_EQ(requestsEndingWith("/abandon").size(), 1);
  EXPECT_EQ(requestsEndingWith("/abandon")[0].path, "/v1/attachments/att-3/abandon");
  EXPECT_EQ(row(single)->attachmentId, "att-4");
  EXPECT_TRUE(requestsEndingWith("/commit").last().json().object().value("parts").toArray().isEmpty());
}

// Runs an upload under one fault at a time and checks the reported problem and what is kept. A
// lost file or a passed deadline removes row and file together; an unusable mint reply keeps both
// for another try.
TEST_F(UploadManagerTest, FailuresOfTheTable) {
  struct Case {
    const char* name;
    std::function<void(const QString& blobId)> arrange;
    Problem problem;
    bool rowKept;
  };
  // Two cases sit right at a limit: a file one byte shorter than the recorded cipherSize counts as
  // gone, and a clock exactly 23 hours after staging is already past the deadline.
  const Case cases[] = {
      {"no row", [this](const QString& id) { await(manager->complete(id)); }, Problem::uploadGone, false},
      {"staging file missing", [this](const QString& id) { QFile::remove(stagedPath(id)); }, Problem::uploadGone,
       false},
      {"staging file cut short", [this](const QString& id) { QFile(stagedPath(id)).resize(row(id)->cipherSize - 1); },
       Problem::uploadGone, false},
      {"deadline passed", [this](const QString&) { clock.advance(std::chrono::hours(23)); }, Problem::uploadExpired,
       false},
      {"no URL for the whole upload", [this](const QString&) { giveWholeUrl = false; }, Problem::uploadFailed, true},
      {"part size below 1",
       [this](const QString&) {
         // Returning nullopt leaves a request to the fixture's usual reply. Just the mint is
         // answered here, with a part size that cannot divide a blob.
         serviceHook = [](const HttpRequest& r) -> std::optional<HttpResponse> {
           if (!r.path.endsWith("/mint")) return std::nullopt;
           return HttpResponse::json(
               200, QJsonDocument(QJsonObject{
                        {"attachment_id", "att-x"},
                        {"expires_at", "2030-01-01T00:00:00Z"},
                        {"original",
                         QJsonObject{{"storage_key", "dm/" + uuidOf(5)}, {"upload_id", "u"}, {"part_size", 0}}}}));
         };
       },
       Problem::uploadFailed, true},
      {"no URL for a part",
       [this](const QString&) {
         serviceHook = [](const HttpRequest& r) -> std::optional<HttpResponse> {
           if (!r.path.endsWith("/mint")) return std::nullopt;
           return HttpResponse::json(
               200,
               QJsonDocument(QJsonObject{
                   {"attachment_id", "att-x"},
                   {"expires_at", "2030-01-01T00:00:00Z"},
                   {"original", QJsonObject{{"storage_key", "dm/" + uuidOf(5)},
                                            {"upload_id", "u"},
                                            {"part_size", 100},
                                            {"parts", QJsonArray{QJsonObject{{"part_number", 1}, {"url", ""}}}}}}}));
         };
       },
       Problem::uploadFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases change the hook and the flag, so both go back to normal first. The moved clock
    // needs no reset, because a new row gets its deadline from the current time.
    serviceHook = nullptr;
    giveWholeUrl = true;
    const QString blobId = stage(patterned(4000));
    c.arrange(blobId);
    const auto failure = failureOf<AttachmentTransferFailure>(manager->run(blobId));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, AttachmentTransferFailure(c.problem));
    EXPECT_EQ(row(blobId).has_value(), c.rowKept);
    EXPECT_EQ(QFile::exists(stagedPath(blobId)), c.rowKept);
    // The sender's copy, written while the upload ran, is not left behind.
    QDirIterator unfinished(dir.filePath("support/media"), {"*.part"}, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
    // The streamed message is evaluated only when the check fails, so next() is called only when
    // there is an entry to name. The Hidden filter makes the search cover dot files as well.
    EXPECT_FALSE(unfinished.hasNext()) << unfinished.next().toStdString();
  }
}

// Two uploads pass the deadline, one minted but stopped at part 2 and one committed. Both rows go,
// but only the unfinished upload is abandoned at the service.
TEST_F(UploadManagerTest, AnExpiredUploadIsAbandonedWhenMintedAndUnfinished) {
  partsWanted = 3;
  const QString minted = stage(patterned(5000));
  transport.broken << partUrl("att-1", 2, 0);
  failureOf<BlobTransferFailed>(manager->run(minted));
  transport.broken.clear();
  partsWanted = 0;
  const QString finished = stage(patterned(5000), "f.bin", "dm", "m-2");
  await(manager->run(finished));

  clock.advance(std::chrono::hours(23));
  failAbandon = true;  // a failed abandon changes nothing
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(manager->run(minted))->problem(), Problem::uploadExpired);
  // Before the deadline a finished row is answered from what it holds. The deadline has to be
  // looked at before that shortcut, or this run would succeed.
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(manager->run(finished))->problem(), Problem::uploadExpired);
  ASSERT_EQ(requestsEndingWith("/abandon").size(), 1);
  EXPECT_EQ(requestsEndingWith("/abandon")[0].path, "/v1/attachments/att-1/abandon");
  EXPECT_FALSE(row(minted) || row(finished));
}

// Cancels while the run is at a chosen point and checks that it ends as cancelled, that row and
// file go, and that later steps are not sent. Each case stages a message of its own, since a
// cancelled id stays cancelled.
TEST_F(UploadManagerTest, CancellingStopsAtEachCheck) {
  // Where the cancel arrives: during minting, during the thumbnail, at a part, during the commit.
  struct Case {
    const char* name;
    qint64 parts;
    bool atMint, atThumb, atCommit;
    int atPart;  // 0: none
    bool failThere;
  };
  const Case cases[] = {
      {"minting", 3, true, false, false, 0, false},
      {"thumbnail upload", 0, false, true, false, 0, false},
      {"second part", 3, false, false, false, 2, false},
      {"second part, which then fails", 3, false, false, false, 2, true},
      {"commit", 3, false, false, true, 0, false},
  };
  // The poster frame gives the video its thumbnail. Without it the thumbnail case would have no
  // PUT to cancel at.
  platform.poster = VideoPoster{jpegOf(64, 48), 1000};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    partsWanted = c.parts;
    responder.clearRequests();
    transport.puts.clear();
    const QString blobId = stage(patterned(6000), "clip.mp4", "dm", QStringLiteral("m-%1").arg(++n));
    // Starts the cancel while the request is being answered and still lets the usual reply
    // through, so the run has to notice the cancel by itself afterwards.
    serviceHook = [&](const HttpRequest& r) -> std::optional<HttpResponse> {
      if ((c.atMint && r.path.endsWith("/mint")) || (c.atCommit && r.path.endsWith("/commit"))) {
        runDetached("cancel", manager->cancel(blobId));
      }
      return std::nullopt;
    };
    transport.beforePut = [&](const QString& url) {
      const bool thumb = url.endsWith("/thumb");
      // The question mark ends the part number, so /p1? does not match part 10.
      const bool part = c.atPart > 0 && url.contains(QStringLiteral("/p%1?").arg(c.atPart));
      if ((c.atThumb && thumb) || part) {
        runDetached("cancel", manager->cancel(blobId));
        // Holds the PUT until the cancel has removed the staging file, so that the run cannot get
        // past this point too early.
        ravok::test::waitUntil([&] { return !QFile::exists(stagedPath(blobId)); });
        // This error comes after the cancel and must not hide it: the run is still expected to end
        // with AttachmentUploadCancelled and not with BlobTransferFailed.
        if (c.failThere) throw BlobTransferFailed("connection reset", std::nullopt);
      }
    };
    EXPECT_TRUE(failureOf<AttachmentUploadCancelled>(manager->run(blobId)));
    EXPECT_TRUE(manager->isCancelled(blobId));
    // The cancel runs on its own and may finish after the run has ended, so the test waits for the
    // row to go.
    EXPECT_TRUE(ravok::test::waitUntil([&] { return !row(blobId); }));
    EXPECT_FALSE(QFile::exists(stagedPath(blobId)));
    // (A cancel during minting may read the row before the mint is recorded: the service lets an
    // unused mint expire.)
    if (!c.atMint) {
      EXPECT_FALSE(requestsEndingWith("/abandon").isEmpty()) << "a minted upload is abandoned";
    }
    for (const auto& put : transport.puts) {
      EXPECT_FALSE(c.atPart > 0 && put.url.contains(QStringLiteral("/p%1?").arg(c.atPart + 1))) << "no part after it";
    }
    // In the commit case the request is already out when the cancel arrives, and the run still
    // ends as cancelled. The other cases must not get that far.
    EXPECT_EQ(requestsEndingWith("/commit").isEmpty(), !c.atCommit);
  }
  // The hooks refer to variables of the loop, so they are removed before another upload runs.
  serviceHook = nullptr;
  transport.beforePut = nullptr;

  // Cancelling a finished upload abandons it and removes the sender's copy.
  partsWanted = 0;
  const QString blobId = stage(patterned(3000), "done.bin", "dm", "m-done");
  const chat::v1::Attachment done = await(manager->run(blobId));
  const MediaOwner owner = MediaOwner::direct("conv-1", "m-done");
  ASSERT_TRUE(store->fileSync(QString::fromStdString(done.storagekey()), owner));
  responder.clearRequests();
  await(manager->cancel(blobId));
  EXPECT_EQ(requestsEndingWith("/abandon").size(), 1);
  EXPECT_FALSE(store->fileSync(QString::fromStdString(done.storagekey()), owner));
  EXPECT_FALSE(row(blobId));
  // The row is gone, which on its own would give uploadGone. The manager remembers the cancelled
  // id and looks at that first.
  EXPECT_TRUE(failureOf<AttachmentUploadCancelled>(manager->run(blobId))) << "cancelled before its first check";
}

// Checks which files get a thumbnail and when it is sent. It is made before the mint, because the
// request states its size, and goes up only if the reply offers a slot for it.
TEST_F(UploadManagerTest, ThumbnailsFollowTheirRules) {
  struct Case {
    const char* name;
    QString fileName;
    QByteArray bytes;
    std::optional<VideoPoster> poster;
    bool slot;
    bool made;
  };
  const Case cases[] = {
      {"a picture", "photo.jpg", jpegOf(1000, 600), std::nullopt, true, true},
      {"a video with a poster frame", "clip.mp4", patterned(5000), VideoPoster{jpegOf(320, 240), 2000}, true, true},
      {"a video without one", "clip.mp4", patterned(5000), std::nullopt, true, false},
      {"a plain file", "notes.txt", patterned(5000), std::nullopt, true, false},
      {"no slot from the service", "photo.jpg", jpegOf(300, 200), std::nullopt, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.poster = c.poster;
    giveThumbSlot = c.slot;
    transport.puts.clear();
    const QString blobId = stage(c.bytes, c.fileName, "dm", QStringLiteral("m-%1").arg(++n));
    const chat::v1::Attachment done = await(manager->run(blobId));
    const qint64 thumbSize = requestsEndingWith("/mint").last().json().object().value("thumb_size").toInteger();
    EXPECT_EQ(thumbSize > 0, c.made);
    // In the last case a thumbnail is made but there is no slot: its size is announced, yet
    // nothing is sent and the attachment names no thumbnail.
    const bool sent = c.made && c.slot;
    EXPECT_EQ(!done.thumbstoragekey().empty(), sent);
    if (!sent) {
      EXPECT_TRUE(done.thumbkey().empty());
      for (const auto& put : transport.puts) EXPECT_FALSE(put.url.endsWith("/thumb"));
      continue;
    }
    // mints counts the mints so far, and the fixture derives the attachment id and the thumbnail's
    // storage key from it: after the first mint these are att-1 and uuidOf(101).
    EXPECT_EQ(done.thumbstoragekey(), ("dm/" + uuidOf(100 + mints)).toStdString());
    const QByteArray thumbBlob = transport.blobs.value(thumbUrl(QStringLiteral("att-%1").arg(mints)));
    // The size announced in the mint has to be that of the sealed thumbnail, not of the plain
    // picture.
    EXPECT_EQ(thumbBlob.size(), thumbSize);
    const QImage thumb =
        QImage::fromData(crypto::decryptAttachmentBlobNow(thumbBlob, QByteArray::fromStdString(done.thumbkey())));
    EXPECT_FALSE(thumb.isNull());
    // The longer side is held to 512: the 1000 by 600 picture has to shrink, while the 320 by 240
    // poster already fits.
    EXPECT_LE(std::max(thumb.width(), thumb.height()), 512);
    EXPECT_NE(done.thumbkey(), done.key());
  }
  // A resumed multipart upload has no slot in memory and goes on without a thumbnail.
  platform.poster = std::nullopt;
  giveThumbSlot = true;
  partsWanted = 2;
  transport.puts.clear();
  const QString blobId = stage(jpegOf(800, 600), "big.jpg", "dm", "m-resume");
  // mints + 1 is the number of the upload about to be minted. Its thumbnail fails, so a minted row
  // is left with the thumbnail still unsent when the restart comes.
  transport.broken << thumbUrl(QStringLiteral("att-%1").arg(mints + 1));
  failureOf<BlobTransferFailed>(manager->run(blobId));
  transport.broken.clear();
  restart();
  EXPECT_TRUE(await(manager->run(blobId)).thumbstoragekey().empty());
  for (const auto& put : transport.puts) EXPECT_FALSE(put.url.endsWith("/thumb"));
}

// A channel upload stops after the transfer. No commit is sent, so the expiry comes from the mint
// reply, and the mint names the server. The sender's copy is filed under a channel owner instead
// of a direct one.
TEST_F(UploadManagerTest, AChannelUploadIsNeverCommittedAndExpiresWithItsMint) {
  const QByteArray plain = patterned(2500);
  const QString blobId = stage(plain, "a.bin", "com");
  const StagedAttachment staged = await(manager->carry(blobId));
  EXPECT_TRUE(requestsEndingWith("/commit").isEmpty());
  EXPECT_EQ(requestsEndingWith("/mint")[0].json().object().value("server_id"), "server-1");
  EXPECT_EQ(staged.attachment.expiresat(),
            QDateTime::fromString("2030-01-01T00:00:00Z", Qt::ISODate).toSecsSinceEpoch());
  EXPECT_TRUE(
      store->fileSync(QString::fromStdString(staged.attachment.storagekey()), MediaOwner::channel("conv-1", "m-1")));
}

// With no expiry in the mint reply the attachment gets the current time in whole seconds, whether
// the key is left out or holds null.
TEST_F(UploadManagerTest, AChannelUploadWhoseMintGaveNoExpiryExpiresNow) {
  struct Case {
    const char* name;
    QJsonValue expiry;
  };
  const Case cases[] = {{"absent", QJsonValue(QJsonValue::Undefined)}, {"null", QJsonValue(QJsonValue::Null)}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mintExpiry = c.expiry;
    const QString blobId = stage(patterned(1500), "a.bin", "com", QStringLiteral("m-%1").arg(++n));
    const StagedAttachment staged = await(manager->carry(blobId));
    EXPECT_EQ(staged.attachment.expiresat(), clock.nowMs() / 1000);
    EXPECT_TRUE(requestsEndingWith("/commit").isEmpty());
  }
}

// A missing or null expiry is accepted, but one that is present has to be a time: a text that is
// none and a number are both refused.
TEST_F(UploadManagerTest, AMintExpiryThatIsNotATimeIsRefused) {
  for (const QJsonValue& expiry : {QJsonValue("soon"), QJsonValue(1800000000)}) {
    mintExpiry = expiry;
    const QString blobId = stage(patterned(1500), "a.bin", "com");
    const auto refused = failureOf<ReplyFormatError>(manager->carry(blobId));
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->what(), testing::HasSubstr("\"expires_at\""));
  }
}

// Two limits are checked: the sealed bytes already staged plus the new size must stay within
// kStagingLimitBytes, and the disk must have room. A size exactly at the limit passes and one byte
// more fails.
TEST_F(UploadManagerTest, RoomIsCheckedAgainstWhatIsStagedAndTheFreeDisk) {
  const QString blobId = stage(patterned(1000));
  const qint64 staged = row(blobId)->cipherSize;
  EXPECT_NO_THROW(await(manager->requireRoomFor(kStagingLimitBytes - staged)));
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(manager->requireRoomFor(kStagingLimitBytes - staged + 1))->problem(),
            Problem::stagingFull);
  platform.freeBytes = 3000;
  EXPECT_NO_THROW(await(manager->requireRoomFor(1000)));
  // With 3000 bytes free, 1000 passes and 1001 does not, so the disk needs clearly more free space
  // than the size asked for.
  const auto low = failureOf<AttachmentTransferFailure>(manager->requireRoomFor(1001));
  EXPECT_EQ(*low, AttachmentTransferFailure(Problem::lowDisk));
  EXPECT_EQ(low->messageIn(l10n::AppLocalizations::lookup("tr")),
            QStringLiteral("Bu cihazda o dosyayı göndermek için yeterli boş alan yok."));
  // When the free space is not known, the disk check lets the size through.
  platform.freeBytes.reset();
  EXPECT_NO_THROW(await(manager->requireRoomFor(kStagingLimitBytes - staged)));
}

TEST_F(UploadManagerTest, StagingAFileReadsItAsItSealsAndRefusesAChangedOne) {
  // Three full segments and 123 bytes more, so reading crosses segment borders and ends in a short
  // segment.
  const QByteArray plain = patterned(3 * crypto::blob::segmentPlaintext + 123);
  const QString path = dir.filePath("big.bin");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(plain);
  file.close();
  const QString blobId =
      await(manager->stage("conv-1", described("big.bin", plain.size()), "m-1", PlainSource::file(path)));
  EXPECT_EQ(opened(stagedBytes(blobId), row(blobId)->blobKey, plain.size()), plain);

  // The file changed since it was described: nothing is staged.
  const auto changed = failureOf<AttachmentTransferFailure>(
      manager->stage("conv-1", described("big.bin", plain.size() + 1), "m-2", PlainSource::file(path)));
  EXPECT_EQ(changed->problem(), Problem::uploadFailed);
  EXPECT_EQ(await(manager->pending()).size(), 1u);
  // The refused stage leaves neither a row nor a file behind; what remains belongs to the first
  // upload.
  EXPECT_EQ(await(store->stagedIds()), QStringList{blobId});
}

// A sweep removes old rows and staging files that have no row, and returns how many it took. It
// must tell such an orphan from a file whose row is just about to be written.
TEST_F(UploadManagerTest, TheSweepTakesOldRowsAndOrphansButSparesStagesInProgress) {
  const QString old = stage(patterned(100), "old.bin", "dm", "m-old");
  clock.advance(std::chrono::hours(24 * 7 + 1));
  const QString recent = stage(patterned(100), "new.bin", "dm", "m-new");
  QFile orphan(QFileInfo(stagedPath(recent)).dir().filePath(uuidOf(77)));
  ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
  orphan.close();
  EXPECT_EQ(await(manager->sweep()), 2) << "the old row and the orphan";
  EXPECT_FALSE(row(old));
  EXPECT_EQ(await(store->stagedIds()), QStringList{recent});

  // Stages in flight while sweeps run one after another: a stage's file exists a moment before
  // its row, and no sweep may take it then.
  std::vector<QCoro::Task<QString>> stages;
  // The tasks start running when they are created, so the sweeps below meet stages that are still
  // being written.
  for (int i = 0; i < 40; ++i) {
    stages.push_back(manager->stage("conv-1", described("f.bin", 3000), QStringLiteral("m-%1").arg(i),
                                    PlainSource::held(patterned(3000, char(i)))));
  }
  int removed = 0;
  while (std::any_of(stages.begin(), stages.end(), [](const auto& t) { return !t.isReady(); })) {
    removed += await(manager->sweep());
  }
  // The first sweep already took the old row and the orphan, so anything counted here would belong
  // to a stage in progress.
  EXPECT_EQ(removed, 0);
  for (auto& task : stages) {
    const QString blobId = await(std::move(task));
    EXPECT_EQ(QFileInfo(stagedPath(blobId)).size(), row(blobId)->cipherSize);
  }
}

// Three runs are started before the first is awaited. They are carried out in the order of their
// start, and the failure of the second reaches its own caller without holding up the third.
TEST_F(UploadManagerTest, UploadsTakeTurnsAndAFailureDoesNotStopTheLine) {
  const QString first = stage(patterned(2000), "1.bin", "dm", "m-1");
  const QString second = stage(patterned(2000), "2.bin", "dm", "m-2");
  const QString third = stage(patterned(2000), "3.bin", "dm", "m-3");
  transport.broken << wholeUrl("att-2");
  auto a = manager->run(first);
  auto b = manager->run(second);
  auto c = manager->run(third);
  await(std::move(a));
  EXPECT_TRUE(failureOf<BlobTransferFailed>(std::move(b)));
  await(std::move(c));
  const QList<HttpRequest> mintsSeen = requestsEndingWith("/mint");
  ASSERT_EQ(mintsSeen.size(), 3);
  // Each upload was minted only after the one before it had settled.
  QStringList order;
  // Keeps what follows the third slash: /v1/attachments/att-1/commit becomes att-1/commit.
  for (const HttpRequest& r : responder.requests()) order << r.path.section('/', 3);
  // There is no commit between the second and third mint, because the transfer of att-2 failed.
  EXPECT_EQ(order, (QStringList{"mint", "att-1/commit", "mint", "mint", "att-3/commit"}));
}

// Forwarding asks the service to copy the blob, so nothing is uploaded again. The copy gets new
// storage keys and a new expiry, while the encryption key and the digest carry over.
TEST_F(UploadManagerTest, ForwardingCopiesAtTheServiceAndKeepsTheKeys) {
  chat::v1::Attachment attachment = described("photo.jpg", 10, "digest");
  attachment.set_storagekey(("dm/" + uuidOf(1)).toStdString());
  attachment.set_key(std::string(32, 'k'));
  attachment.set_expiresat(5);
  const chat::v1::Attachment plain = await(manager->copyForForward(attachment));
  EXPECT_EQ(requestsEndingWith("/copy").last().json().object(),
            (QJsonObject{{"source_key", "dm/" + uuidOf(1)}, {"source_thumb_key", ""}}));
  EXPECT_EQ(plain.storagekey(), ("dm/" + uuidOf(900)).toStdString());
  EXPECT_TRUE(plain.thumbstoragekey().empty());
  EXPECT_EQ(plain.expiresat(), QDateTime::fromString("2031-03-04T05:06:07Z", Qt::ISODate).toSecsSinceEpoch());
  EXPECT_EQ(plain.key(), attachment.key());
  EXPECT_EQ(plain.digest(), "digest");

  attachment.set_thumbstoragekey(("dm/" + uuidOf(2)).toStdString());
  EXPECT_EQ(await(manager->copyForForward(attachment)).thumbstoragekey(), ("dm/" + uuidOf(901)).toStdString());
}

// Compares the JSON of an attachment with few fields set and then of a fuller one. Unset fields
// must be left out, not written as empty or zero.
TEST(AttachmentWireTest, TheChannelWireCarriesItsKeysAndOmitsWhatIsUnset) {
  StagedAttachment staged;
  staged.attachmentId = "att-9";
  staged.attachment = described("photo.jpg", 1234, "sha");
  staged.attachment.set_storagekey("com/k");
  staged.attachment.set_key(std::string(32, '\x01'));
  // Duration and expiry are set but have no place in the wire. The exact comparison below would
  // fail if either turned up.
  staged.attachment.set_duration(99);
  staged.attachment.set_expiresat(77);
  const QString key = QByteArray(32, '\x01').toBase64();
  EXPECT_EQ(channelAttachmentWire(staged), (QJsonObject{{"attachment_id", "att-9"},
                                                        {"kind", "image"},
                                                        {"storage_key", "com/k"},
                                                        {"key", key},
                                                        {"filename", "photo.jpg"},
                                                        {"size", 1234}}));

  staged.attachment.set_thumbstoragekey("com/t");
  staged.attachment.set_thumbkey(std::string(32, '\x02'));
  staged.attachment.set_width(40);
  staged.attachment.set_height(30);
  staged.attachment.set_blurhash("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  staged.parts = {{1, "\"e1\""}, {2, "\"e2\""}};
  const QJsonObject wire = channelAttachmentWire(staged);
  EXPECT_EQ(wire.value("thumb_storage_key"), "com/t");
  EXPECT_EQ(wire.value("thumb_key"), QString(QByteArray(32, '\x02').toBase64()));
  EXPECT_EQ(wire.value("width"), 40);
  EXPECT_EQ(wire.value("height"), 30);
  EXPECT_EQ(wire.value("blurhash"), "LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  EXPECT_EQ(wire.value("parts"), (QJsonArray{QJsonObject{{"part_number", 1}, {"etag", "\"e1\""}},
                                             QJsonObject{{"part_number", 2}, {"etag", "\"e2\""}}}));
  // Six fields from the first comparison and the six checked here make 12, so nothing else has
  // been added.
  EXPECT_EQ(wire.size(), 12);

  staged.attachment.set_kind(chat::v1::ATTACHMENT_KIND_UNSPECIFIED);
  EXPECT_EQ(channelAttachmentWire(staged).value("kind"), "file");
}

// Of the five entries two are kept: part 3 with x, and 1e300 held to the largest qint64 with z. A
// number given as text, an element that is no object and an entry without an etag are skipped, and
// the rest of the list still counts.
TEST(AttachmentWireTest, APartsListSkipsWhatIsNotAPartAndHoldsNumbersWithinRange) {
  // A damaged row can hold any number: one past the 64-bit range is held within it, not cast.
  EXPECT_EQ(partsFromJson(R"([{"n":3,"etag":"x"},{"n":"4","etag":"y"},7,{"n":5},{"n":1e300,"etag":"z"}])"),
            (QList<network::UploadedPart>{{3, "x"}, {std::numeric_limits<qint64>::max(), "z"}}));
  EXPECT_TRUE(partsFromJson("not json").isEmpty());
}

TEST(AttachmentFailureTest, LinesInBothLanguages) {
  const AttachmentTransferFailure tooLarge = AttachmentTransferFailure::tooLarge("a.png", kImageCapBytes);
  EXPECT_EQ(tooLarge.messageIn(l10n::AppLocalizations::lookup("en")), "a.png is larger than the 25.0 MB limit.");
  EXPECT_EQ(tooLarge.messageIn(l10n::AppLocalizations::lookup("tr")), "a.png, 25.0 MB sınırından büyük.");
  EXPECT_STREQ(tooLarge.what(), "AttachmentTransferFailure: tooLarge");
  // Kinds are coarser than problems: a photo that cannot be opened is unreadable, and an upload
  // that has gone is simply failed.
  EXPECT_EQ(AttachmentTransferFailure::of(Problem::unavailable).kind(), AttachmentFailureKind::unavailable);
  EXPECT_EQ(AttachmentTransferFailure::of(Problem::photoUnopenable).kind(), AttachmentFailureKind::unreadable);
  EXPECT_EQ(AttachmentTransferFailure::of(Problem::uploadGone).kind(), AttachmentFailureKind::failed);
  EXPECT_EQ(AttachmentTransferFailure::of(Problem::uploadExpired).messageIn(l10n::AppLocalizations::lookup("en")),
            "Your upload expired. Send it again.");
  EXPECT_STREQ(AttachmentUploadCancelled().what(), "AttachmentUploadCancelled");
}

}  // namespace
}  // namespace ravok::media::test
