/*
 * Checks how an attachment tile looks and reacts as its file is missing, loading, failing, stored
 * or deleted. One table test calls the pure functions that turn inputs and state into overlay,
 * affordance and label; most other tests build a model over a scripted media store, tap it and
 * watch its state. The store logs thumbnail and download calls, can hold or fail them, and
 * announces deletions to its listeners. Fakes are scripted before the model is built, because
 * giving it inputs can already start a fetch.
 */
#include <gtest/gtest.h>
#include <QTest>

#include "core/base/completer.h"

#include "core/media/attachment_failure.h"
#include "shared/threads/attachment_tile_model.h"
#include "shared/threads/open_received_file.h"
#include "support/fake_clock.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"

namespace ravok::chats {
namespace {

using ::chat::v1::Attachment;
using ravok::test::await;
using ravok::test::waitUntil;

// Milliseconds, while the attachment's expiry is in seconds, so tests divide by 1000 before
// setting one.
constexpr qint64 kNow = 1'700'000'000'000;

// Holds files as a map from storage key to path, which both lookups and downloads share. A
// finished download is therefore visible to the next storedFile() call, and a removed entry is
// gone for both lookups.
class FakeTileMedia final : public TileMedia {
 public:
  QHash<QString, QString> stored;  // storage key -> path
  // Left false, downloads in these tests come from taps alone; tests that want one to start by
  // itself set it before building the tile.
  bool policy = false;
  bool autoAllowed = true;
  std::optional<Completer<void>> thumbHold;
  std::optional<QString> thumbAnswer = QStringLiteral("/thumbs/t.jpg");
  std::function<void()> downloadFails;  // throws
  QStringList calls;

  std::optional<QString> storedFile(const QString& key, const media::MediaOwner&) override {
    if (!stored.contains(key)) return std::nullopt;
    return stored.value(key);
  }
  // The path is built from the attachment's name, not from the stored path: "Setup.EXE" stored at
  // "/media/extensionless" opens as "/open/Setup.EXE", so the extension survives.
  std::optional<QString> openableCopy(const QString& name, const media::MediaOwner&, const QString& key) override {
    if (!stored.contains(key)) return std::nullopt;
    return QStringLiteral("/open/") + name;
  }
  // The call is logged before the wait and thumbAnswer is read after it. A held fetch thus answers
  // with whatever the field contains when it is released, not when it began.
  QCoro::Task<std::optional<QString>> thumbnail(Attachment, media::MediaOwner) override {
    calls << "thumbnail";
    if (thumbHold) co_await thumbHold->wait();
    co_return std::optional<QString>(thumbAnswer);
  }
  // Progress of 5 out of 10 is reported before any failure is thrown, so a failing download has
  // already passed through the downloading state. The file is stored only after that point, which
  // leaves nothing behind when downloadFails throws.
  QCoro::Task<QString> download(Attachment a, media::MediaOwner,
                                std::function<void(qint64, qint64)> progress) override {
    calls << "download";
    progress(5, 10);
    if (downloadFails) downloadFails();
    stored.insert(QString::fromStdString(a.storagekey()), "/media/full");
    co_return QStringLiteral("/media/full");
  }
  bool hasDownloadPolicy() const override { return policy; }
  QCoro::Task<bool> shouldAutoDownload() override { co_return autoAllowed; }
  // Listeners receive the path of the deleted file, not its key, so a tile has to compare it with
  // the paths it holds.
  Subscription whenFileGone(std::function<void(const QString&)> listener) override {
    return gone.listen(std::move(listener));
  }
  // The stored file of `key` deleted, as the store tells it.
  void remove(const QString& key) { gone.publish(stored.take(key)); }

