/*
 * Runs one tile over time: it keeps the inputs and the learnt state together, and each visible
 * change ends in touch(), which makes bound views read the properties again. The first setInputs()
 * looks up stored files and launches the thumbnail fetch and the automatic download; later ones
 * either refresh the face or start over. The work runs in detached coroutines on shared members,
 * so after a suspension the code must check that the model still exists, and often that the inputs
 * still match, before it writes. Taps lead to a retry, a manual download or reveal(), which picks
 * the viewer or the sheet.
 */
#include "shared/threads/attachment_tile_model.h"

#include <QQmlEngine>
#include <QUuid>
#include <chrono>

#include "core/base/task.h"
#include "core/media/attachment_failure.h"
#include "core/media/bounded_image.h"
#include "core/media/safe_file_name.h"
#include "shared/design/thread/message_time.h"
#include "shared/text/text_helpers.h"
#include "shared/threads/open_received_file.h"

namespace ravok::chats {

using ::chat::v1::Attachment;

namespace {

// Takes the notice by value so that the coroutine owns it after explain() has returned; the
// presenter is only referenced and must outlive the wait.
QCoro::Task<void> showExplainer(design::OverlayPresenter& overlays, design::NoticeSpec notice) {
  co_await overlays.showNotice(std::move(notice));
}

// The table of `locale`, English before a language is known.
l10n::AppLocalizations textsFor(const QString& locale) {
  return l10n::AppLocalizations::lookup(l10n::isSupported(locale) ? locale : QStringLiteral("en"));
}

design::RowAction rowAction(QString label, QString icon, QString key, std::function<void()> onSelected,
                            bool dividerAfter = false) {
  design::RowAction action;
  action.label = std::move(label);
  action.icon = std::move(icon);
  action.key = std::move(key);
  action.onSelected = std::move(onSelected);
  action.dividerAfter = dividerAfter;
  return action;
}

}  // namespace

// The tag is made once per model, so two tiles over the same attachment still differ. The callback
// holds a bare `this` and must not outlive the model; gone_ is the last member declared and so is
// destroyed before the state the callback reads.
AttachmentTileModel::AttachmentTileModel(TileServices services, QObject* parent)
    : QObject(parent), services_(services), heroTag_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  // Heard on the main thread as the file goes, before any view could ask for it again.
  gone_ = services_.media.whenFileGone([this](const QString& path) { letGo(path); });
}

void AttachmentTileModel::letGo(const QString& path) {
  const bool file = state_.file == path;
  const bool thumb = state_.thumb == path;
  if (!file && !thumb) return;
  if (file) {
    state_.file.reset();
    // The verdict was about the file that has just gone; left set, it would keep drawing the video
    // as a file row.
    state_.unplayable = false;
    // Nothing is fetched again by itself: the file may have gone with its thread, or been cleared
    // from the storage page; a tap downloads it.
    state_.thumb = lookup(inputs_.attachment.thumbstoragekey());
  }
  // Compared afresh instead of using `thumb`, because the lookup above may have replaced the
  // thumbnail, and the gone path must not survive in either case.
  if (state_.thumb == path) state_.thumb.reset();
  touch();
}

// Call it once the state is consistent, as directly connected handlers run inside the emit. The
// text functions such as labelIn() take a revision they ignore, so that a binding passing it is
// evaluated again after each bump.
void AttachmentTileModel::touch() {
  ++revision_;
  emit changed();
}

std::optional<QString> AttachmentTileModel::lookup(const std::string& key) const {
  // An empty key means there is nothing to look for, as with an own attachment still waiting for
  // its upload.
  if (key.empty()) return std::nullopt;
  return services_.media.storedFile(QString::fromStdString(key), inputs_.owner);
}

