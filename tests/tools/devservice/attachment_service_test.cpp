// The loopback service's attachment side through a real client core: the blob store's faults (a
// refused part, a missing ETag, a dropped connection, an expired blob) meet the upload manager's and
// the downloader's rules; commits check every part's ETag; pictures answer with their stamps.

#include <QJsonArray>

#include "blob_store.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_wire.h"
#include "core/media/avatar_cache.h"
#include "media_side.h"
#include "service_fixture.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::failureOf;

// Each test starts with a loopback service handing out 64 KiB parts and one signed-up core, alice,
// whose MediaSide holds the upload manager, downloader, transport and store. The small part size
// lets a file of a few hundred kilobytes travel in several parts, so a fault can be aimed at one
// of them by the ending of its object name.
class AttachmentServiceTest : public MediaServiceTest {
 protected:
  void SetUp() override {
    startWithParts(64 << 10);
    alice = signUpCore("alice");
    media = std::make_unique<MediaSide>(*alice);
    await(media->store.ensureReady());
  }

  // Stages a generated file under conversation "c" and returns the blob id that uploads.run takes.
  // The description carries the size and SHA-256 of the same plain bytes that are handed over, so
  // the two must stay in step.
  QString stage(qsizetype size, const QString& messageId) {
    QByteArray bytes(size, 'a');
    // The i / 97 term keeps the parts different. i * 13 alone repeats every 256 bytes and 65536 is
    // a multiple of 256, so every full part would be the same; with it, byte 65536 is 675 mod 256
    // = 163 while byte 0 is 0.
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i * 13 + i / 97);
    chat::v1::Attachment described;
    described.set_filename("file.bin");
    described.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
    described.set_size(quint64(size));
    described.set_digest(media::sha256Of(bytes).toStdString());
    return await(media->uploads.stage("c", described, messageId, media::PlainSource::held(bytes)));
  }

  // The prefix goes into the regular expression unescaped, so pass plain letters and spaces. The
  // callers take last() of the result, which needs at least one matching entry.
  QStringList logOf(const QString& prefix) const {
    return service->attachmentLog().filter(QRegularExpression("^" + prefix));
  }

  // Declared before media, which is built from *alice: members are destroyed in reverse order, so
  // media goes first.
  std::unique_ptr<SyncCore> alice;
  std::unique_ptr<MediaSide> media;
};