  // take() empties the entry before publish() runs, so a listener that asks storedFile() again
  // already finds nothing.
  Broadcast<QString> gone;
};

// The fixed keys "dm:full" and "dm:thumb" are the ones tests put into media.stored to make a file
// or its thumbnail present. Width and height of 0 stand for unknown dimensions.
Attachment attachmentOf(::chat::v1::AttachmentKind kind, int width = 0, int height = 0) {
  Attachment a;
  a.set_kind(kind);
  a.set_filename("beach.jpg");
  a.set_size(2048);
  a.set_storagekey("dm:full");
  a.set_thumbstoragekey("dm:thumb");
  a.set_width(width);
  a.set_height(height);
  return a;
}

class AttachmentTileTest : public ::testing::Test {
 protected:
  // The returned model is a local of the test body, so it is destroyed before the fixture's fakes
  // that it was given. setInputs() may log a thumbnail call before it returns.
  std::unique_ptr<AttachmentTileModel> tile(TileInputs in) {
    auto model = std::make_unique<AttachmentTileModel>(TileServices{media, platform, overlays, clock, true});
    model->setInputs(std::move(in));
    return model;
  }
  TileInputs photo() {
    TileInputs in;
    in.attachment = attachmentOf(::chat::v1::ATTACHMENT_KIND_IMAGE, 800, 600);
    in.owner = media::MediaOwner::direct("c1", "m1");
    in.sentAtMs = kNow;
    return in;
  }

