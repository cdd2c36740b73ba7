/*
 * Works out what a channel picture tile shows and what a tap on it does. Upload state, download
 * outcomes and the stored copy are kept as separate fields; overlay() gathers them into
 * ChannelTileFacts and channelTileOverlay picks one mark, so the view and tap() follow the same
 * decision. Changes of that state end in changed(), which makes the view read the mark again. A
 * download runs as a detached coroutine that may outlast the tile or its attachment, so it
 * compares generation_ before it touches the model.
 */
#include "features/servers/channel_chat/channel_attachment_tile.h"

#include <QUuid>
#include <algorithm>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/attachment_failure.h"
#include "core/media/bounded_image.h"
#include "core/media/safe_file_name.h"
#include "features/servers/servers_log.h"

namespace ravok::servers {

namespace {

constexpr qreal kMaxWidth = 240;
constexpr qreal kMaxHeight = 360;

// A missing or negative dimension counts as square, which also keeps channelTileSize from dividing
// by zero.
qreal ratioOf(qint64 width, qint64 height) { return width >= 1 && height >= 1 ? qreal(width) / qreal(height) : 1.0; }

}  // namespace

QSizeF channelTileSize(qint64 width, qint64 height) {
  const qreal ratio = ratioOf(width, height);
  // The width is limited by whichever side of the box is reached first. 1000 by 500 has ratio 2,
  // so min(240, 720) gives 240 by 120; 500 by 1000 has ratio 0.5, so min(240, 180) gives 180 by
  // 360.
  const qreal w = std::min(kMaxWidth, kMaxHeight * ratio);
  return {w, w / ratio};
}

bool channelAttachmentExpired(const QDateTime& expiresAt, const QDateTime& now) {
  if (!expiresAt.isValid() || expiresAt.toMSecsSinceEpoch() < 1) return false;
  // Strictly earlier: at the exact moment of expiry the attachment still counts as available.
  return expiresAt < now;
}

// The order of the tests is the rule, as several facts can hold at once. A running upload hides
// its retry action, for example, and a running download hides an earlier failure other than
// unreadable.
ChannelTileOverlay channelTileOverlay(const ChannelTileFacts& f) {
  if (f.descriptorUnreadable || f.failure == AttachmentFailureKind::unreadable) return ChannelTileOverlay::unreadable;
  if (f.uploading) return f.canCancelUpload ? ChannelTileOverlay::uploadingCancel : ChannelTileOverlay::uploading;
  if (f.downloading) return ChannelTileOverlay::downloading;
  if (f.canRetryUpload) return ChannelTileOverlay::uploadRetry;
  // Expiry matters only without a stored copy: a picture already downloaded still opens after its
  // time has passed.
  if (!f.hasLocalFile && (f.failure == AttachmentFailureKind::unavailable || f.expired)) {
    return ChannelTileOverlay::unavailable;
  }
  // Must come before the plain download case, which would otherwise hide that an attempt failed.
  if (f.failure == AttachmentFailureKind::failed) return ChannelTileOverlay::downloadRetry;
  if (!f.hasLocalFile) return ChannelTileOverlay::download;
  return ChannelTileOverlay::none;
}

QString channelTileOverlayKey(ChannelTileOverlay overlay) {
  switch (overlay) {
    case ChannelTileOverlay::unreadable:
      return QStringLiteral("channel-photo-unreadable");
    case ChannelTileOverlay::uploadingCancel:
    case ChannelTileOverlay::uploading:
      return QStringLiteral("channel-photo-uploading");
    case ChannelTileOverlay::downloading:
      return QStringLiteral("channel-photo-downloading");
    case ChannelTileOverlay::uploadRetry:
      return QStringLiteral("channel-photo-retry");
    case ChannelTileOverlay::unavailable:
      return QStringLiteral("channel-photo-unavailable");
    case ChannelTileOverlay::downloadRetry:
      return QStringLiteral("channel-photo-download-retry");
    case ChannelTileOverlay::download:
      return QStringLiteral("channel-photo-download");
    case ChannelTileOverlay::none:
      return {};
  }
  return {};
}

// Members are initialised in the order the class declares them, so attachment_ has to stay
// declared before size_, which is computed from it.
ChannelAttachmentTileModel::ChannelAttachmentTileModel(ChannelTilePorts ports, QString channelId, QString messageId,
                                                       network::ChannelAttachmentDescriptor attachment, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      channelId_(std::move(channelId)),
      messageId_(std::move(messageId)),
      attachment_(std::move(attachment)),
      size_(channelTileSize(attachment_.width, attachment_.height)),
      heroTag_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  lookUp();
  if (ports_.whenFileGone) {
    // The listener captures a bare this. That relies on gone_, the last member declared and so the
    // first destroyed, ending the subscription before the other fields go.
    gone_ = ports_.whenFileGone([this](const QString& path) {
      // Reports come for other files too; an empty local_ equals no path, so they are ignored as
      // well.
      if (local_ != path) return;
      local_.reset();
      emit changed();
    });
  }
}

media::MediaOwner ChannelAttachmentTileModel::owner() const {
  return media::MediaOwner{QStringLiteral("com"), channelId_, messageId_};
}

void ChannelAttachmentTileModel::lookUp() {
  local_ = ports_.localFile ? ports_.localFile(attachment_.storageKey, owner()) : std::nullopt;
}

void ChannelAttachmentTileModel::setUpload(bool uploading, std::function<void()> retry, std::function<void()> cancel) {
  uploading_ = uploading;
  retry_ = std::move(retry);
  cancel_ = std::move(cancel);
  emit changed();
}

void ChannelAttachmentTileModel::setAttachment(QString channelId, QString messageId,
                                               network::ChannelAttachmentDescriptor attachment) {
  // Compared before the moves below overwrite the old values. A new message id alone does not
  // count as another attachment, so the stored copy and a running download are kept.
  const bool other = attachment.storageKey != attachment_.storageKey || channelId != channelId_;
  channelId_ = std::move(channelId);
  messageId_ = std::move(messageId);
  attachment_ = std::move(attachment);
  if (other) {
    // Makes the running download's outcome stale, so clearing downloading_ here cannot be undone
    // by it and a new download may start at once.
    ++generation_;
    local_.reset();
    failure_.reset();
    downloading_ = false;
    progress_ = 0;
    lookUp();
  }
  emit changed();
}

ChannelTileOverlay ChannelAttachmentTileModel::overlay() const {
  ChannelTileFacts facts;
  facts.descriptorUnreadable = attachment_.unreadable;
  facts.failure = failure_;
  facts.uploading = uploading_;
  facts.canCancelUpload = bool(cancel_);
  facts.downloading = downloading_;
  facts.canRetryUpload = bool(retry_);
  facts.hasLocalFile = local_.has_value();
  facts.expired =
      channelAttachmentExpired(attachment_.expiresAt, ports_.now ? ports_.now() : QDateTime::currentDateTimeUtc());
  return channelTileOverlay(facts);
}

// The callbacks and local_ are used unchecked because overlay() returns these cases only when the
// matching one is set.
void ChannelAttachmentTileModel::tap() {
  switch (overlay()) {
    case ChannelTileOverlay::uploadingCancel:
      cancel_();
      break;
    case ChannelTileOverlay::uploadRetry:
      retry_();
      break;
    case ChannelTileOverlay::downloadRetry:
    case ChannelTileOverlay::download:
      download();
      break;
    case ChannelTileOverlay::none: {
      // Missing dimensions give 0 here, not the 1 used for the tile's size, so the receiver can
      // tell an unknown ratio from a square picture.
      const qreal ratio =
          attachment_.width >= 1 && attachment_.height >= 1 ? qreal(attachment_.width) / attachment_.height : 0;
      emit openPhoto(*local_, ratio, heroTag_);
      break;
    }
    default:
      break;
  }
}

void ChannelAttachmentTileModel::download() {
  if (downloading_ || local_ || !ports_.download) return;
  // Set before the task starts, so a second tap meets the guard above.
  downloading_ = true;
  progress_ = 0;
  failure_.reset();
  emit changed();
  runDetached(QStringLiteral("ChannelAttachmentTile.download"), downloadTask());
}

QCoro::Task<void> ChannelAttachmentTileModel::downloadTask() {
  // The model can be destroyed while the coroutine is suspended, so after the await members may be
  // used only once current() has passed.
  QPointer<ChannelAttachmentTileModel> self(this);
  const quint64 generation = generation_;
  const auto current = [self, generation] { return self && self->generation_ == generation; };
  media::BlobProgress onProgress = [self, current](qint64 done, qint64 total) {
    // Without a known total there is no fraction to show. With one, 256 of 1024 bytes gives 0.25.
    if (!current() || total <= 0) return;
    self->progress_ = qreal(done) / qreal(total);
    emit self->changed();
  };
  std::optional<QDateTime> expiresAt;
  if (attachment_.expiresAt.isValid()) expiresAt = attachment_.expiresAt;
  std::optional<AttachmentFailureKind> failed;
  bool paused = false;
  try {
    // The returned path is not used; lookUp() below asks for the stored copy instead.
    co_await ports_.download(channelId_, attachment_.filename, messageId_, attachment_.size, attachment_.storageKey,
                             expiresAt, std::move(onProgress));
  } catch (const media::DownloadPausedException&) {
    // A pause is not a failure: failure_ stays empty and the tile goes back to offering the
    // download.
    paused = true;
  } catch (const media::AttachmentTransferFailure& failure) {
    failed = failure.kind();
    log::failure(logCategory(), QStringLiteral("a channel attachment's download"), QString::fromUtf8(failure.what()));
  } catch (const std::exception& error) {
    failed = AttachmentFailureKind::failed;
    log::failure(logCategory(), QStringLiteral("a channel attachment's download"), QString::fromUtf8(error.what()));
  } catch (...) {
    failed = AttachmentFailureKind::failed;
  }
  if (!current()) co_return;
  downloading_ = false;
  failure_ = failed;
  if (paused && ports_.downloadsPaused) ports_.downloadsPaused();
  if (!failed && !paused) lookUp();
  emit changed();
}

QUrl ChannelAttachmentTileModel::pictureUrl(qreal ratio) const {
  if (!local_) return {};
  return media::BoundedImage::forBox(*local_, size_, ratio).url();
}

QList<design::RowAction> ChannelAttachmentTileModel::menuWith(const QList<design::RowAction>& rowVerbs,
                                                              const l10n::AppLocalizations& texts) {
  if (!local_) return {};
  QPointer<ChannelAttachmentTileModel> self(this);
  design::RowAction open;
  open.label = texts.text("chatOpen");
  open.icon = QStringLiteral("open_in_new");
  open.key = QStringLiteral("channel-photo-open");
  open.onSelected = [self] {
    // The menu entry can be chosen after the tile has gone or changed. Without the overlay check,
    // tap() might start a download or cancel an upload instead of opening the picture.
    if (self && self->overlay() == ChannelTileOverlay::none) self->tap();
  };
  design::RowAction save;
  save.label = texts.text("chatSaveAs");
  save.icon = QStringLiteral("save");
  save.key = QStringLiteral("channel-photo-save-as");
  save.onSelected = [self] {
    if (self) self->saveAs();
  };
  QList<design::RowAction> menu{open, save};
  menu.append(rowVerbs);
  return menu;
}

void ChannelAttachmentTileModel::saveAs() {
  if (!local_ || !ports_.saveAs) return;
  runDetached(QStringLiteral("ChannelAttachmentTile.saveAs"),
              ports_.saveAs(*local_, media::sanitizeFilename(attachment_.filename)));
}

}  // namespace ravok::servers
