// The channel's attachment tile: its size rule, the overlay table, the expiry test, and a download's
// outcomes (stored, paused for low storage, refused, gone), with "Save as…" suggesting only a safe
// name.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

#include "core/media/attachment_failure.h"
#include "features/servers/channel_chat/channel_attachment_tile.h"
#include "support/task_helpers.h"

namespace ravok::servers {
namespace {

using Overlay = ChannelTileOverlay;
using ravok::test::waitUntil;

TEST(ChannelTileRules, SizeFollowsTheAspectRatioWithinItsBounds) {
  struct Case {
    qint64 w, h;
    QSizeF size;
  };
  // The width starts at 240 and the height follows: 4000x3000 gives 240x180. For 1000x2000 that
  // would be 480 high, so the height stops at 360 and the width shrinks to 180. The last case ends
  // 36 wide, so no minimum width applies. A missing side gives the 240 square.
  for (const Case& c : std::vector<Case>{{4000, 3000, {240, 180}},
                                         {1000, 2000, {180, 360}},
                                         {0, 0, {240, 240}},
                                         {500, 0, {240, 240}},
                                         {100, 100, {240, 240}},
                                         {1000, 10000, {36, 360}}}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.w).arg(c.h).toStdString());
    EXPECT_EQ(channelTileSize(c.w, c.h), c.size);
  }
}

// Several cases set more than one fact at once, and those pin the order of the checks. A change to
// that order shows up here first.
TEST(ChannelTileRules, TheFirstOverlayThatAppliesWins) {
  using Kind = AttachmentFailureKind;
  struct Case {
    const char* name;
    ChannelTileFacts facts;
    Overlay overlay;
  };
  // Unreadable beats an upload and even a stored file, a running download hides an earlier
  // failure, and an upload's retry comes before expiry. A stored copy makes expiry irrelevant,
  // since nothing has to be fetched any more.
  const std::vector<Case> cases = {
      {"unreadable while uploading",
       {.descriptorUnreadable = true, .uploading = true, .canCancelUpload = true},
       Overlay::unreadable},
      {"unreadable download", {.failure = Kind::unreadable, .hasLocalFile = true}, Overlay::unreadable},
      {"uploading with cancel", {.uploading = true, .canCancelUpload = true}, Overlay::uploadingCancel},
      {"uploading", {.uploading = true}, Overlay::uploading},
      {"downloading", {.failure = Kind::failed, .downloading = true}, Overlay::downloading},
      {"upload retry", {.canRetryUpload = true, .expired = true}, Overlay::uploadRetry},
      {"expired", {.expired = true}, Overlay::unavailable},
      {"unavailable", {.failure = Kind::unavailable}, Overlay::unavailable},
      {"expired but stored", {.hasLocalFile = true, .expired = true}, Overlay::none},
      {"download failed", {.failure = Kind::failed}, Overlay::downloadRetry},
      {"not stored", {}, Overlay::download},
      {"stored", {.hasLocalFile = true}, Overlay::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(channelTileOverlay(c.facts), c.overlay);
  }
  EXPECT_EQ(channelTileOverlayKey(Overlay::uploadingCancel), QStringLiteral("channel-photo-uploading"));
  // No overlay has an empty key, and the tile tests below rely on that to tell that a picture is
  // shown plainly.
  EXPECT_EQ(channelTileOverlayKey(Overlay::none), QString());
}

TEST(ChannelTileRules, OnlyARealExpiryPasses) {
  // A fixed time keeps the cases one second either side of it exact, whatever the real clock says.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  // The epoch itself and an invalid date both mean that no expiry was given. One millisecond after
  // the epoch is already a real one, long past.
  EXPECT_FALSE(channelAttachmentExpired(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), now));
  EXPECT_FALSE(channelAttachmentExpired(QDateTime(), now));
  EXPECT_TRUE(channelAttachmentExpired(QDateTime::fromMSecsSinceEpoch(1, Qt::UTC), now));
  EXPECT_TRUE(channelAttachmentExpired(now.addSecs(-1), now));
  EXPECT_FALSE(channelAttachmentExpired(now.addSecs(1), now));
}