  ravok::test::FakeClock clock{kNow};
  FakeTileMedia media;
  ravok::test::FakeMediaPlatform platform{"/tmp"};
  ravok::test::FakeOverlayPresenter overlays;
  l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
};

// Every overlay, file affordance and label from one table of states.
TEST_F(AttachmentTileTest, FaceOfEveryState) {
  using K = AttachmentFailureKind;
  // Each row starts from a fresh photo() and an empty TileState, so set only spells out the
  // difference. An empty overlay key means that nothing is drawn over the picture.
  struct Case {
    const char* what;
    std::function<void(TileInputs&, TileState&)> set;
    const char* overlay;
    const char* affordance;
    const char* label;
  };
  const Case cases[] = {
      {"unreadable", [](TileInputs&, TileState& s) { s.failure = K::unreadable; }, "", "attachment-file-download",
       "Photo, beach.jpg, could not be displayed"},
      {"unavailable", [](TileInputs&, TileState& s) { s.failure = K::unavailable; }, "attachment-unavailable",
       "attachment-why", "Photo, beach.jpg, no longer available"},
      {"past its window", [](TileInputs& in, TileState&) { in.attachment.set_expiresat(kNow / 1000 - 1); },
       "attachment-unavailable", "attachment-why", "Photo, beach.jpg, no longer available"},
      {"stored past its window",
       [](TileInputs& in, TileState& s) {
         // The expiry is 1'700'000'000'000 / 1000 - 1 = 1'699'999'999 seconds, one second before
         // now. Alone that makes the tile unavailable, as in the row above; with a file in the
         // state, the stored copy wins.
         in.attachment.set_expiresat(kNow / 1000 - 1);
         s.file = "/f";
       },
       "", "attachment-file-reveal", "Photo, beach.jpg"},
      {"failed upload", [](TileInputs& in, TileState&) { in.canRetry = true; }, "attachment-retry-upload",
       "attachment-file-retry", "Photo, beach.jpg, not sent, click to retry"},
      {"uploading",
       [](TileInputs& in, TileState&) {
         in.uploading = true;
         in.canCancel = true;
       },
       "attachment-uploading", "attachment-file-uploading", "Photo, beach.jpg, uploading, × cancels"},
      {"queued",
       [](TileInputs& in, TileState&) {
         // A queued upload still counts as uploading; the two uploads ahead change the overlay and
         // label, while the file affordance stays the same.
         in.uploading = true;
         in.uploadsAhead = 2;
       },
       "attachment-queue-position", "attachment-file-uploading", "Photo, beach.jpg, waiting to upload, 2 ahead"},
      {"downloading", [](TileInputs&, TileState& s) { s.progress = 0.5; }, "attachment-downloading",
       "attachment-file-downloading", "Photo, beach.jpg, downloading"},
      {"download failed", [](TileInputs&, TileState& s) { s.failure = K::failed; }, "attachment-download-retry",
       "attachment-file-download", "Photo, beach.jpg, download failed, click to retry"},
      {"not downloaded", [](TileInputs&, TileState&) {}, "attachment-download-puck", "attachment-file-download",
       "Photo, beach.jpg, click to download"},
      {"stored video",
       [](TileInputs& in, TileState& s) {
         in.attachment.set_kind(::chat::v1::ATTACHMENT_KIND_VIDEO);
         s.file = "/v";
       },
       "attachment-play-puck", "attachment-file-reveal", "Video, beach.jpg, click to play"},
      {"stored photo", [](TileInputs&, TileState& s) { s.file = "/p"; }, "", "attachment-file-reveal",
       "Photo, beach.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileInputs in = photo();
    TileState s;
    c.set(in, s);
    EXPECT_EQ(overlayKey(tileOverlay(in, s, kNow)), c.overlay);
    EXPECT_EQ(affordanceKey(fileAffordance(in, s, kNow)), c.affordance);
    EXPECT_EQ(tileLabel(in, s, kNow, true, en), c.label);
  }
  // Language and flag change together here: the Turkish label says touch, where the English rows,
  // passed true, say click.
  TileInputs in = photo();
  EXPECT_EQ(tileLabel(in, TileState{}, kNow, false, l10n::AppLocalizations::lookup("tr")),
            "Fotoğraf, beach.jpg, indirmek için dokun");
}

TEST_F(AttachmentTileTest, AspectRatioClampsAndWidths) {
  auto a = [](int w, int h) { return attachmentOf(::chat::v1::ATTACHMENT_KIND_IMAGE, w, h); };
  // 4000 / 1000 = 4 is cut to 1.9 and 1000 / 4000 = 0.25 is raised to 0.6. The narrow tile's width
  // of 216 at 0.6 gives a height of 360. A missing dimension falls back to 4:3, while
  // photoAspectRatio() returns the true ratio, or nothing.
  EXPECT_DOUBLE_EQ(tileAspectRatio(a(4000, 1000)), 1.9);
  EXPECT_DOUBLE_EQ(tileWidth(a(4000, 1000)), 320);
  EXPECT_DOUBLE_EQ(tileAspectRatio(a(1000, 4000)), 0.6);
  EXPECT_DOUBLE_EQ(tileWidth(a(1000, 4000)), 216);
  EXPECT_DOUBLE_EQ(tileAspectRatio(a(0, 600)), 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(tileWidth(a(0, 0)), 320);
  EXPECT_FALSE(photoAspectRatio(a(0, 600)));
  EXPECT_DOUBLE_EQ(*photoAspectRatio(a(4000, 1000)), 4.0);
}

TEST_F(AttachmentTileTest, AStaleThumbnailIsDropped) {
  Completer<void> hold;
  media.thumbHold = hold;
  auto model = tile(photo());
  ASSERT_EQ(media.calls, QStringList{"thumbnail"});
  TileInputs moved = photo();
  moved.attachment.set_thumbstoragekey("dm:other");
  // Lifted before the inputs change so that only the first fetch stays held. Otherwise the second
  // would wait on the same hold and could not overtake it.
  media.thumbHold.reset();
  media.thumbAnswer = "/thumbs/new.jpg";
  model->setInputs(moved);  // fetches the new one at once
  ASSERT_TRUE(waitUntil([&] { return model->tileState().thumb.has_value(); }, 1000));
  EXPECT_EQ(*model->tileState().thumb, "/thumbs/new.jpg");
  media.thumbAnswer = "/thumbs/old.jpg";  // what the first fetch now answers, for the old key
  hold.complete();
  EXPECT_EQ(*model->tileState().thumb, "/thumbs/new.jpg");
}

TEST_F(AttachmentTileTest, FileTilesFetchNoThumbnail) {
  TileInputs in = photo();
  in.attachment.set_kind(::chat::v1::ATTACHMENT_KIND_FILE);
  auto model = tile(in);
  // A photo tile has its thumbnail call logged by the time tile() returns, as the stale thumbnail
  // test asserts, so checking at once is meaningful.
  EXPECT_FALSE(media.calls.contains("thumbnail"));
}

TEST_F(AttachmentTileTest, AutomaticFailuresAreSilentManualOnesRetryable) {
  media.policy = true;
  media.downloadFails = [] { throw std::runtime_error("network down"); };
  auto model = tile(photo());
  ASSERT_TRUE(waitUntil([&] { return media.calls.contains("download"); }, 1000));
  // After a failed automatic attempt the tile looks as if none had been made. The same error after
  // a tap is recorded and offers a retry.
  EXPECT_EQ(model->overlay(), "attachment-download-puck");
  EXPECT_FALSE(model->tileState().failure);

  model->tap();
  ASSERT_TRUE(waitUntil([&] { return model->tileState().failure.has_value(); }, 1000));
  EXPECT_EQ(model->overlay(), "attachment-download-retry");

  // An empty std::function tests false, so download() now reaches its insert and the tap on the
  // failed tile succeeds.
  media.downloadFails = nullptr;
  model->tap();
  ASSERT_TRUE(waitUntil([&] { return model->tileState().file.has_value(); }, 1000));
  EXPECT_EQ(model->image(), "image");
  EXPECT_EQ(model->picture(), "/media/full");
}

TEST_F(AttachmentTileTest, StorageLowToastsOnlyForAManualDownload) {
  media.policy = true;
  media.downloadFails = [] { throw media::DownloadPausedException(); };
  auto model = tile(photo());
  ASSERT_TRUE(waitUntil([&] { return media.calls.count("download") == 1; }, 1000));
  // Turns the event loop once more, giving a toast from the automatic attempt the chance to appear
  // before the check that there is none.
  QTest::qWait(1);
  EXPECT_TRUE(overlays.calls.isEmpty());
  model->tap();
  ASSERT_TRUE(waitUntil([&] { return !overlays.calls.isEmpty(); }, 1000));
  // qtTrId() returns the id itself when no translation is loaded, so either the id or the English
  // text is accepted.
  EXPECT_TRUE(overlays.calls.front().startsWith("toast chatStorageLowToast") ||
              overlays.calls.front().startsWith("toast Storage is low"));
  // A paused download is not kept as a failure: the tile returns to the download puck, not to the
  // retry overlay.
  EXPECT_EQ(model->overlay(), "attachment-download-puck");
}

TEST_F(AttachmentTileTest, UnreadableIgnoresTaps) {
  // The exception carries the kind that the tile adopts, here unreadable. A plain runtime_error,
  // as in the earlier test, ends in the retry overlay instead.
  media.downloadFails = [] {
    throw media::AttachmentTransferFailure(media::AttachmentProblem::unopenable, AttachmentFailureKind::unreadable);
  };
  auto model = tile(photo());
  model->tap();
  ASSERT_TRUE(waitUntil([&] { return model->tileState().failure.has_value(); }, 1000));
  EXPECT_EQ(model->image(), "unreadable");
  EXPECT_FALSE(model->tappable());
  // With no download policy set, the first tap caused the only download, so a count still at 1
  // shows that this one did nothing.
  model->tap();
  QTest::qWait(1);
  EXPECT_EQ(media.calls.count("download"), 1);
}

TEST_F(AttachmentTileTest, UnavailableFromTheDownloaderWithoutTapAction) {
  media.downloadFails = [] {
    throw media::AttachmentTransferFailure(media::AttachmentProblem::unavailable, AttachmentFailureKind::unavailable);
  };
  media.policy = true;  // even an automatic download reports it
  auto model = tile(photo());
  ASSERT_TRUE(waitUntil([&] { return model->unavailable(); }, 1000));
  EXPECT_EQ(model->overlay(), "attachment-unavailable");
  EXPECT_FALSE(model->tappable());
}

// A stored file opens through its named copy; a runnable type asks first.
TEST_F(AttachmentTileTest, FilesOpenThroughTheNamedCopy) {
  TileInputs in = photo();
  in.attachment.set_kind(::chat::v1::ATTACHMENT_KIND_FILE);
  in.attachment.set_filename("Setup.EXE");
  media.stored.insert("dm:full", "/media/extensionless");
  auto model = tile(in);
  overlays.chooseKey = "attachment-open";
  model->tap();
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.contains("actions"); }, 1000));
  // The two calls are the action sheet and then the confirmation. Waiting for both ensures the
  // refusal is in before platform.opened is checked.
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.size() == 2; }, 1000));
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "attachment-open-anyway");
  EXPECT_TRUE(platform.opened.isEmpty()) << "declined";

  overlays.confirmAnswer = true;
  await(openReceivedFile(overlays, "/open/Setup.EXE", platform));
  EXPECT_EQ(platform.opened, QStringList{"/open/Setup.EXE"});
  await(openReceivedFile(overlays, "/open/notes.txt", platform));
  EXPECT_EQ(platform.opened.last(), "/open/notes.txt");
  // The two confirmations come from the tap and from the direct call for Setup.EXE; notes.txt
  // opened without one.
  EXPECT_EQ(overlays.calls.count(QStringLiteral("confirm ") + qtTrId("chatOpenRunnableTitle").arg("EXE")), 2);
}