void AttachmentTileModel::setInputs(TileInputs inputs) {
  if (!started_) {
    inputs_ = std::move(inputs);
    started_ = true;
    start();
    return;
  }
  // Has to be worked out before the move below overwrites the old inputs. When only `uploadsAhead`
  // drops from 3 to 2, the files are the same, and a running download's progress or a recorded
  // failure stays as it is.
  const bool sameFiles = inputs.attachment.storagekey() == inputs_.attachment.storagekey() &&
                         inputs.attachment.thumbstoragekey() == inputs_.attachment.thumbstoragekey() &&
                         inputs.owner == inputs_.owner;
  inputs_ = std::move(inputs);
  if (sameFiles) {
    touch();
    return;
  }
  state_.file = lookup(inputs_.attachment.storagekey());
  // A thumbnail is looked up only without a full file; letGo() looks it up later if that file
  // disappears.
  state_.thumb = state_.file ? std::nullopt : lookup(inputs_.attachment.thumbstoragekey());
  state_.progress.reset();
  state_.failure.reset();
  state_.unplayable = false;
  touch();
  runDetached(QStringLiteral("AttachmentTile.plays"), askPlays());
  // Taken after the lookup, since a stored file decides whether the window applies at all.
  const bool past = isPastWindowAt(inputs_, state_, now());
  if (!state_.file && !state_.thumb && !past) runDetached(QStringLiteral("AttachmentTile.thumbnail"), fetchThumbnail());
  if (!state_.file && !past) runDetached(QStringLiteral("AttachmentTile.auto"), maybeAutoDownload());
}

void AttachmentTileModel::start() {
  state_.file = lookup(inputs_.attachment.storagekey());
  runDetached(QStringLiteral("AttachmentTile.plays"), askPlays());
  // With the full file stored there is nothing to fetch, and past the window neither the thumbnail
  // nor the download is requested. The file lookup must come first because the window check
  // depends on it.
  if (state_.file || isPastWindowAt(inputs_, state_, now())) return touch();
  state_.thumb = lookup(inputs_.attachment.thumbstoragekey());
  touch();
  if (!state_.thumb) runDetached(QStringLiteral("AttachmentTile.thumbnail"), fetchThumbnail());
  runDetached(QStringLiteral("AttachmentTile.auto"), maybeAutoDownload());
}

QCoro::Task<void> AttachmentTileModel::fetchThumbnail() {
  if (isFileKind(inputs_.attachment)) co_return;
  QPointer<AttachmentTileModel> self(this);
  // Copies, because setInputs() may replace the inputs while the fetch is suspended; they are what
  // the answer is compared with.
  const std::string key = inputs_.attachment.thumbstoragekey();
  const media::MediaOwner owner = inputs_.owner;
  const std::optional<QString> thumb = co_await services_.media.thumbnail(inputs_.attachment, owner);
  // `self` has to be tested first: the later conditions read members, which are gone if the model
  // was destroyed during the wait.
  if (!self || state_.file || inputs_.attachment.thumbstoragekey() != key || !(inputs_.owner == owner)) co_return;
  if (!thumb) co_return;
  state_.thumb = thumb;
  touch();
}

// Only ever sets the flag; clearing it is left to setInputs() and letGo(). Once set, asFile()
// turns true, and a tap leads to the reveal sheet instead of the video viewer.
QCoro::Task<void> AttachmentTileModel::askPlays() {
  if (!isVideoKind(inputs_.attachment) || !state_.file) co_return;
  const QString file = *state_.file;
  if (services_.platform.playsVideo() || state_.file != file) co_return;
  state_.unplayable = true;
  touch();
}

QCoro::Task<void> AttachmentTileModel::maybeAutoDownload() {
  if (!services_.media.hasDownloadPolicy() || !canDownloadNow(inputs_, state_, now())) co_return;
  QPointer<AttachmentTileModel> self(this);
  const bool allowed = co_await services_.media.shouldAutoDownload();
  // Checked again because the tile may have changed while the policy was asked: a tap in the
  // meantime sets the progress, and a second download must not start beside it.
  if (!self || !allowed || !canDownloadNow(inputs_, state_, now())) co_return;
  co_await downloadNow(false);
}

