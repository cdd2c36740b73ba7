// The thumbnail loader against the loopback responder, as service and blob store at once.

#include <gtest/gtest.h>
#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/base/log.h"
#include "core/crypto/attachment_blob.h"
#include "core/media/thumbnail_loader.h"
#include "core/network/api_client.h"
#include "support/database_fixture.h"
#include "support/fake_media_platform.h"
#include "support/loopback_responder.h"

namespace ravok::media {
namespace {

using test::await;
using test::HttpRequest;
using test::HttpResponse;

// Pads the number to twelve digits, so 7 ends in 000000000007. The fakes below turn the tail back
// into the number.
QString thumbKeyOf(int n) { return QStringLiteral("dm/00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// One responder plays both servers. thumbnail() stores an encrypted blob under its key, grant()
// hands out a URL carrying the key's number, and blob() turns that number back into the key. Each
// object is built on ones declared above it, so the loader is destroyed before the store,
// transport and API it refers to; keep that order.
class ThumbnailLoaderTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(responder.listen());
    http = test::loopbackHttpClient(responder, tokens, clock);
    api = std::make_unique<network::ApiClient>(*http);
    attachments = std::make_unique<network::AttachmentApi>(*api);
    store = std::make_unique<MediaStore>(database(), platform, clock);
    await(store->ensureReady());
    loader = std::make_unique<ThumbnailLoader>(*attachments, transport, *store);
    // Grants have their own route; other requests fall to the handler set next, which treats them
    // as downloads.
    responder.on("POST", "/v1/attachments/grant", [this](const HttpRequest& request) { return grant(request); });
    responder.setHandler([this](const HttpRequest& request) { return blob(request); });
  }

  // The service: a grant for every known key; a batch naming an expired key is refused whole.
  HttpResponse grant(const HttpRequest& request) {
    const QJsonArray keys = request.json().object().value("storage_keys").toArray();
    QJsonArray blobs;
    for (const QJsonValue& key : keys) {
      // One expired key ends the whole request, even if earlier keys already have their grant in
      // the list.
      if (expired.contains(key.toString())) return HttpResponse::error(404, "ATTACHMENT_UNAVAILABLE", "expired");
      // An unknown key is left out of a successful answer, so the loader has to notice the gap
      // itself.
      if (!blobs_.contains(key.toString())) continue;
      // Reads only the last four digits, so numbers must stay below 10,000: a key ending in 0012
      // gives 12.
      const int n = key.toString().right(4).toInt();
      blobs.append(
          QJsonObject{{"storage_key", key},
                      {"url", responder.httpUrl(QStringLiteral("/blobs/%1").arg(n)).toString() + "?sig=s3cr3t"},
                      {"expires_at", "2030-01-01T00:00:00Z"}});
    }
    // Looked at after the loop, so an expired key still answers 404 when this flag is set.
    if (failGrants) return HttpResponse::error(500, "INTERNAL", "broken");
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{"blobs", blobs}}));
  }

  // The blob store.
  HttpResponse blob(const HttpRequest& request) {
    const int n = request.path.section('/', -1).toInt();
    const QString key = thumbKeyOf(n);
    HttpResponse response;
    // A key in missingBlobs is granted as usual and fails only at the download.
    if (!blobs_.contains(key) || missingBlobs.contains(key)) {
      response.status = 404;
    } else {
      response.body = blobs_.value(key);
    }
    return response;
  }

  // A thumbnail the service holds: the JPEG padded with zeros and encrypted under a fresh key.
  chat::v1::Attachment thumbnail(int n, const QByteArray& jpeg) {
    // The key is the number repeated 32 times, so calling this twice with one number replaces the
    // blob with one that the same key still opens.
    const QByteArray key(32, char(n));
    blobs_[thumbKeyOf(n)] = crypto::encryptAttachmentBlobNow(jpeg + QByteArray(37, '\0'), key);
    chat::v1::Attachment attachment;
    attachment.set_thumbstoragekey(thumbKeyOf(n).toStdString());
    attachment.set_thumbkey(key.toStdString());
    attachment.set_filename("photo.jpg");
    attachment.set_expiresat(1'900'000'000);
    return attachment;
  }

  QList<HttpRequest> grants() const { return responder.requestsTo("/v1/attachments/grant"); }
  // Whatever was not a grant request counts as a download.
  int downloads() const { return int(responder.requests().size() - grants().size()); }
  static QByteArray contentOf(const std::optional<QString>& file) {
    // A missing file name cannot be opened and yields empty bytes, so a failed load never equals
    // the expected picture.
    QFile f(file.value_or(QString()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  test::LoopbackResponder responder;
  test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::AttachmentApi> attachments;
  HttpBlobTransport transport;
  test::FakeMediaPlatform platform{dir.filePath("support/media")};
  std::unique_ptr<MediaStore> store;
  std::unique_ptr<ThumbnailLoader> loader;
  QHash<QString, QByteArray> blobs_;
  QSet<QString> expired, missingBlobs;
  bool failGrants = false;
};

TEST_F(ThumbnailLoaderTest, OneTurnOfTheEventLoopIsOneGrantRequest) {
  const auto first = thumbnail(1, "first-jpeg");
  const auto second = thumbnail(2, "second-jpeg");
  const MediaOwner tileA = MediaOwner::direct("c", "m1");
  const MediaOwner tileB = MediaOwner::direct("c", "m2");
  // All four loads start before the first await lets the event loop run, which is what gathers
  // them into one batch.
  auto a = loader->load(first, tileA);
  auto b = loader->load(first, tileB);
  auto again = loader->load(first, tileA);
  auto c = loader->load(second, tileA);
  const auto fileA = await(std::move(a));
  const auto fileB = await(std::move(b));
  EXPECT_EQ(await(std::move(again)), fileA);
  const auto fileC = await(std::move(c));

  ASSERT_EQ(grants().size(), 1);
  // Three loads of the first key and one of the second make two distinct keys, in the order first
  // asked for, and two downloads.
  EXPECT_EQ(grants()[0].json().object().value("storage_keys").toArray(), (QJsonArray{thumbKeyOf(1), thumbKeyOf(2)}));
  EXPECT_EQ(downloads(), 2);
  EXPECT_EQ(contentOf(fileA), QByteArray("first-jpeg"));  // the padding is gone
  EXPECT_EQ(contentOf(fileB), QByteArray("first-jpeg"));
  // Two owners share a download but each gets a file of its own, while the repeated load for tileA
  // gave the same path.
  EXPECT_NE(fileA, fileB);
  EXPECT_EQ(contentOf(fileC), QByteArray("second-jpeg"));
  EXPECT_EQ(store->fileSync(thumbKeyOf(1), tileB), fileB);

  // Stored now: no further request.
  EXPECT_EQ(await(loader->load(first, tileB)), fileB);
  EXPECT_EQ(grants().size(), 1);
  // No thumbnail, no request.
  chat::v1::Attachment bare;
  EXPECT_EQ(await(loader->load(bare, tileA)), std::nullopt);
  // One grant and two downloads from the first batch; nothing since then has reached the network.
  EXPECT_EQ(responder.requests().size(), 3);
}

TEST_F(ThumbnailLoaderTest, AnExpiredKeyFailsAloneAndNoFailureShowsTheSignature) {
  const auto one = thumbnail(1, "one");
  const auto two = thumbnail(2, "two");
  const auto three = thumbnail(3, "three");
  expired << thumbKeyOf(2);
  const MediaOwner owner = MediaOwner::direct("c", "m");
  auto a = loader->load(one, owner);
  auto b = loader->load(two, owner);
  auto c = loader->load(three, owner);
  EXPECT_EQ(contentOf(await(std::move(a))), QByteArray("one"));
  EXPECT_EQ(await(std::move(b)), std::nullopt);
  EXPECT_EQ(contentOf(await(std::move(c))), QByteArray("three"));
  // The refusal does not say which key was at fault, so the three are asked for singly: 1 + 3 = 4.
  EXPECT_EQ(grants().size(), 4);  // the batch, then each key alone

  // Per owner and per key: a bad key fails one owner, a missing blob or grant fails one key.
  QStringList logged;
  // The sink writes to a local list, so the previous one must be put back before this test ends.
  const log::Sink previous = log::setSink([&logged](const QString& line) { logged << line; });
  auto badKey = thumbnail(4, "four");
  // One byte short of the required 32. The storage key is the same as for the good attachment, so
  // only decryption for this owner can fail.
  badKey.set_thumbkey(std::string(31, 'k'));
  const auto good = thumbnail(4, "four");
  const auto gone = thumbnail(5, "five");
  missingBlobs << thumbKeyOf(5);
  chat::v1::Attachment ungranted = thumbnail(6, "six");
  // With its blob gone, the sixth key gets no entry in the grant, unlike the fifth, which is
  // granted but not found.
  blobs_.remove(thumbKeyOf(6));
  auto failing = loader->load(badKey, MediaOwner::direct("c", "x"));
  auto working = loader->load(good, MediaOwner::direct("c", "y"));
  auto lost = loader->load(gone, owner);
  auto never = loader->load(ungranted, owner);
  EXPECT_EQ(await(std::move(failing)), std::nullopt);
  EXPECT_EQ(contentOf(await(std::move(working))), QByteArray("four"));
  EXPECT_EQ(await(std::move(lost)), std::nullopt);
  EXPECT_EQ(await(std::move(never)), std::nullopt);

  // A refusal of another kind answers none to the whole batch.
  failGrants = true;
  EXPECT_EQ(await(loader->load(thumbnail(7, "seven"), owner)), std::nullopt);
  log::setSink(previous);
  // Proves that the failures did reach the sink, so that finding no signature in the lines means
  // something.
  EXPECT_TRUE(logged.join('\n').contains("attachment blob key must be 32 bytes"));
  EXPECT_EQ(logged.join('\n').indexOf("s3cr3t"), -1);
}

}  // namespace
}  // namespace ravok::media