// A stored video this machine cannot play is drawn and opened as a file: the tap offers the file's
// actions instead of the viewer; where videos play, it opens the viewer.
TEST_F(AttachmentTileTest, AVideoThatCannotPlayHereIsAFileTile) {
  for (const bool plays : {false, true}) {
    SCOPED_TRACE(plays);
    platform.videoPlays = plays;
    overlays.calls.clear();
    TileInputs in = photo();
    in.attachment.set_kind(::chat::v1::ATTACHMENT_KIND_VIDEO);
    in.attachment.set_filename("clip.mp4");
    media.stored.insert("dm:full", "/media/v");
    auto model = tile(in);
    QString opened;
    QObject::connect(model.get(), &AttachmentTileModel::openVideo,
                     [&](const QString& path, const QString&) { opened = path; });
    model->tap();
    if (plays) {
      ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 1000));
      EXPECT_FALSE(model->asFile());
      continue;
    }
    // Waited for, not read at once, because the model may learn that the video cannot play only
    // after the tap.
    ASSERT_TRUE(waitUntil([&] { return model->asFile(); }, 1000));
    ASSERT_TRUE(waitUntil([&] { return overlays.calls.contains("actions"); }, 1000));
    EXPECT_TRUE(opened.isEmpty());
  }
}

TEST_F(AttachmentTileTest, StoredPhotosOpenTheViewerAndUploadsCancel) {
  media.stored.insert("dm:full", "/media/p");
  auto model = tile(photo());
  QString opened;
  QObject::connect(model.get(), &AttachmentTileModel::openPhoto,
                   [&](const QString& path, qreal, const QString&) { opened = path; });
  model->tap();
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 1000));
  EXPECT_EQ(opened, "/media/p");
  EXPECT_TRUE(media.calls.isEmpty()) << "no thumbnail for a stored file";

  TileInputs up = photo();
  up.attachment.set_storagekey("");
  up.uploading = true;
  up.canCancel = true;
  auto upload = tile(up);
  int cancels = 0;
  upload->onCancel = [&] { ++cancels; };
  upload->tap();
  upload->cancelUpload();
  // The tap and cancelUpload() together must ask for one cancellation, so the count is read after
  // both.
  EXPECT_EQ(cancels, 1);
}

