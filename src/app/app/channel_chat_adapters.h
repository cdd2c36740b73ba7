#pragma once
// The ports of a text channel's state holder over the app's real services: the channel history
// client, the socket, the server client, the command menu, the read-position client, the media
// store, the upload manager on the community surface, and which channel the screens show (until
// the notification router answers it: the channel's route on top, or "/servers" while a content
// pane shows the channel). `ChannelChatServices` names what a holder is made over, and
// `makeChannelChatBloc` makes one for a channel's route arguments; the loopback tests make the
// holder the same way over a sync core's clients.
//
// Main thread. Each adapter lives no longer than the service it wraps. The upload adapter turns
// the media room's transfer failures into sync's (the holder shows their own line); every other
// error passes through unchanged.

#include <QPointer>
#include <memory>

#include "app/service_media_sources.h"
#include "app/service_registry.h"
#include "app/sync_window_state.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/media_store.h"
#include "core/navigation/content_panes.h"
#include "core/navigation/route_args.h"
#include "core/navigation/router.h"
#include "core/network/channel_commands_api.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/ws_manager.h"
#include "core/sync/viewed_threads.h"
#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::app {

class ApiChannelHistory final : public servers::ChannelHistory {
 public:
  explicit ApiChannelHistory(network::ChannelApi& api) : api_(api) {}
  QCoro::Task<QList<network::ChannelMessage>> history(QString channelId, int limit, std::optional<qint64> before,
                                                      std::optional<qint64> after,
                                                      std::optional<qint64> around) override {
    return api_.history(std::move(channelId), limit, before, after, around);
  }

 private:
  network::ChannelApi& api_;
};

class WsChannelSocket final : public servers::ChannelSocket {
 public:
  explicit WsChannelSocket(network::WsManager& ws) : ws_(ws) {}
  Subscription onEvent(std::function<void(const network::WsEvent&)> listener) override;
  Subscription onConnectionState(std::function<void(network::WsConnectionState)> listener) override;
  void sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                          const std::optional<QJsonObject>& attachment, std::optional<qint64> replyTo) override {
    ws_.sendChannelMessage(channelId, clientMsgId, text, attachment, false, replyTo);
  }
  void sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text) override {
    ws_.sendChannelEdit(channelId, messageId, text);
  }
  void sendChannelDelete(const QString& channelId, qint64 messageId) override {
    ws_.sendChannelDelete(channelId, messageId);
  }
  void sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on) override {
    ws_.sendChannelReact(channelId, emoji, messageId, on);
  }
  void sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                      const QString& clientCmdId, const QString& command) override {
    ws_.sendCommandUse(blanks, botId, channelId, clientCmdId, command);
  }

 private:
  network::WsManager& ws_;
};

class ApiChannelServerReads final : public servers::ChannelServerReads {
 public:
  explicit ApiChannelServerReads(network::ServerApi& api) : api_(api) {}
  QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) override {
    return api_.listMembers(std::move(serverId));
  }
  QCoro::Task<QList<network::Role>> listRoles(QString serverId) override { return api_.listRoles(std::move(serverId)); }
  QCoro::Task<QStringList> channelReadAllBots(QString channelId) override {
    return api_.channelReadAllBots(std::move(channelId));
  }
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) override {
    return api_.listChannels(std::move(serverId));
  }

 private:
  network::ServerApi& api_;
};

class ApiChannelCommands final : public servers::ChannelCommands {
 public:
  explicit ApiChannelCommands(network::ChannelCommandsApi& api) : api_(api) {}
  QCoro::Task<QList<CommandBot>> menu(QString channelId) override { return api_.menu(std::move(channelId)); }

 private:
  network::ChannelCommandsApi& api_;
};

class ApiReadPositions final : public servers::ReadPositions {
 public:
  explicit ApiReadPositions(network::ReadPositionApi& api) : api_(api) {}
  QCoro::Task<void> setReadPosition(QString channelId, qint64 messageId) override {
    return api_.setReadPosition(std::move(channelId), messageId);
  }

 private:
  network::ReadPositionApi& api_;
};