QCoro::Task<void> AttachmentTileModel::downloadNow(bool manual) {
  QPointer<AttachmentTileModel> self(this);
  // Set before the first suspension, this also serves as the running mark: canDownloadNow() and
  // tapDownloads() refuse while it holds a value. This method does not check for itself, so
  // callers must.
  state_.progress = 0.0;
  state_.failure.reset();
  touch();
  auto progress = [self](qint64 received, qint64 total) {
    // A total of zero or less gives no usable fraction, and a late report after the progress was
    // cleared must not bring the bar back. 256 of 1024 bytes gives 0.25.
    if (!self || total <= 0 || !self->state_.progress) return;
    self->state_.progress = double(received) / double(total);
    self->touch();
  };
  // The handlers write only to these locals, since the model may be gone by then; members are
  // touched after the `self` check below.
  std::optional<AttachmentFailureKind> failed;
  bool paused = false;
  bool done = false;
  try {
    co_await services_.media.download(inputs_.attachment, inputs_.owner, std::move(progress));
    done = true;
  } catch (const media::DownloadPausedException&) {
    paused = true;
  } catch (const media::AttachmentTransferFailure& failure) {
    // An automatic attempt drops a plain `failed`, so the tile returns to its download mark, but
    // other kinds are kept whoever started it, because they change what the tile offers.
    if (failure.kind() != AttachmentFailureKind::failed || manual) failed = failure.kind();
  } catch (...) {
    if (manual) failed = AttachmentFailureKind::failed;
  }
  if (!self) co_return;
  state_.progress.reset();
  if (done) {
    // Looked up under the current key instead of using the path the download returns, so inputs
    // that changed meanwhile get their own file or none.
    state_.file = lookup(inputs_.attachment.storagekey());
    touch();
    co_await askPlays();
    co_return;
  }
  // Empty after a pause or a silent automatic failure, which shows the plain download mark and not
  // the retry.
  state_.failure = failed;
  touch();
  if (paused && manual) services_.overlays.showToast(qtTrId("chatStorageLowToast"), true, QString());
}

// Mirrors the branches of tap(); change the two together, or the tile will offer taps that do
// nothing.
bool AttachmentTileModel::tappable() const {
  if (inputs_.canRetry || state_.file) return true;
  return tapDownloads(inputs_, state_, now());
}

void AttachmentTileModel::tap() {
  // Comes before the stored file: a failed own send is retried on tap even if its file could be
  // opened.
  if (inputs_.canRetry) {
    if (onRetry) onRetry();
    return;
  }
  if (state_.file) {
    runDetached(QStringLiteral("AttachmentTile.reveal"), reveal());
    return;
  }
  if (tapDownloads(inputs_, state_, now())) runDetached(QStringLiteral("AttachmentTile.download"), downloadNow(true));
}

void AttachmentTileModel::cancelUpload() {
  // canCancel() also checks that a handler is set; calling an empty std::function would throw.
  if (canCancel()) onCancel();
}

QCoro::Task<void> AttachmentTileModel::reveal() {
  QPointer<AttachmentTileModel> self(this);
  // Asks again right before opening, so a video found unplayable now goes to the sheet. The file
  // is tested only afterwards, as it may be missing by then.
  if (isVideoKind(inputs_.attachment) && !state_.unplayable) {
    co_await askPlays();
    if (!self) co_return;
  }
  if (!state_.file) co_return;
  if (asFile()) {
    co_await showRevealSheet();
    co_return;
  }
  if (isVideoKind(inputs_.attachment)) {
    emit openVideo(*state_.file, fileName());
    co_return;
  }
  // A ratio of 0 stands for unknown sides; 4000 × 3000 passes about 1.33, without the tile's
  // clamp.
  emit openPhoto(*state_.file, photoAspectRatio(inputs_.attachment).value_or(0), heroTag_);
}

