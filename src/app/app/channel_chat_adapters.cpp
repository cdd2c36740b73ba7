/*
 * Fits the app's services to the ports a text channel's bloc works through, and assembles the bloc
 * over them. Upload and describe calls pass through one wrapper that turns their failures into
 * sync's, while socket listeners become Subscriptions that disconnect on demand. One factory
 * builds the bloc and its adapters into a single shared allocation; the other first collects the
 * services from the registry, leaves out optional ones it cannot get, and adds the object that
 * tells which channel is on screen. Lifetimes are the delicate part: the ports are raw pointers,
 * so the bloc must go before what they point to.
 */
#include "app/channel_chat_adapters.h"

#include <type_traits>

#include "core/media/attachment_wire.h"
#include "core/media/face_directory.h"
#include "features/notifications/channel_listener.h"
#include "features/servers/channel_chat/channel_chat_ports.h"

namespace ravok::app {
namespace {

// The task of `call`, its media failures read as sync reads them.
template <typename T, typename Call>
QCoro::Task<T> translating(Call call) {
  // Filled only on failure: both branches of the try return on success, so the rethrow at the end
  // always has an exception in hand.
  std::exception_ptr error;
  try {
    // `call` is a by-value parameter and so lives in this coroutine's frame. What the lambdas
    // below capture therefore stays valid until the awaited task is done.
    if constexpr (std::is_void_v<T>) {
      co_await call();
      co_return;
    } else {
      co_return co_await call();
    }
  } catch (...) {
    error = std::current_exception();
  }
  std::rethrow_exception(syncFailureOf(error));
}

// The attachment and its wire form come from the same staged result, so the two describe the same
// upload.
QCoro::Task<servers::CarriedUpload> carried(media::AttachmentUploadManager& uploads, QString uploadId) {
  const media::StagedAttachment staged = co_await uploads.carry(std::move(uploadId));
  co_return servers::CarriedUpload{staged.attachment, media::channelAttachmentWire(staged)};
}

}  // namespace

// The socket manager is also the receiver, so the connection ends with it even if the Subscription
// is never used.
Subscription WsChannelSocket::onEvent(std::function<void(const network::WsEvent&)> listener) {
  const QMetaObject::Connection connection =
      QObject::connect(&ws_, &network::WsManager::eventReceived, &ws_, std::move(listener));
  return Subscription([connection] { QObject::disconnect(connection); });
}

Subscription WsChannelSocket::onConnectionState(std::function<void(network::WsConnectionState)> listener) {
  const QMetaObject::Connection connection =
      QObject::connect(&ws_, &network::WsManager::stateChanged, &ws_, std::move(listener));
  return Subscription([connection] { QObject::disconnect(connection); });
}

// The two MediaOwner types are distinct, and this one is filled by position: surface,
// conversation, message. Changing the field order in either place would mix up the ids.
QCoro::Task<void> StoreChannelMedia::remove(QString storageKey, sync::MediaOwner owner) {
  return store_.remove(std::move(storageKey), media::MediaOwner{owner.surface, owner.conversationId, owner.messageId});
}

// The name and the bytes are copied into the closure because the call may finish long after this
// function returns. The adapter is captured as a bare `this` and must outlive the task; the same
// holds for the upload methods below.
QCoro::Task<chat::v1::Attachment> MediaDescriber::describe(QString fileName, QByteArray bytes) {
  return translating<chat::v1::Attachment>([this, fileName, bytes] { return sender_.describe(fileName, bytes); });
}

QCoro::Task<void> ManagerChannelUploads::requireRoomFor(qint64 size) {
  return translating<void>([this, size] { return uploads_.requireRoomFor(size); });
}

QCoro::Task<QString> ManagerChannelUploads::stage(QString channelId, chat::v1::Attachment described,
                                                  QString clientMsgId, QByteArray bytes, QString serverId) {
  return translating<QString>([=, this] {
    // The surface is fixed here, so whatever is staged through this adapter lands on the community
    // surface.
    return uploads_.stage(channelId, described, clientMsgId, media::PlainSource::held(bytes), serverId,
                          QString::fromLatin1(media::kSurfaceCom));
  });
}

QCoro::Task<servers::CarriedUpload> ManagerChannelUploads::carry(QString uploadId) {
  return translating<servers::CarriedUpload>([this, uploadId] { return carried(uploads_, uploadId); });
}

QCoro::Task<void> ManagerChannelUploads::complete(QString uploadId) {
  return translating<void>([this, uploadId] { return uploads_.complete(uploadId); });
}

QCoro::Task<void> ManagerChannelUploads::cancel(QString uploadId) {
  return translating<void>([this, uploadId] { return uploads_.cancel(uploadId); });
}

// The suffix includes the slash before the id, so for channel "7" a location ending in
// "/channels/7" matches and one ending in "/channels/17" does not. A pane counts only while
// "/servers" itself is on top, since another page would cover it. An empty id is refused first, as
// it would match any location ending in "/channels/".
bool PanesChannelsOnScreen::isViewingChannel(const QString& channelId) const {
  navigation::Router* router = router_ ? router_() : nullptr;
  if (channelId.isEmpty() || !panes_ || !router) return false;
  const QString top = navigation::topLocationOf(*router);
  return top.endsWith(QStringLiteral("/channels/") + channelId) ||
         (top == QLatin1String("/servers") && panes_->showsChannel(channelId));
}

// Either signal can change the answer, so both are followed. The listener is told that something
// moved, not what: it has to ask `isViewingChannel` again. Without panes or a router at the time
// of the call, the Subscription is empty.
Subscription PanesChannelsOnScreen::onScreenChanges(std::function<void()> listener) {
  navigation::Router* router = router_ ? router_() : nullptr;
  if (!panes_ || !router) return {};
  const QMetaObject::Connection panes = QObject::connect(panes_, &navigation::ContentPanes::changed, listener);
  const QMetaObject::Connection moves = QObject::connect(router, &navigation::Router::changed, listener);
  return Subscription([panes, moves] {
    QObject::disconnect(panes);
    QObject::disconnect(moves);
  });
}

std::shared_ptr<servers::ChannelChatBloc> makeChannelChatBloc(const ChannelChatServices& services,
                                                              const navigation::ChannelRouteArgs& args) {
  // Each optional adapter is made only if its service is there; otherwise its pointer stays null,
  // and so does the port taken from it.
  struct Holder {
    explicit Holder(const ChannelChatServices& s) : history(s.channels), socket(s.socket) {
      if (s.describer) describer = std::make_unique<MediaDescriber>(*s.describer);
      if (s.uploads) uploads = std::make_unique<ManagerChannelUploads>(*s.uploads);
      if (s.servers) servers = std::make_unique<ApiChannelServerReads>(*s.servers);
      if (s.database) cache = std::make_unique<servers::DatabaseRoleCache>(*s.database);
      if (s.faces) faces = std::make_unique<MediaFaceDirectory>(*s.faces);
      if (s.media) media = std::make_unique<StoreChannelMedia>(*s.media);
      if (s.commands) commands = std::make_unique<ApiChannelCommands>(*s.commands);
      if (s.readPositions) readPositions = std::make_unique<ApiReadPositions>(*s.readPositions);
      if (s.lifecycle) window = std::make_unique<LifecycleWindowStateSource>(*s.lifecycle);
    }
    ApiChannelHistory history;
    WsChannelSocket socket;
    std::unique_ptr<MediaDescriber> describer;
    std::unique_ptr<ManagerChannelUploads> uploads;
    std::unique_ptr<ApiChannelServerReads> servers;
    std::unique_ptr<servers::DatabaseRoleCache> cache;
    std::unique_ptr<MediaFaceDirectory> faces;
    std::unique_ptr<StoreChannelMedia> media;
    std::unique_ptr<ApiChannelCommands> commands;
    std::unique_ptr<ApiReadPositions> readPositions;
    std::unique_ptr<LifecycleWindowStateSource> window;
    // Declared last so that it is destroyed first, while the adapters its ports point to still
    // exist.
    std::unique_ptr<servers::ChannelChatBloc> bloc;
  };
  // Allocated before the ports are filled, because they take the addresses of its members, which
  // must not move afterwards.
  auto holder = std::make_shared<Holder>(services);
  servers::ChannelChatPorts ports(holder->history, holder->socket, services.tokens);
  ports.describer = holder->describer.get();
  ports.uploads = holder->uploads.get();
  ports.servers = holder->servers.get();
  ports.cache = holder->cache.get();
  ports.faces = holder->faces.get();
  ports.media = holder->media.get();
  // Read once, from the route arguments the channel was opened with.
  ports.canManage = args.mayManageMessages();
  // This one, like `unread`, `onScreen`, `clock` and the tokens, is handed on with no adapter. The
  // Holder does not keep it alive, so it must outlive the bloc.
  ports.nudge = services.nudge;
  ports.commands = holder->commands.get();
  ports.readPositions = holder->readPositions.get();
  ports.unread = services.unread;
  ports.lifecycle = holder->window.get();
  ports.onScreen = services.onScreen;
  ports.clock = services.clock;
  holder->bloc = std::make_unique<servers::ChannelChatBloc>(std::move(ports), args.channelId, args.serverId);
  // Points at the bloc but owns the Holder, so the adapters go only when the last user of the bloc
  // lets go.
  return std::shared_ptr<servers::ChannelChatBloc>(holder, holder->bloc.get());
}

namespace {

// The registry's service of that row, or none while the row is a placeholder or absent.
template <typename T>
T* optional(ServiceRegistry& registry, const char* name) {
  const QString row = QString::fromLatin1(name);
  if (!registry.isRegistered(row)) return nullptr;
  // Only a type mismatch reads as "none"; any other exception from the registry reaches the
  // caller. The shared pointer from `get` is dropped on return, so the raw pointer relies on the
  // registry keeping the service.
  try {
    return registry.get<T>(row).get();
  } catch (const ServiceTypeMismatch&) {
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<servers::ChannelChatBloc> makeChannelChatBloc(ServiceRegistry& registry,
                                                              const navigation::ChannelRouteArgs& args) {
  // Belongs to this one bloc and not to the registry, so it has to be kept alive by the pointer
  // returned at the end.
  auto screens =
      std::make_shared<PanesChannelsOnScreen>(registry.ref<navigation::ContentPanes>(QStringLiteral("ContentPanes")),
                                              registry.ref<navigation::Router>(QStringLiteral("Router")));
  ChannelChatServices services{registry.ref<network::ChannelApi>(QStringLiteral("ChannelApi")),
                               registry.ref<network::WsManager>(QStringLiteral("WsManager")),
                               registry.ref<storage::TokenStorage>(QStringLiteral("TokenStorage"))};
  services.describer = optional<media::AttachmentSender>(registry, "AttachmentSender");
  services.uploads = optional<media::AttachmentUploadManager>(registry, "AttachmentUploadManager");
  services.servers = optional<network::ServerApi>(registry, "ServerApi");
  services.database = optional<storage::AppDatabase>(registry, "AppDatabase");
  services.faces = optional<media::FaceDirectory>(registry, "FaceDirectory");
  services.media = optional<media::MediaStore>(registry, "MediaStore");
  services.nudge = optional<sync::ServerPermissionsNudge>(registry, "ServerPermissionsNudge");
  services.commands = optional<network::ChannelCommandsApi>(registry, "ChannelCommandsApi");
  services.readPositions = optional<network::ReadPositionApi>(registry, "ReadPositionApi");
  services.unread = optional<sync::CommunityUnreadStore>(registry, "CommunityUnreadStore");
  services.lifecycle = optional<lifecycle::AppLifecycleService>(registry, "AppLifecycleService");
  services.onScreen = screens.get();
  std::shared_ptr<servers::ChannelChatBloc> bloc = makeChannelChatBloc(services, args);
  // The channel is opened: what its toast stacked so far has been seen.
  if (auto* toasts = optional<notifications::ChannelNotificationListener>(registry, "ChannelNotificationListener")) {
    toasts->markChannelViewed(args.channelId);
  }
  // A new owner around the same bloc, whose deleter holds both shares. It lets go of the bloc
  // first and the screens second, because the bloc's `onScreen` port points at the screens. The
  // resets are spelled out since the language does not fix the order in which a closure's captures
  // are destroyed.
  return std::shared_ptr<servers::ChannelChatBloc>(bloc.get(), [bloc, screens](servers::ChannelChatBloc*) mutable {
    bloc.reset();
    screens.reset();
  });
}

}  // namespace ravok::app
