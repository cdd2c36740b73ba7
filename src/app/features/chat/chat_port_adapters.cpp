/*
 * Connects the chat ports to the running services, mostly by passing calls straight on. Qt signals
 * become subscriptions whose handle cuts the connection again. makeChatBloc puts the send, screen,
 * read-frame and receipt adapters together and ties their lifetime to the holder that refers to
 * them.
 */
#include "features/chat/chat_port_adapters.h"

namespace ravok::chats {

Subscription ToggleReadReceipts::watch(std::function<void(bool)> listener) {
  // The service is also the context object, so the connection ends with it at the latest.
  // Connecting does not report the present value; for that the holder asks enabled().
  const QMetaObject::Connection connection =
      QObject::connect(&toggle_, &settings::ReadReceiptToggleService::published, &toggle_, std::move(listener));
  return Subscription([connection] { QObject::disconnect(connection); });
}

bool LifecycleChatScreen::windowFocused() const {
  return lifecycle_.windowState() == lifecycle::AppWindowState::focused;
}

Subscription LifecycleChatScreen::onWindowFocused(std::function<void()> listener) {
  const QMetaObject::Connection connection =
      QObject::connect(&lifecycle_, &lifecycle::AppLifecycleService::windowStateChanged, &lifecycle_,
                       [listener = std::move(listener)](lifecycle::AppWindowState state) {
                         // Other window states are dropped here, so the listener hears about
                         // gaining focus and not about losing it.
                         if (state == lifecycle::AppWindowState::focused) listener();
                       });
  return Subscription([connection] { QObject::disconnect(connection); });
}

std::optional<QString> ServiceTileMedia::storedFile(const QString& key, const media::MediaOwner& owner) {
  return store_.fileSync(key, owner);
}

std::optional<QString> ServiceTileMedia::openableCopy(const QString& fileName, const media::MediaOwner& owner,
                                                      const QString& key) {
  return store_.openableFileSync(fileName, owner, key);
}

QCoro::Task<std::optional<QString>> ServiceTileMedia::thumbnail(::chat::v1::Attachment attachment,
                                                                media::MediaOwner owner) {
  return thumbnails_.load(std::move(attachment), std::move(owner));
}

QCoro::Task<QString> ServiceTileMedia::download(::chat::v1::Attachment attachment, media::MediaOwner owner,
                                                std::function<void(qint64, qint64)> progress) {
  return downloader_.download(std::move(attachment), std::move(owner), std::move(progress));
}

QCoro::Task<bool> ServiceTileMedia::shouldAutoDownload() {
  // The policy is a pointer and may be null, unlike the other services; without one nothing
  // downloads by itself.
  if (!policy_) co_return false;
  co_return co_await policy_->shouldAutoDownloadOriginal();
}

namespace {

// What a holder owns besides itself: the adapters its ports point at.
struct OwnedPorts {
  PipelineChatSends sends;
  LifecycleChatScreen screen;
  SocketReadFrames frames;
  ToggleReadReceipts receipts;
};

}  // namespace

std::shared_ptr<ChatBloc> makeChatBloc(ChatBlocServices services, const QString& conversationId) {
  // On the heap because the holder keeps references to these adapters: their address must stay the
  // same after this function returns.
  auto ports = std::make_shared<OwnedPorts>(
      OwnedPorts{PipelineChatSends(services.pipeline), LifecycleChatScreen(services.lifecycle, services.screens),
                 SocketReadFrames(services.socket), ToggleReadReceipts(services.receipts)});
  // The services struct is a local copy, but its members are references, so what the holder
  // receives are the services themselves.
  auto* bloc = new ChatBloc(
      ChatBlocPorts{services.database, ports->sends, ports->screen, ports->frames, ports->receipts, Clock::system()},
      conversationId);
  // The adapters go with the holder, after it closed.
  return std::shared_ptr<ChatBloc>(bloc, [ports](ChatBloc* holder) { delete holder; });
}

}  // namespace ravok::chats