// The actions capture the services and copies of the strings, not the model, so they still work if
// the tile goes while the menu is open. The services must outlive them.
QList<design::RowAction> AttachmentTileModel::revealActions(const QString& copy) {
  QPointer<AttachmentTileModel> self(this);
  design::OverlayPresenter* overlays = &services_.overlays;
  media::MediaPlatform* platform = &services_.platform;
  const QString name = QString::fromStdString(inputs_.attachment.filename());
  // The named copy, never the stored file: the desktop would sniff an extension-less file's content
  // to choose a program and skip its warning for runnable types.
  auto open = [overlays, platform, copy] {
    runDetached(QStringLiteral("AttachmentTile.open"), openReceivedFile(*overlays, copy, *platform));
  };
  auto save = [platform, copy, name] {
    runDetached(QStringLiteral("AttachmentTile.save"), platform->saveAs(copy, name));
  };
  auto folder = [platform, copy] {
    runDetached(QStringLiteral("AttachmentTile.folder"), platform->showInFolder(copy));
  };
  return {rowAction(qtTrId("chatOpen"), QStringLiteral("open_in_new"), QStringLiteral("attachment-open"), open),
          rowAction(qtTrId("chatSaveAs"), QStringLiteral("save"), QStringLiteral("attachment-save-as"), save),
          rowAction(qtTrId("chatShowInFolder"), QStringLiteral("folder"), QStringLiteral("attachment-show-in-folder"),
                    folder, true)};
}

QCoro::Task<void> AttachmentTileModel::showRevealSheet() {
  const std::optional<QString> copy =
      services_.media.openableCopy(QString::fromStdString(inputs_.attachment.filename()), inputs_.owner,
                                   QString::fromStdString(inputs_.attachment.storagekey()));
  if (!copy) co_return;
  design::RowActionsSpec sheet;
  sheet.actions = revealActions(*copy);
  co_await services_.overlays.showRowActions(std::move(sheet));
}

QList<design::RowAction> AttachmentTileModel::tileActions() {
  QList<design::RowAction> actions;
  // Without a stored file the list stays empty, message actions included, and showMenu() then
  // opens nothing.
  if (!state_.file) return actions;
  if (asFile()) {
    const std::optional<QString> copy =
        services_.media.openableCopy(QString::fromStdString(inputs_.attachment.filename()), inputs_.owner,
                                     QString::fromStdString(inputs_.attachment.storagekey()));
    if (copy) actions = revealActions(*copy);
  } else {
    QPointer<AttachmentTileModel> self(this);
    // Unlike saving, opening goes through the model for its viewer signals, so it does nothing
    // once the tile is gone.
    auto open = [self] {
      if (self) runDetached(QStringLiteral("AttachmentTile.reveal"), self->reveal());
    };
    media::MediaPlatform* platform = &services_.platform;
    const QString file = *state_.file;
    const QString name = QString::fromStdString(inputs_.attachment.filename());
    auto save = [platform, file, name] {
      runDetached(QStringLiteral("AttachmentTile.save"), platform->saveAs(file, name));
    };
    actions = {
        rowAction(qtTrId("chatOpen"), QStringLiteral("open_in_new"), QStringLiteral("attachment-open"), open),
        rowAction(qtTrId("chatSaveAs"), QStringLiteral("save"), QStringLiteral("attachment-save-as"), save, true)};
  }
  return actions + messageActions;
}

void AttachmentTileModel::showMenu(QQuickItem* context, const QVariant& at) {
  QList<design::RowAction> actions = tileActions();
  if (actions.isEmpty()) return;
  design::RowActionsSpec menu;
  menu.context = context;
  menu.actions = std::move(actions);
  // A value that holds no point leaves the menu's position at its default.
  if (at.canConvert<QPointF>()) menu.at = at.toPointF();
  runDetached(QStringLiteral("AttachmentTile.menu"), services_.overlays.showActionsMenu(std::move(menu)));
}

void AttachmentTileModel::explain() {
  design::NoticeSpec notice;
  notice.title = qtTrId("chatWhereThePhotoWent");
  notice.buttonLabel = qtTrId("chatGotIt");
  notice.message = qtTrId(inputs_.inChannel ? "chatWhyChannel" : "chatWhyConversation") + QStringLiteral("\n\n") +
                   qtTrId("chatWhyKept");
  runDetached(QStringLiteral("AttachmentTile.explain"), showExplainer(services_.overlays, std::move(notice)));
}