// Backs the tile's ports with plain members: stored plays the disk, and the lists record what was
// asked for. The lambdas capture the fixture, and each tile is a local of its test, so it goes
// before they do.
class ChannelTileTest : public ::testing::Test {
 protected:
  ChannelTilePorts ports() {
    ChannelTilePorts p;
    p.localFile = [this](const QString& key, const media::MediaOwner& owner) -> std::optional<QString> {
      // Records the owner and not the key, so a test can check which message the file was looked
      // up for.
      lookedUp << owner.surface + QLatin1Char('/') + owner.conversationId + QLatin1Char('/') + owner.messageId;
      return stored.contains(key) ? std::optional<QString>(stored.value(key)) : std::nullopt;
    };
    // After the wait the body still reaches the fixture through the lambda's own capture, so the
    // lambda object must outlive the download. The parameters are taken by value, so they live in
    // the coroutine itself.
    p.download = [this](QString channelId, QString, QString messageId, qint64, QString key, std::optional<QDateTime>,
                        media::BlobProgress progress) -> QCoro::Task<QString> {
      asked << channelId + QLatin1Char('/') + messageId;
      progress(5, 0);  // no total: the ring stays at 0
      // Makes the download really suspend, so a test can look at the tile while it is still
      // downloading.
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      // Thrown before anything is stored, so a failed download leaves no local file behind.
      if (outcome) std::rethrow_exception(outcome);
      progress(5, 10);
      // Stored before the path is returned, so a lookup made as soon as the download ends already
      // finds the file.
      stored.insert(key, QStringLiteral("/media/") + key);
      co_return stored.value(key);
    };
    p.saveAs = [this](QString path, QString name) -> QCoro::Task<void> {
      saved << path + QLatin1Char('|') + name;
      co_return;
    };
    p.downloadsPaused = [this] { ++paused; };
    p.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); };
    p.whenFileGone = [this](std::function<void(const QString&)> listener) { return gone.listen(std::move(listener)); };
    return p;
  }
  network::ChannelAttachmentDescriptor picture() {
    network::ChannelAttachmentDescriptor d;
    d.storageKey = QStringLiteral("com/abc");
    // Tries to climb out of its folder and holds a line break. The suggested name for saving must
    // keep neither the slashes nor the break.
    d.filename = QStringLiteral("../../evil\nname.png");
    d.width = 4000;
    d.height = 3000;
    d.size = 10;
    return d;
  }

  QHash<QString, QString> stored;
  QStringList lookedUp, asked, saved;
  // Null means the download succeeds. Otherwise it is the exception that the download throws.
  std::exception_ptr outcome;
  int paused = 0;
  Broadcast<QString> gone;
};

TEST_F(ChannelTileTest, ADownloadStoresThePictureWhichThenOpens) {
  ChannelAttachmentTileModel tile(ports(), QStringLiteral("c1"), QStringLiteral("42"), picture());
  // The tile looks for a stored copy as it is built, once, before anything is tapped.
  EXPECT_EQ(lookedUp, QStringList{QStringLiteral("com/c1/42")});
  EXPECT_EQ(tile.overlayKey(), QStringLiteral("channel-photo-download"));
  EXPECT_EQ(tile.tileWidth(), 240);
  // What a tap does follows the overlay: here it downloads, and once the picture is stored the
  // same call opens it.
  tile.tap();
  // download() marks the tile as downloading before it returns, so this wait can't pass ahead of
  // the work.
  ASSERT_TRUE(waitUntil([&] { return !tile.downloading(); }));
  EXPECT_EQ(asked, QStringList{QStringLiteral("c1/42")});
  EXPECT_EQ(tile.localFile(), QStringLiteral("/media/com/abc"));
  EXPECT_EQ(tile.overlayKey(), QString());

  QSignalSpy opened(&tile, &ChannelAttachmentTileModel::openPhoto);
  tile.tap();
  ASSERT_EQ(opened.size(), 1);
  // The second argument is the width divided by the height of the full picture, not of the 240 by
  // 180 tile.
  EXPECT_DOUBLE_EQ(opened[0][1].toDouble(), 4000.0 / 3000.0);
  EXPECT_EQ(opened[0][2].toString(), tile.heroTag());

  tile.saveAs();
  ASSERT_TRUE(waitUntil([&] { return saved.size() == 1; }));
  // Takes everything after the first bar, so a bar inside the name itself wouldn't cut it short.
  const QString suggested = saved[0].section(QLatin1Char('|'), 1);
  EXPECT_EQ(saved[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("/media/com/abc"));
  EXPECT_FALSE(suggested.contains(QLatin1Char('/')));
  EXPECT_FALSE(suggested.contains(QLatin1Char('\n')));
}

TEST_F(ChannelTileTest, FailuresLeaveTheRightMark) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString key;
    int paused;
  };
  // A pause for low storage isn't a failure of the file: the plain download mark returns and the
  // pause is announced once. A file that is gone offers no retry, while an error of no known kind
  // does.
  const std::vector<Case> cases = {
      {"paused", std::make_exception_ptr(media::DownloadPausedException()), "channel-photo-download", 1},
      {"gone",
       std::make_exception_ptr(
           media::AttachmentTransferFailure(AttachmentProblem::unavailable, AttachmentFailureKind::unavailable)),
       "channel-photo-unavailable", 0},
      {"refused", std::make_exception_ptr(std::runtime_error("boom")), "channel-photo-download-retry", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter belongs to the fixture and would otherwise carry over from the case before.
    paused = 0;
    outcome = c.error;
    ChannelAttachmentTileModel tile(ports(), QStringLiteral("c1"), QStringLiteral("42"), picture());
    tile.download();
    // Checked without letting the event loop run, so the mark has to appear within the call
    // itself.
    EXPECT_EQ(tile.overlayKey(), QStringLiteral("channel-photo-downloading"));
    EXPECT_EQ(tile.progress(), 0);
    ASSERT_TRUE(waitUntil([&] { return !tile.downloading(); }));
    EXPECT_EQ(tile.overlayKey(), c.key);
    EXPECT_EQ(paused, c.paused);
  }
}

