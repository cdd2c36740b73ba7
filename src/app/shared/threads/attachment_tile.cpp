/*
 * Derives what a tile shows from two plain values, the thread's inputs and what the tile learnt
 * itself, plus a time the caller passes in. The predicates at the top feed three separate chains
 * of tests: for the overlay, for the file row's affordance and for the accessibility label. In
 * each chain the first condition that holds wins, so the order of the tests is the precedence, and
 * a change to one chain usually has to be repeated in the others.
 */
#include "shared/threads/attachment_tile.h"

#include <QFileInfo>
#include <algorithm>

#include "core/media/attachment_downloader.h"
#include "core/media/file_types.h"
#include "core/media/safe_file_name.h"

namespace ravok::chats {

using ::chat::v1::Attachment;

bool isFileKind(const Attachment& a) { return a.kind() == ::chat::v1::ATTACHMENT_KIND_FILE; }
bool isVideoKind(const Attachment& a) { return a.kind() == ::chat::v1::ATTACHMENT_KIND_VIDEO; }

// A stored file takes the tile out of the window check: once the file is on disk, no passage of
// time counts it as past.
bool isPastWindowAt(const TileInputs& in, const TileState& s, qint64 nowMs) {
  return !s.file && media::isPastWindow(in.attachment, nowMs);
}

bool isUnavailable(const TileInputs& in, const TileState& s, qint64 nowMs) {
  return s.failure == AttachmentFailureKind::unavailable || isPastWindowAt(in, s, nowMs);
}

bool drawsAsFile(const TileInputs& in, const TileState& s) { return isFileKind(in.attachment) || s.unplayable; }

// Gate for the automatic download. Any recorded failure closes it, so a failed attempt is not
// repeated without the user; tapDownloads differs in letting a plain `failed` through.
bool canDownloadNow(const TileInputs& in, const TileState& s, qint64 nowMs) {
  return !s.file && !isPastWindowAt(in, s, nowMs) && !in.uploading && !in.canRetry && !s.progress && !s.failure;
}

bool tapDownloads(const TileInputs& in, const TileState& s, qint64 nowMs) {
  return !in.canRetry && !s.file && !s.progress && !in.uploading && !isUnavailable(in, s, nowMs) &&
         s.failure != AttachmentFailureKind::unreadable;
}

double tileAspectRatio(const Attachment& a) {
  if (a.width() == 0 || a.height() == 0) return 4.0 / 3.0;
  // Both sides become doubles first, as whole-number division would turn 3000 / 4000 into 0. A
  // 4000 × 1000 panorama has ratio 4 and is held to 1.9; a 1000 × 4000 strip has 0.25 and is
  // raised to 0.6.
  return std::clamp(double(a.width()) / double(a.height()), 0.6, 1.9);
}

// At 360 px high, a ratio of 0.6 gives 216 px, while 4/3 would give 480 px and is cut to 320. The
// cap takes over from a ratio of about 0.89.
double tileWidth(const Attachment& a) { return std::min(tileAspectRatio(a) * 360.0, 320.0); }

std::optional<double> photoAspectRatio(const Attachment& a) {
  if (a.width() == 0 || a.height() == 0) return std::nullopt;
  return double(a.width()) / double(a.height());
}

TileImage tileImage(const TileInputs& in, const TileState& s) {
  if (s.failure == AttachmentFailureKind::unreadable) return TileImage::unreadable;
  // Only a kind that is neither video nor file is drawn from the stored file itself; a stored
  // video falls through to its thumbnail or blurhash, since its path is not a picture.
  if (!isVideoKind(in.attachment) && !isFileKind(in.attachment) && s.file) return TileImage::image;
  if (!s.thumb) return TileImage::blurhash;
  return TileImage::thumbnail;
}

TileOverlay tileOverlay(const TileInputs& in, const TileState& s, qint64 nowMs) {
  if (s.failure == AttachmentFailureKind::unreadable) return TileOverlay::none;
  if (isUnavailable(in, s, nowMs)) return TileOverlay::unavailable;
  if (in.canRetry) return TileOverlay::retryUpload;
  // With 0 uploads ahead this one counts as running; with 2 it shows its place in the queue.
  if (in.uploading) return in.uploadsAhead < 1 ? TileOverlay::uploading : TileOverlay::queue;
  if (s.progress) return TileOverlay::downloading;
  if (!s.file) return s.failure == AttachmentFailureKind::failed ? TileOverlay::downloadRetry : TileOverlay::download;
  if (isVideoKind(in.attachment)) return TileOverlay::play;
  return TileOverlay::none;
}

QString overlayKey(TileOverlay overlay) {
  switch (overlay) {
    case TileOverlay::none:
      return {};
    case TileOverlay::unavailable:
      return QStringLiteral("attachment-unavailable");
    case TileOverlay::retryUpload:
      return QStringLiteral("attachment-retry-upload");
    case TileOverlay::uploading:
      return QStringLiteral("attachment-uploading");
    case TileOverlay::queue:
      return QStringLiteral("attachment-queue-position");
    case TileOverlay::downloading:
      return QStringLiteral("attachment-downloading");
    case TileOverlay::downloadRetry:
      return QStringLiteral("attachment-download-retry");
    case TileOverlay::download:
      return QStringLiteral("attachment-download-puck");
    case TileOverlay::play:
      return QStringLiteral("attachment-play-puck");
  }
  // Reached only by a value outside the enum. With no default case, compilers that check enum
  // switches can report an overlay added without a key.
  return {};
}

FileAffordance fileAffordance(const TileInputs& in, const TileState& s, qint64 nowMs) {
  if (isUnavailable(in, s, nowMs)) return FileAffordance::why;
  if (in.canRetry) return FileAffordance::retry;
  if (in.uploading) return FileAffordance::uploading;
  if (s.progress) return FileAffordance::downloading;
  if (!s.file)
    return s.failure == AttachmentFailureKind::failed ? FileAffordance::downloadRetry : FileAffordance::download;
  return FileAffordance::reveal;
}

QString affordanceKey(FileAffordance affordance) {
  switch (affordance) {
    case FileAffordance::why:
      return QStringLiteral("attachment-why");
    case FileAffordance::retry:
      return QStringLiteral("attachment-file-retry");
    case FileAffordance::uploading:
      return QStringLiteral("attachment-file-uploading");
    case FileAffordance::downloading:
      return QStringLiteral("attachment-file-downloading");
    // Both states share one key, so a view that must tell them apart needs the model's
    // downloadFailed as well.
    case FileAffordance::download:
    case FileAffordance::downloadRetry:
      return QStringLiteral("attachment-file-download");
    case FileAffordance::reveal:
      return QStringLiteral("attachment-file-reveal");
  }
  return {};
}

QString tileLabel(const TileInputs& in, const TileState& s, qint64 nowMs, bool enterSends,
                  const l10n::AppLocalizations& texts) {
  QStringList parts;
  parts << (isVideoKind(in.attachment) ? texts.text("chatVideo") : texts.text("chatPhoto"));
  const QString name = QString::fromStdString(in.attachment.filename());
  if (!name.isEmpty()) parts << name;
  auto pick = [&](const char* click, const char* tap) { return texts.text(enterSends ? click : tap); };
  QString state;
  if (s.failure == AttachmentFailureKind::unreadable) {
    state = texts.text("chatTileCouldNotDisplay");
  } else if (isUnavailable(in, s, nowMs)) {
    state = texts.text("chatTileNoLongerAvailableState");
  } else if (in.canRetry) {
    state = pick("chatTileNotSentClick", "chatTileNotSentTap");
  } else if (in.uploading) {
    state =
        in.uploadsAhead < 1 ? texts.text("chatTileUploading") : texts.text("chatTileWaitingAhead").arg(in.uploadsAhead);
    if (in.canCancel) state += texts.text("chatTileCancels");
  } else if (s.progress) {
    state = texts.text("chatTileDownloading");
  } else if (!s.file) {
    state = s.failure == AttachmentFailureKind::failed
                ? pick("chatTileDownloadFailedClick", "chatTileDownloadFailedTap")
                : pick("chatTileClickToDownload", "chatTileTapToDownload");
  } else if (isVideoKind(in.attachment)) {
    state = pick("chatTileClickToPlay", "chatTileTapToPlay");
  }
  // A stored photo gets here with no state, so its label is just the kind and, if there is one,
  // the name.
  if (!state.isEmpty()) parts << state;
  return parts.join(QStringLiteral(", "));
}

QString fileSubtitle(const TileInputs& in, const TileState& s, qint64 nowMs, const l10n::AppLocalizations& texts) {
  if (isUnavailable(in, s, nowMs)) return texts.text("chatNoLongerAvailable");
  QString line = media::formatByteSize(qint64(in.attachment.size()));
  const QString safe = media::sanitizeFilename(QString::fromStdString(in.attachment.filename()));
  // suffix() takes what follows the last dot, so a safe name of archive.tar.gz shows GZ, and a
  // name without a dot leaves the size alone.
  const QString extension = QFileInfo(safe).suffix();
  if (!extension.isEmpty()) line += QStringLiteral(" · ") + extension.toUpper();
  return line;
}

}  // namespace ravok::chats