QString AttachmentTileModel::image() const {
  switch (tileImage(inputs_, state_)) {
    case TileImage::unreadable:
      return QStringLiteral("unreadable");
    case TileImage::image:
      return QStringLiteral("image");
    case TileImage::blurhash:
      return QStringLiteral("blurhash");
    case TileImage::thumbnail:
      return QStringLiteral("thumbnail");
  }
  return {};
}

// Follows the choice made by tileImage(), so a stored video's own path is never handed out as a
// picture.
QString AttachmentTileModel::picture() const {
  const TileImage shown = tileImage(inputs_, state_);
  if (shown == TileImage::image) return state_.file.value_or(QString());
  if (shown == TileImage::thumbnail) return state_.thumb.value_or(QString());
  return {};
}

MediaViewerActions* AttachmentTileModel::viewerActions() {
  if (!state_.file) return nullptr;
  TileMedia* media = &services_.media;
  const QString name = QString::fromStdString(inputs_.attachment.filename());
  const media::MediaOwner owner = inputs_.owner;
  const QString key = QString::fromStdString(inputs_.attachment.storagekey());
  // The named copy is made only when this is called. It captures values and the media service, so
  // it does not depend on the tile still being there.
  auto copy = [media, name, owner, key] { return media->openableCopy(name, owner, key); };
  auto* actions = new MediaViewerActions(*state_.file, name, copy, services_.platform, services_.overlays);
  // The object has no parent, so ownership is given to the QML engine, which frees it once it is
  // no longer referenced. Each call makes a new one.
  QQmlEngine::setObjectOwnership(actions, QQmlEngine::JavaScriptOwnership);
  return actions;
}

VideoViewerModel* AttachmentTileModel::videoPlayer() {
  if (!state_.file) return nullptr;
  auto* player = new VideoViewerModel(*state_.file, fileName());
  player->keepAwakeWith(services_.awake);
  QQmlEngine::setObjectOwnership(player, QQmlEngine::JavaScriptOwnership);
  return player;
}

QUrl AttachmentTileModel::pictureUrl(qreal width, qreal height, qreal ratio) const {
  const QString file = picture();
  if (file.isEmpty()) return {};
  return media::BoundedImage::forBox(file, QSizeF(width, height), ratio).url();
}

QString AttachmentTileModel::fileName() const {
  return media::sanitizeFilename(QString::fromStdString(inputs_.attachment.filename()));
}

QString AttachmentTileModel::durationText() const {
  // Zero means no known length and gives no text; otherwise the value is in milliseconds, so 90500
  // is 90.5 seconds.
  if (inputs_.attachment.duration() == 0) return {};
  return text::formatDuration(std::chrono::milliseconds(qint64(inputs_.attachment.duration())));
}

// The time is read at each call, so a window that has run out shows only when the binding is next
// evaluated.
QString AttachmentTileModel::labelIn(const QString& locale, int) const {
  return tileLabel(inputs_, state_, now(), services_.enterSends, textsFor(locale));
}

QString AttachmentTileModel::subtitleIn(const QString& locale, int) const {
  return fileSubtitle(inputs_, state_, now(), textsFor(locale));
}

QString AttachmentTileModel::stampIn(const QString& locale, int) const {
  const l10n::AppLocalizations texts = textsFor(locale);
  // Uses the locale of the table found, not the one asked for, so an unsupported locale gets its
  // time and its edited mark both in English.
  return design::messageTimeText(QDateTime::fromMSecsSinceEpoch(inputs_.sentAtMs), texts.localeName(), false,
                                 inputs_.edited ? texts.text("chatEdited") : QString());
}

QString AttachmentTileModel::queueTextIn(const QString& locale, int) const {
  return textsFor(locale).text("chatQueueAhead").arg(inputs_.uploadsAhead);
}

}  // namespace ravok::chats
