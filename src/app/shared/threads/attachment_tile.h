#pragma once
// The state of one attachment tile, and its face as tables: the tile's visible state follows from
// its inputs (the message row as the thread sees it) and what it learnt itself (the stored file,
// the stored thumbnail, a download's progress or failure, a video the platform cannot play), in
// this order of precedence: unreadable; no longer available; failed upload; uploading (at the head
// of the queue or n ahead); downloading; not downloaded (download, or retry after a failure);
// stored (photo shown, video with play, file with its reveal).
//
// Pure values and functions; main thread for the texts (the table passed in).

#include <QString>
#include <optional>

#include "core/media/media_store.h"
#include "core/sync/attachment_ports.h"
#include "l10n/app_localizations.h"
#include "proto/chat/v1/envelope.pb.h"

namespace ravok::chats {

// What the thread hands a tile; a change of the storage keys or the owner starts it afresh.
struct TileInputs {
  ::chat::v1::Attachment attachment;
  media::MediaOwner owner;
  QString caption;
  qint64 sentAtMs = 0;
  bool edited = false;
  bool isOwn = false;
  bool uploading = false;  // own, queued, no storage key yet
  int uploadsAhead = 0;
  bool canRetry = false;   // a failed own send
  bool canCancel = false;  // only while uploading
  bool inChannel = false;
};

// What the tile learnt by itself.
struct TileState {
  std::optional<QString> file;
  std::optional<QString> thumb;
  std::optional<double> progress;  // a download runs
  std::optional<AttachmentFailureKind> failure;
  bool unplayable = false;
};

enum class TileImage { unreadable, image, blurhash, thumbnail };
enum class TileOverlay { none, unavailable, retryUpload, uploading, queue, downloading, downloadRetry, download, play };
enum class FileAffordance { why, retry, uploading, downloading, download, downloadRetry, reveal };

bool isFileKind(const ::chat::v1::Attachment& a);
bool isVideoKind(const ::chat::v1::Attachment& a);
bool isPastWindowAt(const TileInputs& in, const TileState& s, qint64 nowMs);
bool isUnavailable(const TileInputs& in, const TileState& s, qint64 nowMs);
bool drawsAsFile(const TileInputs& in, const TileState& s);
bool canDownloadNow(const TileInputs& in, const TileState& s, qint64 nowMs);
// Whether a tap starts a manual download (no retry, no stored file).
bool tapDownloads(const TileInputs& in, const TileState& s, qint64 nowMs);

// Width over height clamped to 0.6 .. 1.9; 4/3 when a side is missing or the ratio is below 1 px.
double tileAspectRatio(const ::chat::v1::Attachment& a);
// The picture's width: at most 360 px high and 320 px wide.
double tileWidth(const ::chat::v1::Attachment& a);
// Unclamped, for the viewer; none without both sides.
std::optional<double> photoAspectRatio(const ::chat::v1::Attachment& a);

TileImage tileImage(const TileInputs& in, const TileState& s);
TileOverlay tileOverlay(const TileInputs& in, const TileState& s, qint64 nowMs);
QString overlayKey(TileOverlay overlay);
FileAffordance fileAffordance(const TileInputs& in, const TileState& s, qint64 nowMs);
QString affordanceKey(FileAffordance affordance);

// The picture's one accessibility label: kind, name and state, joined by ", ".
QString tileLabel(const TileInputs& in, const TileState& s, qint64 nowMs, bool enterSends,
                  const l10n::AppLocalizations& texts);
// "No longer available", or the size and the upper-case extension of the safe name.
QString fileSubtitle(const TileInputs& in, const TileState& s, qint64 nowMs, const l10n::AppLocalizations& texts);

}  // namespace ravok::chats