class StoreChannelMedia final : public servers::ChannelMedia {
 public:
  explicit StoreChannelMedia(media::MediaStore& store) : store_(store) {}
  QCoro::Task<void> remove(QString storageKey, sync::MediaOwner owner) override;
  QCoro::Task<void> reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete) override {
    return store_.reconcileChannel(std::move(keysInUse), std::move(channelId), complete);
  }
  QCoro::Task<void> channelMessageStored(QString channelId, QString clientMsgId, QString messageId) override {
    return store_.channelMessageStored(std::move(channelId), std::move(clientMsgId), std::move(messageId));
  }

 private:
  media::MediaStore& store_;
};

class MediaDescriber final : public sync::AttachmentSender {
 public:
  explicit MediaDescriber(media::AttachmentSender& sender) : sender_(sender) {}
  QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes) override;

 private:
  media::AttachmentSender& sender_;
};

// The upload manager on the community surface.
class ManagerChannelUploads final : public servers::ChannelUploads {
 public:
  explicit ManagerChannelUploads(media::AttachmentUploadManager& uploads) : uploads_(uploads) {}
  QCoro::Task<void> requireRoomFor(qint64 size) override;
  QCoro::Task<QString> stage(QString channelId, chat::v1::Attachment described, QString clientMsgId, QByteArray bytes,
                             QString serverId) override;
  QCoro::Task<servers::CarriedUpload> carry(QString uploadId) override;
  bool isCancelled(const QString& uploadId) const override { return uploads_.isCancelled(uploadId); }
  QCoro::Task<void> complete(QString uploadId) override;
  QCoro::Task<void> cancel(QString uploadId) override;

 private:
  media::AttachmentUploadManager& uploads_;
};

// Which channel the screens show, from the router's location and the content panes; also what
// community unread asks, so a message of the channel on screen raises no count. The router may
// be found late (community unread is made before it): until then no channel is on screen.
class PanesChannelsOnScreen final : public servers::ChannelsOnScreen, public sync::ViewedThreads {
 public:
  PanesChannelsOnScreen(navigation::ContentPanes& panes, std::function<navigation::Router*()> router)
      : panes_(&panes), router_(std::move(router)) {}
  PanesChannelsOnScreen(navigation::ContentPanes& panes, navigation::Router& router)
      : PanesChannelsOnScreen(panes, [shown = QPointer<navigation::Router>(&router)] { return shown.data(); }) {}
  bool isViewingChannel(const QString& channelId) const override;
  Subscription onScreenChanges(std::function<void()> listener) override;

 private:
  QPointer<navigation::ContentPanes> panes_;
  std::function<navigation::Router*()> router_;
};

// What a text channel's holder is made over. The first five are needed; each of the rest may be
// absent (its feature is then off).
struct ChannelChatServices {
  network::ChannelApi& channels;
  network::WsManager& socket;
  storage::TokenStorage& tokens;
  media::AttachmentSender* describer = nullptr;
  media::AttachmentUploadManager* uploads = nullptr;
  network::ServerApi* servers = nullptr;
  storage::AppDatabase* database = nullptr;
  media::FaceDirectory* faces = nullptr;
  media::MediaStore* media = nullptr;
  sync::ServerPermissionsNudge* nudge = nullptr;
  network::ChannelCommandsApi* commands = nullptr;
  network::ReadPositionApi* readPositions = nullptr;
  sync::CommunityUnreadStore* unread = nullptr;
  lifecycle::AppLifecycleService* lifecycle = nullptr;
  servers::ChannelsOnScreen* onScreen = nullptr;
  Clock* clock = nullptr;
};

// A text channel's holder over `services` for the channel of `args` (managing messages as its
// permissions say). The adapters live as long as the holder.
std::shared_ptr<servers::ChannelChatBloc> makeChannelChatBloc(const ChannelChatServices& services,
                                                              const navigation::ChannelRouteArgs& args);

// The same over the registry's services (the needed ones built on first use; an optional one that
// is still a placeholder leaves its feature off), the screen told by the router and the content
// panes. For the servers' holder factory.
std::shared_ptr<servers::ChannelChatBloc> makeChannelChatBloc(ServiceRegistry& registry,
                                                              const navigation::ChannelRouteArgs& args);

}  // namespace ravok::app
