#pragma once
// The chat page's ports over the app's services: the peer's deleted and blocked marks (face
// directory and block list), the media preview, the forward picker and the forward run's dialogs
// as overlays of the window's presenter, toasts, and the send pipeline's and the downloaders'
// forwarding verbs. Texts chosen here follow the UI's language at the moment they are shown.
//
// Main thread. The adapters hold references: the services outlive every chat page; a surface
// answer that arrives after its page is gone is dropped by the page (it guards itself).

#include <QPointer>
#include <functional>
#include <memory>

#include "core/media/attachment_downloader.h"
#include "core/media/face_directory.h"
#include "core/network/server_api.h"
#include "core/storage/app_database.h"
#include "core/sync/block_list.h"
#include "core/sync/message_send_pipeline.h"
#include "features/chat/chat_view_model.h"
#include "features/chat/forward_picker.h"
#include "features/chat/forwarding.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {

// The texts of the UI's language now (English when none is installed).
l10n::AppLocalizations textsNow(const l10n::Translations* translations);

class ServicePeerState final : public chats::PeerState {
 public:
  // `peerId`: the direct peer whose deletion is watched (empty for a group).
  ServicePeerState(media::FaceDirectory& faces, sync::BlockList& blocks, QString peerId);
  bool deleted(const QString& userId) const override;
  bool blocked(const QString& userId) const override;
  Subscription changes(std::function<void()> listener) override;

 private:
  media::FaceDirectory& faces_;
  sync::BlockList& blocks_;
  QString peerId_;
};

class OverlayMediaPreview final : public chats::MediaPreviewDoor {
 public:
  // `community`: a channel's files (the channel surface's caps).
  OverlayMediaPreview(design::OverlayPresenter& overlays, const l10n::Translations* translations,
                      bool community = false)
      : overlays_(overlays), translations_(translations), community_(community) {}
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString text,
                                                                             QList<media::PickedFile> files) override;

 private:
  design::OverlayPresenter& overlays_;
  const l10n::Translations* translations_;
  bool community_ = false;
};

class OverlayChatToasts final : public chats::ChatToasts {
 public:
  explicit OverlayChatToasts(design::OverlayPresenter& overlays) : overlays_(overlays) {}
  void toast(const QString& line, bool failure) override { overlays_.showToast(line, failure, QString()); }

 private:
  design::OverlayPresenter& overlays_;
};

class PipelineForwardSends final : public chats::ForwardSends {
 public:
  explicit PipelineForwardSends(sync::MessageSendPipeline& pipeline) : pipeline_(pipeline) {}
  QCoro::Task<sync::MessageSendResult> sendForwardedText(QString conversationId, QString text) override;
  QCoro::Task<sync::MessageSendResult> forwardTextIntoChannel(QString channelId, QString text) override;
  QCoro::Task<sync::MessageSendResult> forwardChannelAttachment(QString caption, QString destChannelId,
                                                                QString sourceChannelId,
                                                                QString sourceStorageKey) override;
  QCoro::Task<sync::MessageSendResult> forwardAttachmentIntoChannel(QString caption, QString channelId,
                                                                    QByteArray bytes, QString serverId,
                                                                    chat::v1::Attachment source) override;
  QCoro::Task<sync::MessageSendResult> forwardAttachmentAcrossSurface(QString conversationId,
                                                                      chat::v1::Attachment source, QString caption,
                                                                      QByteArray bytes) override;
  QCoro::Task<sync::MessageSendResult> forwardAttachment(QString conversationId, chat::v1::Attachment source,
                                                         QString caption) override;

 private:
  sync::MessageSendPipeline& pipeline_;
};

// The plaintext from the stored copy or a download, read from the file the downloader answers with.
class DownloaderForwardDownloads final : public chats::ForwardDownloads {
 public:
  DownloaderForwardDownloads(media::AttachmentDownloader& downloads, media::ChannelAttachmentDownloader& channels)
      : downloads_(downloads), channels_(channels) {}
  QCoro::Task<QByteArray> storedAttachment(chat::v1::Attachment attachment, sync::MediaOwner owner) override;
  QCoro::Task<QByteArray> channelAttachment(QString channelId, QString fileName, QString messageId, qint64 size,
                                            QString storageKey) override;

 private:
  media::AttachmentDownloader& downloads_;
  media::ChannelAttachmentDownloader& channels_;
};

class StoreForwardReads final : public chats::ForwardPickerReads, public chats::ForwardChannelReads {
 public:
  StoreForwardReads(storage::AppDatabase& database, network::ServerApi& servers)
      : database_(database), servers_(servers), source_(*this) {}
  QCoro::Task<std::vector<storage::Conversation>> conversations() override;
  QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList ids) override;
  QCoro::Task<std::vector<storage::ForwardChannelDest>> heldChannels() override { return source_.held(); }
  QCoro::Task<std::vector<storage::ForwardChannelDest>> allChannels() override { return source_.all(); }
  QCoro::Task<std::vector<storage::ForwardChannelDest>> held() override;
  QCoro::Task<std::vector<storage::CachedServer>> cachedServers() override;
  QCoro::Task<QSet<QString>> serversWithCachedChannels() override;
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) override;

 private:
  storage::AppDatabase& database_;
  network::ServerApi& servers_;
  chats::ForwardChannelSource source_;
};

// A forward run's screen: the picker as a dialog on desktop windows (a full page otherwise), the
// progress dialog and the outcome toast; `view` is the calling page, whose going away stops it.
class OverlayForwardSurface final : public chats::ForwardRunSurface {
 public:
  OverlayForwardSurface(design::OverlayPresenter& overlays, chats::ForwardPickerReads& reads, QPointer<QObject> view,
                        bool desktopSurfaces);
  ~OverlayForwardSurface() override;
  QCoro::Task<std::optional<std::vector<chats::ForwardTarget>>> pickTargets(bool fromChannel, bool hasAttachment,
                                                                            QString preview) override;
  bool mounted() const override { return !view_.isNull(); }
  void showProgress(const QString& line) override;
  void updateProgress(const QString& line) override;
  void closeProgress() override;
  void toast(const QString& line, bool failure) override { overlays_.showToast(line, failure, QString()); }

 private:
  design::OverlayPresenter& overlays_;
  chats::ForwardPickerReads& reads_;
  QPointer<QObject> view_;
  bool desktopSurfaces_ = true;
  QPointer<QObject> progress_;
};

// One forward from a thread on screen: the picker, then the run, which keeps itself while it lasts.
struct PickerForwardRun {
  PickerForwardRun(design::OverlayPresenter& overlays, chats::ForwardPickerReads& reads, chats::ForwardSends& sends,
                   chats::ForwardDownloads& downloads, QPointer<QObject> view, bool desktop,
                   l10n::AppLocalizations texts)
      : surface(overlays, reads, std::move(view), desktop), forwarder(sends, downloads), texts(std::move(texts)) {}
  OverlayForwardSurface surface;
  chats::Forwarder forwarder;
  l10n::AppLocalizations texts;
};

// A stored message (of a chat or a secret channel) through the run: its text, or its file's name
// when it has no text, as the picker's preview.
void forwardStoredMessage(std::shared_ptr<PickerForwardRun> run, const storage::Message& message);

}  // namespace ravok::app
