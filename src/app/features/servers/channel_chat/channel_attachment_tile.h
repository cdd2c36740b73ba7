#pragma once
// The picture of a channel message inside its row (ChannelAttachmentTile): its size, which mark
// lies over it (uploading, failed upload, waiting for download, downloading, failed download,
// expired, unreadable, ready), the download through the channel attachment downloader and the
// stored copy it leaves, opening and "Save as…". Channel attachments are blobs of the community
// surface "com"; the tile keeps nothing but its own view state, and a tile that goes away while
// its download runs ignores the outcome. A stored copy deleted while the tile lives is let go at
// once, so the view never asks for the gone file; the tile offers its download again.
//
// "Save as…" offers the file name the sender chose only in its safe form, as a suggestion: the
// stored copy keeps its id-based name.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/media/blob_transport.h"
#include "core/media/media_store.h"
#include "core/network/channel_message_records.h"
#include "core/values/attachment_problem.h"
#include "l10n/app_localizations.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

// At most 240 wide and 360 high, at the picture's aspect ratio (1 without both dimensions).
QSizeF channelTileSize(qint64 width, qint64 height);

// Whether an attachment's time has passed; an unset expiry (at or within a millisecond after the
// epoch) never passes.
bool channelAttachmentExpired(const QDateTime& expiresAt, const QDateTime& now);

enum class ChannelTileOverlay {
  unreadable,       // a quiet report mark
  uploadingCancel,  // a spinner with a close icon that cancels
  uploading,        // a spinner
  downloading,      // a progress ring
  uploadRetry,      // a prominent refresh mark that retries the upload
  unavailable,      // "No longer available"
  downloadRetry,    // a prominent refresh mark that downloads again
  download,         // a prominent download mark
  none,             // the picture; a tap opens it
};

struct ChannelTileFacts {
  bool descriptorUnreadable = false;
  std::optional<AttachmentFailureKind> failure = std::nullopt;
  bool uploading = false;
  bool canCancelUpload = false;
  bool downloading = false;
  bool canRetryUpload = false;
  bool hasLocalFile = false;
  bool expired = false;
};

// The first case of the overlay table that applies.
ChannelTileOverlay channelTileOverlay(const ChannelTileFacts& facts);
// The mark's key ("channel-photo-…"); empty for none.
QString channelTileOverlayKey(ChannelTileOverlay overlay);

struct ChannelTilePorts {
  // The stored copy of a storage key under the owner, or none.
  std::function<std::optional<QString>(const QString& storageKey, const media::MediaOwner& owner)> localFile;
  // The channel attachment downloader: channel id, file name, message id, size, storage key,
  // expiry, progress; the stored file's path.
  std::function<QCoro::Task<QString>(QString, QString, QString, qint64, QString, std::optional<QDateTime>,
                                     media::BlobProgress)>
      download;
  // The platform's "save a copy as", with the suggested name.
  std::function<QCoro::Task<void>(QString path, QString suggestedName)> saveAs;
  // Downloads are paused for low storage: the caller's toast.
  std::function<void()> downloadsPaused;
  // "Why?" of "No longer available": where the file went.
  std::function<void()> explainUnavailable;
  std::function<QDateTime()> now;
  // Hears the path of each stored file as it is deleted; none: the tile hears nothing.
  std::function<Subscription(std::function<void(const QString& path)>)> whenFileGone;
};

class ChannelAttachmentTileModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel's message list")
  Q_PROPERTY(qreal tileWidth READ tileWidth CONSTANT)
  Q_PROPERTY(qreal tileHeight READ tileHeight CONSTANT)
  Q_PROPERTY(QString blurhash READ blurhash CONSTANT)
  Q_PROPERTY(QString overlayKey READ overlayKey NOTIFY changed)
  Q_PROPERTY(qreal progress READ progress NOTIFY changed)
  Q_PROPERTY(QString localFile READ localFile NOTIFY changed)
  Q_PROPERTY(QString heroTag READ heroTag CONSTANT)
  // The uploading spinner carries a close mark that cancels.
  Q_PROPERTY(bool cancelOffered READ cancelOffered NOTIFY changed)

 public:
  ChannelAttachmentTileModel(ChannelTilePorts ports, QString channelId, QString messageId,
                             network::ChannelAttachmentDescriptor attachment, QObject* parent = nullptr);

  // The row's upload state and actions (none: not offered).
  void setUpload(bool uploading, std::function<void()> retry, std::function<void()> cancel);
  // Another attachment or channel: the local copy, the failure and the download flag are looked up
  // again from scratch.
  void setAttachment(QString channelId, QString messageId, network::ChannelAttachmentDescriptor attachment);

  ChannelTileOverlay overlay() const;
  QString overlayKey() const { return channelTileOverlayKey(overlay()); }
  qreal tileWidth() const { return size_.width(); }
  qreal tileHeight() const { return size_.height(); }
  const QString& blurhash() const { return attachment_.blurhash; }
  qreal progress() const { return progress_; }
  QString localFile() const { return local_.value_or(QString()); }
  const QString& heroTag() const { return heroTag_; }
  bool cancelOffered() const { return uploading_ && static_cast<bool>(cancel_); }
  bool downloading() const { return downloading_; }
  const std::optional<AttachmentFailureKind>& failure() const { return failure_; }

  // The stored picture decoded no larger than the tile at the device's pixel ratio; empty without one.
  Q_INVOKABLE QUrl pictureUrl(qreal ratio) const;
  // "Open" and "Save as…" while the picture is stored, then `rowVerbs`; none without a stored copy.
  QList<design::RowAction> menuWith(const QList<design::RowAction>& rowVerbs, const l10n::AppLocalizations& texts);
  // A tap on the tile: what the overlay's mark does, or opening the picture.
  Q_INVOKABLE void tap();
  Q_INVOKABLE void download();
  Q_INVOKABLE void explain() {
    if (ports_.explainUnavailable) ports_.explainUnavailable();
  }
  Q_INVOKABLE void saveAs();

 signals:
  void changed();
  // A stored picture opens in the photo viewer.
  void openPhoto(const QString& path, qreal aspectRatio, const QString& heroTag);

 private:
  media::MediaOwner owner() const;
  void lookUp();
  QCoro::Task<void> downloadTask();

  ChannelTilePorts ports_;
  QString channelId_;
  QString messageId_;
  network::ChannelAttachmentDescriptor attachment_;
  QSizeF size_;
  QString heroTag_;
  std::optional<QString> local_;
  bool downloading_ = false;
  qreal progress_ = 0;
  std::optional<AttachmentFailureKind> failure_;
  bool uploading_ = false;
  std::function<void()> retry_;
  std::function<void()> cancel_;
  quint64 generation_ = 0;  // a download for an attachment the tile no longer shows is ignored
  Subscription gone_;
};

}  // namespace ravok::servers