TEST_F(ChannelTileTest, AnUploadShowsItsSpinnerAndItsRetry) {
  ChannelAttachmentTileModel tile(ports(), QStringLiteral("c1"), QStringLiteral("cid-1"), picture());
  int retried = 0, cancelled = 0;
  // The second argument is the retry and the third the cancel. An empty function means that the
  // action isn't offered, which is what chooses between the overlays.
  tile.setUpload(true, {}, [&] { ++cancelled; });
  EXPECT_EQ(tile.overlay(), Overlay::uploadingCancel);
  tile.tap();
  EXPECT_EQ(cancelled, 1);
  // With the upload stopped and a retry given, the same tap now retries instead of cancelling.
  tile.setUpload(false, [&] { ++retried; }, {});
  EXPECT_EQ(tile.overlayKey(), QStringLiteral("channel-photo-retry"));
  tile.tap();
  EXPECT_EQ(retried, 1);
  // Neither tap may fall through to a download, although no local copy is stored.
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ChannelTileTest, AnotherAttachmentStartsAfresh) {
  outcome = std::make_exception_ptr(std::runtime_error("boom"));
  ChannelAttachmentTileModel tile(ports(), QStringLiteral("c1"), QStringLiteral("42"), picture());
  tile.download();
  ASSERT_TRUE(waitUntil([&] { return !tile.downloading(); }));
  ASSERT_EQ(tile.failure(), AttachmentFailureKind::failed);
  network::ChannelAttachmentDescriptor other = picture();
  other.storageKey = QStringLiteral("com/def");
  // Put in place before the switch, because setAttachment looks for the stored copy of the new
  // key.
  stored.insert(other.storageKey, QStringLiteral("/media/def"));
  tile.setAttachment(QStringLiteral("c1"), QStringLiteral("43"), other);
  // The failure belonged to the old attachment. Kept, it would mark a picture that is already
  // stored.
  EXPECT_FALSE(tile.failure());
  EXPECT_EQ(tile.localFile(), QStringLiteral("/media/def"));
}

// A stored copy deleted under a live tile (the storage page, the channel's upkeep) is let go at
// once: the view is never handed the gone path, and the download is offered again.
TEST_F(ChannelTileTest, AStoredCopyThatGoesIsLetGo) {
  // Stored before the tile is built, so it starts with the picture and never downloads.
  stored.insert(QStringLiteral("com/abc"), QStringLiteral("/media/abc"));
  ChannelAttachmentTileModel tile(ports(), QStringLiteral("c1"), QStringLiteral("42"), picture());
  ASSERT_FALSE(tile.pictureUrl(1).isEmpty());
  QSignalSpy changed(&tile, &ChannelAttachmentTileModel::changed);
  // Each tile hears about each deleted file, so it has to compare the path with its own and stay
  // quiet for others.
  gone.publish(QStringLiteral("/media/other"));
  EXPECT_EQ(changed.size(), 0);
  // take removes the entry and returns its path before publish runs, so a tile that looks again
  // while handling the news finds nothing stored.
  gone.publish(stored.take(QStringLiteral("com/abc")));
  EXPECT_EQ(changed.size(), 1);
  EXPECT_TRUE(tile.pictureUrl(1).isEmpty());
  EXPECT_EQ(tile.overlayKey(), QStringLiteral("channel-photo-download"));
  EXPECT_TRUE(tile.menuWith({}, l10n::AppLocalizations::lookup("en")).isEmpty());
}

}  // namespace
}  // namespace ravok::servers