// A stored file deleted under a live tile (its thread cleared, the storage page) is let go at
// once: the view is never handed the gone path again, and the tile offers the download anew.
TEST_F(AttachmentTileTest, AStoredFileThatGoesIsLetGo) {
  media.stored.insert("dm:full", "/media/p");
  media.stored.insert("dm:thumb", "/media/t");
  media.stored.insert("dm:another", "/media/other");
  auto model = tile(photo());
  ASSERT_EQ(model->picture(), "/media/p");
  int changes = 0;
  QObject::connect(model.get(), &AttachmentTileModel::changed, [&] { ++changes; });

  // This publishes "/media/other", which matches neither path the tile holds, so it must not
  // signal a change.
  media.remove("dm:another");
  EXPECT_EQ(changes, 0) << "another tile's file";
  media.remove("dm:full");
  EXPECT_EQ(changes, 1);
  // Pictures fall back in order: the full file, then the stored thumbnail, then the blurhash once
  // that goes too.
  EXPECT_EQ(model->image(), "thumbnail");
  EXPECT_EQ(model->picture(), "/media/t");
  EXPECT_EQ(model->overlay(), "attachment-download-puck");
  EXPECT_EQ(model->viewerActions(), nullptr);
  media.remove("dm:thumb");
  EXPECT_EQ(model->image(), "blurhash");
  EXPECT_TRUE(model->pictureUrl(320, 240, 1).isEmpty());
  EXPECT_TRUE(media.calls.isEmpty()) << "nothing fetched again by itself";

  model->tap();
  ASSERT_TRUE(waitUntil([&] { return model->image() == "image"; }, 1000));
  // The new download is stored at "/media/full", unlike the deleted "/media/p", so this shows that
  // the tile took the fresh path.
  EXPECT_EQ(model->picture(), "/media/full");
}

}  // namespace
}  // namespace ravok::chats
