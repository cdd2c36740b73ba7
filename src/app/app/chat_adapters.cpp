/*
 * Connects the chat features' ports to the app's services and the window's overlays. For a
 * forward, the surface picks the targets and shows the progress, while the reads, downloads and
 * sends pass through thin adapters to the database, the downloaders and the send pipeline. The
 * picker and the preview work alike: a model is made, lent to QML as `viewModel`, and asked for
 * its result once the dialog has closed. The services are held by reference and have to outlive
 * the adapters.
 */
#include "app/chat_adapters.h"

#include "core/base/task.h"
#include "core/storage/community_cache.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/face_directory_store.h"
#include "features/chat/forward_progress.h"
#include "shared/threads/media_preview.h"

namespace ravok::app {

namespace {

const QUrl kPreview(QStringLiteral("qrc:/qt/qml/Ravok/App/MediaPreviewSurface.qml"));
// The dialog and the page below are two looks over the same picker model; pickTargets chooses
// between them.
const QUrl kPickerDialog(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/ForwardPickerDialog.qml"));
const QUrl kPickerPage(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/ForwardPickerPage.qml"));
const QUrl kProgress(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/ForwardProgressDialog.qml"));

// The downloaded file's bytes, read on a worker.
QCoro::Task<QByteArray> fileBytes(QString path) {
  // Kept in the coroutine's frame, so the file object outlasts the read that is awaited on it.
  const media::PickedFile file = media::PickedFile::onDisk(path);
  co_return co_await file.bytes();
}

}  // namespace

// Looks the language up on each call and keeps nothing. A null pointer gives an empty name, and a
// name that isSupported refuses is replaced by "en".
l10n::AppLocalizations textsNow(const l10n::Translations* translations) {
  const QString language = translations ? translations->localeName() : QString();
  return l10n::AppLocalizations::lookup(l10n::isSupported(language) ? language : QStringLiteral("en"));
}

ServicePeerState::ServicePeerState(media::FaceDirectory& faces, sync::BlockList& blocks, QString peerId)
    : faces_(faces), blocks_(blocks), peerId_(std::move(peerId)) {}

// An empty id is answered with false without asking the directory; blocked() treats it the same
// way with the block list.
bool ServicePeerState::deleted(const QString& userId) const { return !userId.isEmpty() && faces_.knownDeleted(userId); }

bool ServicePeerState::blocked(const QString& userId) const { return !userId.isEmpty() && blocks_.isBlocked(userId); }

// Joins two sources into one subscription. The listener gets no details, only that something
// changed, so it has to ask deleted() and blocked() again. Block list changes are passed on
// whichever user they concern; deletion is watched for the one peer.
Subscription ServicePeerState::changes(std::function<void()> listener) {
  auto blocks = std::make_shared<Subscription>(blocks_.changes().listen([listener](const auto&) { listener(); }));
  std::shared_ptr<media::FaceSubscription> deletion;
  // A group has no single peer, so nothing is watched and `deletion` stays null, which the cancel
  // below checks for.
  if (!peerId_.isEmpty()) {
    deletion =
        std::make_shared<media::FaceSubscription>(faces_.watchDeleted(peerId_, [listener](bool) { listener(); }));
  }
  // Holding both handles through shared pointers makes this closure copyable, and each copy
  // cancels the same two subscriptions.
  return Subscription([blocks, deletion] {
    blocks->cancel();
    if (deletion) deletion->cancel();
  });
}

// Waits until the dialog has closed. The answer is nullopt when the model was not finished,
// otherwise the model's own result.
QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> OverlayMediaPreview::present(
    QString text, QList<media::PickedFile> files) {
  // Goes on a later turn: the dialog's view still reads it while it closes.
  const design::SurfaceModel<chats::MediaPreviewModel> model(
      new chats::MediaPreviewModel(textsNow(translations_), files, text, community_));
  design::DialogSpec setup;
  setup.content.url = kPreview;
  // Lends the pointer under the property name the QML expects; `model` in this frame remains the
  // owner.
  setup.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await overlays_.showDesignDialog(std::move(setup));
  // Closed from outside (Escape, the scrim) counts as discarding.
  if (!model->isFinished()) co_return std::nullopt;
  co_return model->result();
}

// Uses the pipeline's general send, with its third argument empty and its last flag set; the verbs
// below have pipeline calls of their own. All of them return the pipeline's task directly, so the
// moved arguments must not be used afterwards.
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::sendForwardedText(QString conversationId, QString text) {
  return pipeline_.send(std::move(conversationId), std::move(text), std::nullopt, true);
}
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::forwardTextIntoChannel(QString channelId, QString text) {
  return pipeline_.forwardTextIntoChannel(std::move(channelId), std::move(text));
}
// Passes no bytes, only the source's channel and storage key, so this route needs no download
// first.
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::forwardChannelAttachment(QString caption,
                                                                                    QString destChannelId,
                                                                                    QString sourceChannelId,
                                                                                    QString sourceStorageKey) {
  return pipeline_.forwardChannelAttachment(std::move(caption), std::move(destChannelId), std::move(sourceChannelId),
                                            std::move(sourceStorageKey));
}
// Takes the file's bytes, so the caller must have them in hand before the send.
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::forwardAttachmentIntoChannel(
    QString caption, QString channelId, QByteArray bytes, QString serverId, chat::v1::Attachment source) {
  return pipeline_.forwardAttachmentIntoChannel(std::move(caption), std::move(channelId), std::move(bytes),
                                                std::move(serverId), std::move(source));
}
// Also needs the bytes, but goes to a conversation. The order differs from the channel verb above:
// source, caption, bytes.
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::forwardAttachmentAcrossSurface(QString conversationId,
                                                                                          chat::v1::Attachment source,
                                                                                          QString caption,
                                                                                          QByteArray bytes) {
  return pipeline_.forwardAttachmentAcrossSurface(std::move(conversationId), std::move(source), std::move(caption),
                                                  std::move(bytes));
}
// Sends from the attachment's description alone, without bytes, unlike the verb above.
QCoro::Task<sync::MessageSendResult> PipelineForwardSends::forwardAttachment(QString conversationId,
                                                                             chat::v1::Attachment source,
                                                                             QString caption) {
  return pipeline_.forwardAttachment(std::move(conversationId), std::move(source), std::move(caption));
}

QCoro::Task<QByteArray> DownloaderForwardDownloads::storedAttachment(chat::v1::Attachment attachment,
                                                                     sync::MediaOwner owner) {
  // The two layers each have their own owner type. The fields are matched by position, so the
  // order surface, conversation, message has to be kept.
  const media::MediaOwner stored{owner.surface, owner.conversationId, owner.messageId};
  const QString path = co_await downloads_.download(std::move(attachment), stored);
  co_return co_await fileBytes(path);
}

QCoro::Task<QByteArray> DownloaderForwardDownloads::channelAttachment(QString channelId, QString fileName,
                                                                      QString messageId, qint64 size,
                                                                      QString storageKey) {
  // Passes neither an expiry nor a progress callback, so the downloader's defaults apply; the
  // channel tiles pass both.
  const QString path = co_await channels_.download(std::move(channelId), std::move(fileName), std::move(messageId),
                                                   size, std::move(storageKey));
  co_return co_await fileBytes(path);
}

QCoro::Task<std::vector<storage::Conversation>> StoreForwardReads::conversations() {
  // The query is a plain function of the connection, and `run` supplies that connection. The
  // connection should not be kept beyond the call. The other database reads below have the same
  // shape.
  auto read = [](storage::Connection& db) { return storage::getConversations(db); };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<QHash<QString, storage::FaceNames>> StoreForwardReads::userNames(QStringList ids) {
  // The ids are copied into the closure, so the query has its own list. The "user" kind limits the
  // lookup to people's names.
  auto read = [ids](storage::Connection& db) { return storage::faceDirectoryNames(db, QStringLiteral("user"), ids); };
  co_return co_await database_.run(std::move(read));
}

// Goes to the database itself. heldChannels() and allChannels() ask `source_`, which was built
// over this object, so answering from `source_` here would lead back to this method.
QCoro::Task<std::vector<storage::ForwardChannelDest>> StoreForwardReads::held() {
  auto read = [](storage::Connection& db) { return storage::forwardChannelDestinations(db); };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<std::vector<storage::CachedServer>> StoreForwardReads::cachedServers() {
  auto read = [](storage::Connection& db) { return storage::cachedServers(db); };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<QSet<QString>> StoreForwardReads::serversWithCachedChannels() {
  auto read = [](storage::Connection& db) { return storage::serversWithCachedChannels(db); };
  co_return co_await database_.run(std::move(read));
}

// The one read here that asks the server API instead of the database, so it depends on the
// network.
QCoro::Task<QList<network::ChannelSummary>> StoreForwardReads::listChannels(QString serverId) {
  return servers_.listChannels(std::move(serverId));
}

// The view is held weakly: mounted() turns false when the page is destroyed.
OverlayForwardSurface::OverlayForwardSurface(design::OverlayPresenter& overlays, chats::ForwardPickerReads& reads,
                                             QPointer<QObject> view, bool desktopSurfaces)
    : overlays_(overlays), reads_(reads), view_(std::move(view)), desktopSurfaces_(desktopSurfaces) {}

// Ends a progress dialog that is still up when the run is dropped; its barrier cannot be used to
// dismiss it.
OverlayForwardSurface::~OverlayForwardSurface() { closeProgress(); }

QCoro::Task<std::optional<std::vector<chats::ForwardTarget>>> OverlayForwardSurface::pickTargets(bool fromChannel,
                                                                                                 bool hasAttachment,
                                                                                                 QString preview) {
  const design::SurfaceModel<chats::ForwardPickerModel> model(
      new chats::ForwardPickerModel(reads_, std::move(preview), fromChannel, hasAttachment, desktopSurfaces_));
  design::DialogSpec setup;
  // Both forms go through the same presenter call and the same wait; only the QML differs. With
  // `desktopSurfaces_` false the full page is loaded.
  setup.content.url = desktopSurfaces_ ? kPickerDialog : kPickerPage;
  setup.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await overlays_.showDesignDialog(std::move(setup));
  // Leaving the picker unfinished gives nullopt, which the caller can tell apart from a finished
  // choice.
  if (!model->isFinished()) co_return std::nullopt;
  co_return model->result();
}

// Returns at once, leaving the dialog open in a detached task, so the forward can go on and change
// its line. The progress object has no parent; that task deletes it.
void OverlayForwardSurface::showProgress(const QString& line) {
  auto* progress = new chats::ForwardProgress;
  progress->setLine(line);
  progress_ = progress;
  design::DialogSpec setup;
  setup.content.url = kProgress;
  setup.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(progress)}};
  // A click outside must not close it, because the work continues; closeProgress() ends it.
  setup.barrierDismissible = false;
  // Everything the task needs arrives as parameters and nothing refers to this surface, so the
  // surface may be destroyed before the dialog has finished closing.
  auto shown = [](design::OverlayPresenter& overlays, design::DialogSpec setup,
                  QPointer<QObject> progress) -> QCoro::Task<void> {
    co_await overlays.showDesignDialog(std::move(setup));
    // Deleted on a later turn of the event loop, as the closing view may still read it. The weak
    // pointer covers an object that is already gone.
    if (progress) progress->deleteLater();
  };
  runDetached(QStringLiteral("forward progress"), shown(overlays_, std::move(setup), progress_));
}

// Casting a null pointer gives null, so a line that comes after closeProgress() is ignored.
void OverlayForwardSurface::updateProgress(const QString& line) {
  if (auto* progress = qobject_cast<chats::ForwardProgress*>(progress_.data())) progress->setLine(line);
}

// Only asks the dialog to close; the detached task deletes the object afterwards. Clearing the
// pointer makes a second call do nothing, as when the run closes the dialog and the destructor
// calls this again.
void OverlayForwardSurface::closeProgress() {
  if (auto* progress = qobject_cast<chats::ForwardProgress*>(progress_.data())) progress->close();
  progress_.clear();
}

void forwardStoredMessage(std::shared_ptr<PickerForwardRun> run, const storage::Message& message) {
  const chats::ForwardSource source = chats::forwardSourceOf(message);
  // Text wins over the file name: content "hi" with a file a.pdf previews as "hi", empty content
  // with the same file as "a.pdf", and empty content without a file as an empty preview.
  const QString preview = message.content.isEmpty() && source.attachment
                              ? QString::fromStdString(source.attachment->filename())
                              : message.content;
  auto keep = [run](chats::ForwardSource source, QString preview) -> QCoro::Task<void> {
    co_await chats::forwardWithPicker(run->surface, run->forwarder, run->texts, std::move(source), std::move(preview));
  };
  runDetached(QStringLiteral("forward"), keep(source, preview));
}

}  // namespace ravok::app
