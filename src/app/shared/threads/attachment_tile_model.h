#pragma once
// One attachment tile as the view binds it: looks up the stored full file and thumbnail when made,
// fetches the thumbnail, downloads the full file by itself when the auto-download policy allows or
// on a tap, shows a download's progress, and opens the stored file (the photo or video viewer, or
// the reveal sheet of a file over its named copy). Inputs come from the thread's message rows;
// storage keys or an owner that change start the tile afresh. The face (image, overlay, labels)
// is attachment_tile.h's tables over the inputs and the learnt state.
//
// Main thread. Every awaited answer is dropped once the tile is gone; a thumbnail that arrives
// after the full file was stored, or for another key or owner, and a playsVideo answer for a file
// that changed, are dropped too. An automatic download that fails for want of network falls back
// silently; a manual one shows the retry; storage low shows a toast for a manual download only.
// A stored file or thumbnail that is deleted while the tile lives is let go at once: the tile
// shows what it shows without it (the thumbnail, else the blurhash, with the download mark) and
// never hands the gone path to a view again.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/lifecycle/idle_inhibitor.h"
#include "core/media/media_platform.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/threads/attachment_tile.h"
#include "shared/threads/media_viewer_actions.h"
#include "shared/threads/video_viewer.h"

namespace ravok::chats {

// The stored files, the thumbnails, the downloads and the download policy, as a tile uses them.
class TileMedia {
 public:
  virtual ~TileMedia() = default;
  virtual std::optional<QString> storedFile(const QString& storageKey, const media::MediaOwner& owner) = 0;
  // A copy under a readable name, made on demand.
  virtual std::optional<QString> openableCopy(const QString& fileName, const media::MediaOwner& owner,
                                              const QString& storageKey) = 0;
  virtual QCoro::Task<std::optional<QString>> thumbnail(::chat::v1::Attachment attachment, media::MediaOwner owner) = 0;
  // The stored file's path; throws DownloadPausedException, AttachmentTransferFailure or others.
  virtual QCoro::Task<QString> download(::chat::v1::Attachment attachment, media::MediaOwner owner,
                                        std::function<void(qint64 received, qint64 total)> progress) = 0;
  // False where no auto-download policy is registered.
  virtual bool hasDownloadPolicy() const = 0;
  virtual QCoro::Task<bool> shouldAutoDownload() = 0;
  // Hears the path of each stored file or thumbnail as it is deleted.
  [[nodiscard]] virtual Subscription whenFileGone(std::function<void(const QString& path)> gone) = 0;
};

struct TileServices {
  TileMedia& media;
  media::MediaPlatform& platform;
  design::OverlayPresenter& overlays;
  Clock& clock;
  bool enterSends = true;
  // Holds the screen awake while a video plays in the viewer; none keeps nothing awake.
  lifecycle::IdleInhibitor* awake = nullptr;
};

class AttachmentTileModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the thread")
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(bool asFile READ asFile NOTIFY changed)
  Q_PROPERTY(bool isVideo READ isVideo NOTIFY changed)
  Q_PROPERTY(bool isOwn READ isOwn NOTIFY changed)
  Q_PROPERTY(QString image READ image NOTIFY changed)      // "unreadable", "image", "blurhash", "thumbnail"
  Q_PROPERTY(QString picture READ picture NOTIFY changed)  // the stored file or thumbnail
  Q_PROPERTY(QString overlay READ overlay NOTIFY changed)  // the overlay's key, "" for none
  Q_PROPERTY(QString affordance READ affordance NOTIFY changed)
  Q_PROPERTY(qreal progress READ progress NOTIFY changed)
  Q_PROPERTY(int uploadsAhead READ uploadsAhead NOTIFY changed)
  Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
  Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
  Q_PROPERTY(bool downloadFailed READ downloadFailed NOTIFY changed)
  Q_PROPERTY(bool tappable READ tappable NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  Q_PROPERTY(QString blurhash READ blurhash NOTIFY changed)
  Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY changed)
  Q_PROPERTY(qreal tileWidth READ tileWidthPx NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(QString heroTag READ heroTag CONSTANT)

 public:
  AttachmentTileModel(TileServices services, QObject* parent = nullptr);

  // The first inputs start the tile; later ones apply the new-inputs rule.
  void setInputs(TileInputs inputs);
  const TileInputs& inputs() const { return inputs_; }
  const TileState& tileState() const { return state_; }

  std::function<void()> onRetry;
  std::function<void()> onCancel;
  QList<design::RowAction> messageActions;

  int revision() const { return revision_; }
  bool asFile() const { return drawsAsFile(inputs_, state_); }
  bool isVideo() const { return isVideoKind(inputs_.attachment); }
  bool isOwn() const { return inputs_.isOwn; }
  QString image() const;
  QString picture() const;
  QString overlay() const { return overlayKey(tileOverlay(inputs_, state_, now())); }
  QString affordance() const { return affordanceKey(fileAffordance(inputs_, state_, now())); }
  qreal progress() const { return state_.progress.value_or(0); }
  int uploadsAhead() const { return inputs_.uploadsAhead; }
  bool canCancel() const { return inputs_.canCancel && bool(onCancel); }
  bool unavailable() const { return isUnavailable(inputs_, state_, now()); }
  bool tappable() const;
  bool downloadFailed() const { return !state_.file && state_.failure == AttachmentFailureKind::failed; }
  QString caption() const { return inputs_.caption.trimmed().isEmpty() ? QString() : inputs_.caption; }
  QString fileName() const;
  QString blurhash() const { return QString::fromStdString(inputs_.attachment.blurhash()); }
  qreal aspectRatio() const { return tileAspectRatio(inputs_.attachment); }
  qreal tileWidthPx() const { return tileWidth(inputs_.attachment); }
  QString durationText() const;
  QString heroTag() const { return heroTag_; }

  Q_INVOKABLE QString labelIn(const QString& locale, int revision = 0) const;
  Q_INVOKABLE QString subtitleIn(const QString& locale, int revision = 0) const;
  Q_INVOKABLE QString stampIn(const QString& locale, int revision = 0) const;
  Q_INVOKABLE QString queueTextIn(const QString& locale, int revision = 0) const;
  Q_INVOKABLE void tap();
  Q_INVOKABLE void cancelUpload();
  Q_INVOKABLE void explain();
  // The picture (stored file or thumbnail) decoded no larger than a w × h box at `ratio`.
  Q_INVOKABLE QUrl pictureUrl(qreal width, qreal height, qreal ratio) const;
  // The tile's context menu (only while a file is stored), then the message's actions.
  Q_INVOKABLE void showMenu(QQuickItem* context, const QVariant& at);

  // The viewer's title-bar actions on the stored file, owned by the caller (QML).
  Q_INVOKABLE ravok::chats::MediaViewerActions* viewerActions();
  // The video viewer's player over the stored file, owned by the caller (QML); null without a file.
  Q_INVOKABLE ravok::chats::VideoViewerModel* videoPlayer();

  // For tests: a manual download ran, as a tap would start it.
  QCoro::Task<void> downloadNow(bool manual);

 signals:
  void changed();
  void openPhoto(const QString& path, qreal aspectRatio, const QString& heroTag);
  void openVideo(const QString& path, const QString& fileName);

 private:
  qint64 now() const { return services_.clock.nowMs(); }
  void touch();
  void start();
  std::optional<QString> lookup(const std::string& key) const;
  QCoro::Task<void> fetchThumbnail();
  QCoro::Task<void> askPlays();
  QCoro::Task<void> maybeAutoDownload();
  void letGo(const QString& path);
  QCoro::Task<void> reveal();
  QCoro::Task<void> showRevealSheet();
  QList<design::RowAction> revealActions(const QString& copy);
  QList<design::RowAction> tileActions();

  TileServices services_;
  TileInputs inputs_;
  TileState state_;
  bool started_ = false;
  int revision_ = 0;
  QString heroTag_;
  Subscription gone_;
};

}  // namespace ravok::chats
