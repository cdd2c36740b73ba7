// Describing outgoing files, and downloading received ones through the loopback responder as
// service and blob store: grants, windows, the pause guard and every check a blob must pass
// before anything is stored.

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/crypto/attachment_blob.h"
#include "core/crypto/attachment_padding.h"
#include "core/media/attachment_downloader.h"
#include "core/media/attachment_sender.h"
#include "core/media/file_types.h"
#include "support/database_fixture.h"
#include "support/fake_media_platform.h"

namespace ravok::media {
namespace {

using test::await;
using test::failureOf;
using test::HttpRequest;
using test::HttpResponse;
using Problem = AttachmentProblem;

QString keyOf(int n) { return QStringLiteral("dm/00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray jpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return jpeg;
}

class DownloadTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    attachments = std::make_unique<network::AttachmentApi>(*api);
    channels = std::make_unique<network::ChannelAttachmentApi>(*api);
    store = std::make_unique<MediaStore>(database(), platform, clock);
    await(store->ensureReady());
    downloader = std::make_unique<AttachmentDownloader>(*attachments, transport, *store, guard, clock);
    channelDownloader = std::make_unique<ChannelAttachmentDownloader>(*channels, transport, *store, guard);
    responder.setHandler([this](const HttpRequest& r) { return serve(r); });
  }

