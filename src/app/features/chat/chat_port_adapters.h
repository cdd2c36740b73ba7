#pragma once
// The chat thread's ports over the real services: the send pipeline, the socket's "read" frame,
// the read-receipt setting, the window's lifecycle with the conversation on screen, and the media
// services a tile reaches (stored files, thumbnails, downloads, the auto-download policy).
// `makeChatBloc` builds a thread's holder over them; the holder owns its adapters.
//
// Main thread. The adapters hold references: the services outlive every holder and tile.

#include <memory>

#include "core/lifecycle/app_lifecycle_service.h"
#include "core/media/attachment_downloader.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/network/ws_manager.h"
#include "core/settings/simple_settings.h"
#include "core/sync/message_send_pipeline.h"
#include "features/chat/chat_bloc.h"
#include "shared/threads/attachment_tile_model.h"

namespace ravok::chats {

class SocketReadFrames final : public ReadFrames {
 public:
  explicit SocketReadFrames(network::WsManager& socket) : socket_(socket) {}
  // WsManager refuses with WsStateError while it is not connected.
  void sendRead(const QString& conversationId, qint64 readUpToMs) override {
    socket_.sendRead(conversationId, readUpToMs);
  }

 private:
  network::WsManager& socket_;
};

class ToggleReadReceipts final : public ReadReceiptsSetting {
 public:
  explicit ToggleReadReceipts(settings::ReadReceiptToggleService& toggle) : toggle_(toggle) {}
  bool enabled() const override { return toggle_.isEnabled(); }
  Subscription watch(std::function<void(bool)> listener) override;

 private:
  settings::ReadReceiptToggleService& toggle_;
};

class LifecycleChatScreen final : public ChatScreen {
 public:
  LifecycleChatScreen(lifecycle::AppLifecycleService& lifecycle, ConversationOnScreen& screens)
      : lifecycle_(lifecycle), screens_(screens) {}
  bool windowFocused() const override;
  Subscription onWindowFocused(std::function<void()> listener) override;
  bool isViewingConversation(const QString& id) const override { return screens_.isViewingConversation(id); }
  Subscription onScreenChanges(std::function<void()> listener) override {
    return screens_.onScreenChanges(std::move(listener));
  }

 private:
  lifecycle::AppLifecycleService& lifecycle_;
  ConversationOnScreen& screens_;
};

class ServiceTileMedia final : public TileMedia {
 public:
  ServiceTileMedia(media::MediaStore& store, media::AttachmentDownloader& downloader,
                   media::ThumbnailLoader& thumbnails, settings::AutoDownloadPolicyService* policy)
      : store_(store), downloader_(downloader), thumbnails_(thumbnails), policy_(policy) {}
  std::optional<QString> storedFile(const QString& key, const media::MediaOwner& owner) override;
  std::optional<QString> openableCopy(const QString& fileName, const media::MediaOwner& owner,
                                      const QString& key) override;
  QCoro::Task<std::optional<QString>> thumbnail(::chat::v1::Attachment attachment, media::MediaOwner owner) override;
  QCoro::Task<QString> download(::chat::v1::Attachment attachment, media::MediaOwner owner,
                                std::function<void(qint64, qint64)> progress) override;
  bool hasDownloadPolicy() const override { return policy_ != nullptr; }
  QCoro::Task<bool> shouldAutoDownload() override;
  Subscription whenFileGone(std::function<void(const QString& path)> gone) override {
    return store_.whenFileGone(std::move(gone));
  }

 private:
  media::MediaStore& store_;
  media::AttachmentDownloader& downloader_;
  media::ThumbnailLoader& thumbnails_;
  settings::AutoDownloadPolicyService* policy_;
};

struct ChatBlocServices {
  storage::AppDatabase& database;
  sync::MessageSendPipeline& pipeline;
  ConversationOnScreen& screens;
  network::WsManager& socket;
  lifecycle::AppLifecycleService& lifecycle;
  settings::ReadReceiptToggleService& receipts;
};

// A thread's holder over the services, owning its adapters.
std::shared_ptr<ChatBloc> makeChatBloc(ChatBlocServices services, const QString& conversationId);

}  // namespace ravok::chats