TEST_F(AttachmentServiceTest, TheStoresFaultsMeetTheClientsRules) {
  // A part refused once: fresh URLs for it and the rest, and the upload goes through.
  const QString refused = stage(300'000, "m-1");
  // Armed after staging and before run, so that the fault meets this upload's second part.
  service->blobStore().refuseOnce(
      [](const QByteArray& method, const QString& object) { return method == "PUT" && object.endsWith(".p2"); });
  const chat::v1::Attachment first = await(media->uploads.run(refused));
  // section(' ', 1) keeps all that follows the first space of the newest mint entry, which is the
  // attachment id.
  const QString firstId = logOf("mint ").last().section(' ', 1);
  // 300'000 bytes in parts of 65536 make 4.58, so five parts, and the commit lists the refused one
  // in its place too.
  EXPECT_EQ(logOf("commit ").last(), "commit " + firstId + " 1,2,3,4,5");

  // No ETag for a part: that attempt fails as the transport says, the next one completes.
  const QString bare = stage(300'000, "m-2");
  service->blobStore().omitEtagOnce([](const QByteArray&, const QString& object) { return object.endsWith(".p3"); });
  const auto noEtag = failureOf<media::BlobTransferFailed>(media->uploads.run(bare));
  ASSERT_TRUE(noEtag);
  EXPECT_EQ(noEtag->message(), "the bucket returned no ETag");
  // The failed run left the staged upload in place: the same blob id runs again without a new
  // stage.
  const chat::v1::Attachment second = await(media->uploads.run(bare));

  // A download whose connection drops half-way fails and stores nothing; the next one opens.
  service->blobStore().dropOnce([](const QByteArray& method, const QString&) { return method == "GET"; });
  // The owner names a message other than "m-1", which the upload was staged for. The failed
  // download, the check for a leftover file and the second download must share it.
  const media::MediaOwner owner = media::MediaOwner::direct("c", "elsewhere");
  EXPECT_TRUE(failureOf<media::BlobTransferFailed>(media->downloader.download(first, owner)));
  EXPECT_FALSE(media->store.fileSync(QString::fromStdString(first.storagekey()), owner));
  EXPECT_EQ(QFileInfo(await(media->downloader.download(first, owner))).size(), 300'000);

  // An expired blob is no longer granted.
  service->expireBlob(QString::fromStdString(second.storagekey()));
  const auto gone = failureOf<media::AttachmentTransferFailure>(
      media->downloader.download(second, media::MediaOwner::direct("c", "late")));
  // This failure carries a problem, unlike the BlobTransferFailed of a broken transfer. The
  // assertion guards the dereference below.
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->problem(), media::AttachmentProblem::unavailable);
}

TEST_F(AttachmentServiceTest, BlobsTravelOverTlsWhenTheServiceDoes) {
  // SetUp has already built a core against the plain service. media goes before the core it was
  // built from, and both go before the service changes.
  media.reset();
  alice.reset();
  serveOverTls();
  alice = signUpCore("alice");
  media = std::make_unique<MediaSide>(*alice);
  await(media->store.ensureReady());
  const QString blobId = stage(200'000, "m-tls");
  const chat::v1::Attachment sent = await(media->uploads.run(blobId));
  QStringList keys(QString::fromStdString(sent.storagekey()));
  // The grant is asked for directly because download does not show the URL it used. The port is
  // left out of the comparison.
  EXPECT_TRUE(await(media->attachments.grant(keys)).first().url.startsWith("https://127.0.0.1:"));
  EXPECT_EQ(QFileInfo(await(media->downloader.download(sent, media::MediaOwner::direct("c", "tls")))).size(), 200'000);
}

// Mint and commit are called by hand here, because the upload manager would not send the wrong
// part lists this test needs.
TEST_F(AttachmentServiceTest, ACommitNamesEveryPartInOrderWithItsETag) {
  const QString access = alice->accessToken();
  const Reply minted =
      call("POST", "/v1/attachments/mint",
           QJsonObject{{"surface", "dm"}, {"kind", "file"}, {"size", 100'000}, {"thumb_size", 0}}, access);
  ASSERT_EQ(minted.status, 200);
  const QString id = minted.body.value("attachment_id").toString();
  const QJsonArray parts = minted.body.value("original").toObject().value("parts").toArray();
  ASSERT_EQ(parts.size(), 2);
  QStringList etags;
  for (const QJsonValue& part : parts) {
    const QString url = part.toObject().value("url").toString();
    const qint64 n = part.toObject().value("part_number").toInteger();
    // Part numbers start at 1, and the sizes must add up to the minted 100'000: 65536 and then
    // 34464. The ETags are collected in the order of the minted list, so etags[0] belongs to part
    // 1.
    etags << await(media->transport.put(QUrl(url), QByteArray(n == 1 ? 65536 : 100'000 - 65536, 'p')));
  }
  const auto commit = [&](const QJsonArray& listed) {
    return call("POST", "/v1/attachments/" + id + "/commit", QJsonObject{{"parts", listed}}, access);
  };
  const QJsonObject one{{"part_number", 1}, {"etag", etags[0]}};
  const QJsonObject two{{"part_number", 2}, {"etag", etags[1]}};
  // Both parts are present with their right ETags, so the order alone is refused. None of these
  // three refusals closes the upload: the right list below still commits.
  EXPECT_EQ(commit(QJsonArray{two, one}).code(), "UPLOAD_INCOMPLETE");
  EXPECT_EQ(commit(QJsonArray{one}).code(), "UPLOAD_INCOMPLETE");
  EXPECT_EQ(commit(QJsonArray{one, QJsonObject{{"part_number", 2}, {"etag", "\"other\""}}}).code(), "ETAG_MISMATCH");
  const Reply committed = commit(QJsonArray{one, two});
  EXPECT_EQ(committed.status, 200);
  EXPECT_EQ(commit(QJsonArray{one, two}).body, committed.body) << "the same commit again answers the same";

  // Another user may not touch the upload.
  auto bob = signUpCore("bob");
  EXPECT_EQ(call("POST", "/v1/attachments/" + id + "/abandon", {}, bob->accessToken()).status, 404);
}

TEST_F(AttachmentServiceTest, PicturesAnswerWithTheirStampsThroughTheAvatarCache) {
  network::AvatarApi avatars(*alice->api);
  media::AvatarCache cache(*alice->db, avatars);
  const QString stamp = service->setPicture("user", alice->userId(), "jpeg bytes");
  EXPECT_EQ(await(cache.bytesFor(media::FaceKind::user, alice->userId(), stamp)), QByteArray("jpeg bytes"));
  // Asks the API directly, past the cache, with the stamp already held: the answer is "not
  // modified" instead of the bytes.
  const network::AvatarFetch same = await(avatars.fetchPicture(media::FaceKind::user, alice->userId(), stamp));
  EXPECT_EQ(same.status, network::AvatarFetchStatus::notModified);
  const QJsonObject profile = call("GET", "/v1/users/" + alice->userId(), {}, alice->accessToken()).body;
  EXPECT_EQ(profile.value("avatar").toString(), stamp);

  const QString icon = service->setPicture("group", "g1", "icon bytes");
  EXPECT_EQ(await(cache.bytesFor(media::FaceKind::group, "g1", icon)), QByteArray("icon bytes"));
  service->setPicture("group", "g1", {});
  // Empty bytes took the picture away. Asking with a stamp other than the one fetched above must
  // give nullopt, not the earlier icon.
  EXPECT_EQ(await(cache.bytesFor(media::FaceKind::group, "g1", "newer")), std::nullopt);
  EXPECT_EQ(await(avatars.fetchPicture(media::FaceKind::server, "s1", std::nullopt)).status,
            network::AvatarFetchStatus::notFound);
}

}  // namespace
}  // namespace ravok::devservice::test