  HttpResponse serve(const HttpRequest& r) {
    if (r.path == "/v1/attachments/grant" || r.path.endsWith("/attachments/grant")) {
      if (!grantCode.isEmpty()) return HttpResponse::error(404, grantCode);
      QJsonArray granted;
      for (const QJsonValue& key : r.json().object().value("storage_keys").toArray()) {
        if (!blobs.contains(key.toString())) continue;
        granted.append(QJsonObject{{"storage_key", key},
                                   {"url", responder.httpUrl("/blob/" + key.toString()).toString()},
                                   {"key", QString(channelKey.toBase64())},
                                   {"expires_at", "2031-01-01T00:00:00Z"}});
      }
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"blobs", granted}}));
    }
    if (r.path.startsWith("/blob/")) {
      HttpResponse response;
      response.body = blobs.value(r.path.mid(6));
      response.delayMs = blobDelayMs;
      if (cutBlobs) response.claimedLength = response.body.size() + 10;
      return response;
    }
    return HttpResponse::error(404, "NOT_FOUND");
  }

  // A file the service holds: sealed under a fresh key; the attachment a message would carry.
  chat::v1::Attachment hold(int n, const QByteArray& plain, qint64 expiresAt = 0) {
    const QByteArray key(32, char(n));
    blobs.insert(keyOf(n), crypto::encryptAttachmentBlobNow(crypto::padAttachmentPlaintext(plain), key));
    chat::v1::Attachment a;
    a.set_filename("file.bin");
    a.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
    a.set_size(quint64(plain.size()));
    a.set_storagekey(keyOf(n).toStdString());
    a.set_key(key.toStdString());
    a.set_digest(sha256(plain).toStdString());
    a.set_expiresat(expiresAt);
    return a;
  }

  int grants() const { return int(responder.requestsTo("/v1/attachments/grant").size()); }
  QStringList leftovers() const {
    QStringList out;
    QDirIterator it(dir.filePath("support"), {"*.part"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
  }
  static QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  test::LoopbackService service;
  test::LoopbackResponder& responder = service.responder;
  std::unique_ptr<network::ApiClient>& api = service.api;
  std::unique_ptr<network::AttachmentApi> attachments;
  std::unique_ptr<network::ChannelAttachmentApi> channels;
  HttpBlobTransport transport;
  test::FakeMediaPlatform platform{dir.filePath("support/media")};
  DownloadPauseGuard guard{platform};
  std::unique_ptr<MediaStore> store;
  std::unique_ptr<AttachmentDownloader> downloader;
  std::unique_ptr<ChannelAttachmentDownloader> channelDownloader;
  QHash<QString, QByteArray> blobs;
  QByteArray channelKey = QByteArray(32, 'c');
  QString grantCode;
  int blobDelayMs = 0;
  bool cutBlobs = false;
};

TEST_F(DownloadTest, AFileIsFetchedCheckedAndStoredOnceThenServedFromTheStore) {
  // Three segments and a bit: the blob is opened as it arrives.
  const QByteArray plain = QByteArray(3 * crypto::blob::segmentPlaintext + 777, 'x') + "tail";
  const chat::v1::Attachment attachment = hold(1, plain, 1'800'000'000);
  const MediaOwner owner = MediaOwner::direct("c", "m");
  QList<std::pair<qint64, qint64>> progress;
  const QString stored = await(downloader->download(attachment, owner, [&](qint64 done, qint64 total) {
    progress.append({done, total});
  }));
  EXPECT_EQ(contentOf(stored), plain) << "the padding is cut before the digest is checked";
  EXPECT_EQ(progress.last().first, blobs.value(keyOf(1)).size());
  EXPECT_EQ(responder.requestsTo("/v1/attachments/grant")[0].json().object(),
            (QJsonObject{{"storage_keys", QJsonArray{keyOf(1)}}}));
  const auto rows = await(store->allFiles());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].expiresAt->toSecsSinceEpoch(), 1'800'000'000);
  EXPECT_EQ(rows[0].sizeBytes, plain.size());
  EXPECT_TRUE(leftovers().isEmpty());

  // Stored: no request, even once the window has closed.
  clock.setNow(1'900'000'000'000);
  EXPECT_EQ(await(downloader->download(attachment, owner)), stored);
  EXPECT_EQ(grants(), 1);
}

TEST_F(DownloadTest, AManualAndAnAutomaticDownloadOfOneFileNeverInterleave) {
  const QByteArray plain = QByteArray(2 * crypto::blob::segmentPlaintext, 'y');
  const chat::v1::Attachment attachment = hold(2, plain);
  blobDelayMs = 50;
  const MediaOwner owner = MediaOwner::direct("c", "m");
  auto automatic = downloader->download(attachment, owner);
  auto manual = downloader->download(attachment, owner);
  const QString first = await(std::move(automatic));
  EXPECT_EQ(await(std::move(manual)), first);
  EXPECT_EQ(contentOf(first), plain);
  EXPECT_EQ(await(store->allFiles()).size(), 1u);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloadTest, NothingIsStoredUnlessEveryCheckPasses) {
  const QByteArray plain = QByteArray(100'000, 'z');
  struct Case {
    const char* name;
    std::function<void(chat::v1::Attachment&)> spoil;
  };
  const Case cases[] = {
      {"another digest", [](chat::v1::Attachment& a) { a.set_digest(std::string(32, '\0')); }},
      {"a digest of 31 bytes", [&](chat::v1::Attachment& a) { a.set_digest(sha256(plain).left(31).toStdString()); }},
      {"another key", [](chat::v1::Attachment& a) { a.set_key(std::string(32, '\x55')); }},
      {"a key of 16 bytes", [](chat::v1::Attachment& a) { a.set_key(std::string(16, '\x03')); }},
      {"a size past the blob", [](chat::v1::Attachment& a) { a.set_size(a.size() + 200'000); }},
      {"a size past what a signed number holds", [](chat::v1::Attachment& a) { a.set_size(~0ull); }},
  };
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chat::v1::Attachment attachment = hold(++n, plain);
    c.spoil(attachment);
    const auto failure =
        failureOf<AttachmentTransferFailure>(downloader->download(attachment, MediaOwner::direct("c", "m")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, AttachmentTransferFailure(Problem::unopenable, AttachmentFailureKind::unreadable));
    EXPECT_TRUE(await(store->allFiles()).empty());
    EXPECT_FALSE(store->fileSync(QString::fromStdString(attachment.storagekey()), MediaOwner::direct("c", "m")));
    EXPECT_TRUE(leftovers().isEmpty());
  }

  // A blob refused at its first segment while most of it is still arriving: the transfer is let
  // go at once instead of waiting for an opening that has stopped.
  chat::v1::Attachment large = hold(20, QByteArray(24 << 20, 'q'));
  large.set_key(std::string(32, '\x55'));
  const auto refused = failureOf<AttachmentTransferFailure>(downloader->download(large, MediaOwner::direct("c", "m")));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->problem(), Problem::unopenable);
  EXPECT_TRUE(await(store->allFiles()).empty());

  // A body cut short is the transport's failure, and stores nothing either.
  cutBlobs = true;
  EXPECT_TRUE(failureOf<BlobTransferFailed>(downloader->download(hold(30, plain), MediaOwner::direct("c", "m"))));
  EXPECT_TRUE(await(store->allFiles()).empty());
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloadTest, ClosedWindowsRefusedGrantsAndLowDisk) {
  const MediaOwner owner = MediaOwner::direct("c", "m");
  chat::v1::Attachment attachment = hold(1, "abc", 1'700'000'000);  // the clock is past it
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(downloader->download(attachment, owner))->kind(),
            AttachmentFailureKind::unavailable);
  EXPECT_EQ(grants(), 0);
  attachment.set_expiresat(0);  // no window
  EXPECT_EQ(contentOf(await(downloader->download(attachment, owner))), "abc");

  grantCode = "ATTACHMENT_UNAVAILABLE";
  EXPECT_EQ(*failureOf<AttachmentTransferFailure>(downloader->download(hold(2, "x"), owner)),
            AttachmentTransferFailure(Problem::unavailable, AttachmentFailureKind::unavailable));
  grantCode = "FORBIDDEN";
  EXPECT_EQ(failureOf<network::ApiException>(downloader->download(hold(3, "x"), owner))->code(), "FORBIDDEN");
  grantCode.clear();
  chat::v1::Attachment ungranted = hold(4, "x");
  blobs.remove(keyOf(4));
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(downloader->download(ungranted, owner))->problem(),
            Problem::unavailable);

  // With 300 MiB free a 150 MiB download pauses and a 100 MiB one goes on; unknown space passes.
  platform.freeBytes = 300LL << 20;
  EXPECT_NO_THROW(await(guard.ensureRoomFor(100LL << 20)));
  EXPECT_TRUE(failureOf<DownloadPausedException>(guard.ensureRoomFor(150LL << 20)));
  chat::v1::Attachment big = hold(5, "x");
  big.set_size(150LL << 20);
  EXPECT_TRUE(failureOf<DownloadPausedException>(downloader->download(big, owner)));
  platform.freeBytes.reset();
  EXPECT_NO_THROW(await(guard.ensureRoomFor(1LL << 50)));
}

TEST_F(DownloadTest, ChannelFilesUseTheGrantedKeyAndTheirOwnFailures) {
  const QByteArray plain = "channel file";
  const QString key = "com/" + keyOf(7).section('/', 1);
  blobs.insert(key, crypto::encryptAttachmentBlobNow(crypto::padAttachmentPlaintext(plain), channelKey));
  const QDateTime expires = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  const QString stored = await(channelDownloader->download("chan-1", "a.txt", "m-1", plain.size(), key, expires));
  EXPECT_EQ(contentOf(stored), plain);
  EXPECT_EQ(store->fileSync(key, MediaOwner::channel("chan-1", "m-1")), stored);
  EXPECT_EQ(responder.requests().first().path, "/v1/channels/chan-1/attachments/grant");
  EXPECT_EQ(await(store->allFiles())[0].expiresAt, expires);

  // (Another channel each time: a channel's messages share its stored files.)
  const auto problemOf = [&](const QString& channel, qint64 size) {
    const auto failure =
        failureOf<AttachmentTransferFailure>(channelDownloader->download(channel, "a.txt", "m", size, key));
    return failure ? failure->problem() : Problem::tooLarge;
  };
  EXPECT_EQ(problemOf("chan-2", plain.size() + 600), Problem::photoUnopenable);
  EXPECT_EQ(problemOf("chan-3", -1), Problem::photoUnopenable);
  channelKey = QByteArray(32, 'w');
  EXPECT_EQ(problemOf("chan-4", plain.size()), Problem::photoUnopenable);
  grantCode = "ATTACHMENT_UNREADABLE";
  EXPECT_EQ(problemOf("chan-5", plain.size()), Problem::photoUnopenable);
  grantCode = "ATTACHMENT_UNAVAILABLE";
  EXPECT_EQ(problemOf("chan-6", plain.size()), Problem::unavailable);
  grantCode.clear();
  blobs.clear();
  EXPECT_TRUE(failureOf<std::runtime_error>(channelDownloader->download("chan-7", "a.txt", "m-7", 1, key)));
  EXPECT_EQ(await(store->allFiles()).size(), 1u);
}

TEST(AttachmentWindowTest, AWindowClosesAtItsSecond) {
  chat::v1::Attachment a;
  EXPECT_EQ(windowCloses(a), std::nullopt);
  EXPECT_FALSE(isPastWindow(a, std::numeric_limits<qint64>::max()));
  a.set_expiresat(1000);
  EXPECT_EQ(windowCloses(a), QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
  EXPECT_FALSE(isPastWindow(a, 999'999));
  EXPECT_TRUE(isPastWindow(a, 1'000'000));
}

class DescribeTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeMediaPlatform platform{dir.filePath("media")};
  AttachmentSender sender{platform};
};

TEST_F(DescribeTest, CapsDigestsPicturesAndVideos) {
  // A picture of exactly the cap passes (its trailing bytes are the decoder's business).
  const QByteArray photo = jpegOf(4000, 3000);
  const QByteArray atCap = photo + QByteArray(kImageCapBytes - photo.size(), '\0');
  const chat::v1::Attachment a = await(sender.describe("photo.JPG", atCap));
  EXPECT_EQ(a.kind(), chat::v1::ATTACHMENT_KIND_IMAGE);
  EXPECT_EQ(a.size(), quint64(kImageCapBytes));
  EXPECT_EQ(QByteArray::fromStdString(a.digest()), sha256(atCap));
  EXPECT_EQ(a.width(), 4000u);
  EXPECT_EQ(a.height(), 3000u);
  EXPECT_EQ(a.blurhash().size(), 28u);
  EXPECT_EQ(a.duration(), 0u);
  const auto tooLarge = failureOf<AttachmentTransferFailure>(sender.describe("photo.jpg", atCap + 'x'));
  EXPECT_EQ(*tooLarge, AttachmentTransferFailure::tooLarge("photo.jpg", kImageCapBytes));
  EXPECT_EQ(tooLarge->messageIn(l10n::AppLocalizations::lookup("en")), "photo.jpg is larger than the 25.0 MB limit.");

  // 100 MiB: a video passes, a picture does not.
  const QByteArray hundred(kLargerCapBytes, 'v');
  EXPECT_EQ(await(sender.describe("clip.mp4", hundred)).size(), quint64(kLargerCapBytes));
  EXPECT_EQ(failureOf<AttachmentTransferFailure>(sender.describe("huge.png", hundred))->limitBytes(), kImageCapBytes);

  // A video's preview is its poster frame; without one it has none.
  platform.poster = VideoPoster{jpegOf(320, 240), 2040};
  const chat::v1::Attachment clip = await(sender.describe("clip.mp4", "video bytes"));
  EXPECT_EQ(clip.width(), 320u);
  EXPECT_EQ(clip.height(), 240u);
  EXPECT_EQ(clip.duration(), 2040u);
  EXPECT_FALSE(clip.blurhash().empty());
  platform.poster.reset();
  const chat::v1::Attachment bare = await(sender.describe("clip.mp4", "video bytes"));
  EXPECT_TRUE(bare.blurhash().empty());
  EXPECT_EQ(bare.width() + bare.height() + bare.duration(), 0u);

  // A picture that does not decode is refused; a plain file only gets its digest.
  EXPECT_EQ(*failureOf<AttachmentTransferFailure>(sender.describe("broken.png", "not a picture")),
            AttachmentTransferFailure(Problem::unreadableImage));
  const chat::v1::Attachment notes = await(sender.describe("notes.txt", "hello"));
  EXPECT_EQ(notes.kind(), chat::v1::ATTACHMENT_KIND_FILE);
  EXPECT_EQ(QByteArray::fromStdString(notes.digest()), sha256("hello"));
  EXPECT_TRUE(notes.blurhash().empty());
}

TEST(BlurHashDownsampleTest, TheLongerSideBecomes64) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  for (const Case c : {Case{4000, 3000, 64, 48}, Case{1, 1000, 1, 64}, Case{64, 10, 64, 10}, Case{130, 1, 64, 1}}) {
    ImageRaster raster{QByteArray(qsizetype(c.width) * c.height * 4, '\0'), c.width, c.height};
    for (qsizetype i = 0; i < raster.rgba.size(); i += 4) raster.rgba[i] = char((i / 4) % c.width);  // red = column
    const ImageRaster small = downsampleForBlurHash(raster);
    EXPECT_EQ(small.width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(small.height, c.expectedHeight) << c.width << "x" << c.height;
    ASSERT_EQ(small.rgba.size(), qsizetype(small.width) * small.height * 4);
    // Nearest neighbour: target column x takes source column floor(width * x / new width).
    const int x = small.width - 1;
    EXPECT_EQ(uchar(small.rgba[x * 4]), uchar(char((c.width * x / small.width) % c.width)));
  }
}

}  // namespace
}  // namespace ravok::media
