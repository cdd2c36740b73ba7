/*
 * Makes the chat holder for one conversation out of services the registry has already built. Each
 * dependency is checked against its expected type, and the returned pointer's deleter owns those
 * services and the on-screen adapter, so whoever keeps the holder keeps what it refers to.
 */
#include "app/chat_bloc_maker.h"

#include <QPointer>

#include "app/registry_placeholders.h"
#include "features/chat/chat_port_adapters.h"
#include "features/notifications/notification_router.h"

namespace ravok::app {

namespace {

// Null unless the recorded type is exactly T. The static cast checks nothing itself, so the
// comparison has to come first.
template <typename T>
std::shared_ptr<T> typed(const Built& built) {
  if (built.type != std::type_index(typeid(T))) return nullptr;
  return std::static_pointer_cast<T>(built.object);
}

// The conversation on screen, as the notification router answers it.
class RouterOnScreen final : public chats::ConversationOnScreen {
 public:
  explicit RouterOnScreen(notifications::NotificationRouter& router) : router_(&router) {}
  bool isViewingConversation(const QString& id) const override { return router_ && router_->isViewingConversation(id); }
  Subscription onScreenChanges(std::function<void()> listener) override {
    return router_ ? router_->onScreenChanges(std::move(listener)) : Subscription();
  }

 private:
  QPointer<notifications::NotificationRouter> router_;
};

}  // namespace

Maker chatBlocMaker() {
  return [](ServiceRegistry&, const QList<Built>& dependencies, const QVariant& parameter) -> Built {
    // Dependencies are read by position, so these indexes must follow the order in which the row
    // lists its services.
    auto database = typed<storage::AppDatabase>(dependencies.value(0));
    auto pipeline = typed<sync::MessageSendPipeline>(dependencies.value(1));
    auto screens = typed<notifications::NotificationRouter>(dependencies.value(2));
    auto socket = typed<network::WsManager>(dependencies.value(3));
    auto lifecycle = typed<lifecycle::AppLifecycleService>(dependencies.value(4));
    auto receipts = typed<settings::ReadReceiptToggleService>(dependencies.value(5));
    if (!database || !pipeline || !screens || !socket || !lifecycle || !receipts) {
      return pendingService(QStringLiteral("ChatBloc"), dependencies, parameter);
    }
    auto panes = std::make_shared<RouterOnScreen>(*screens);
    chats::ConversationOnScreen& shown = *panes;
    std::shared_ptr<chats::ChatBloc> bloc = chats::makeChatBloc(
        chats::ChatBlocServices{*database, *pipeline, shown, *socket, *lifecycle, *receipts}, parameter.toString());
    // The services the holder's adapters point at stay alive with it.
    auto keep = std::make_shared<QList<Built>>(dependencies);
    // The deleter holds the inner pointer and releases it first, so the holder is destroyed while
    // the services and the adapter it refers to still exist.
    return built(std::shared_ptr<chats::ChatBloc>(bloc.get(), [bloc, keep, panes](chats::ChatBloc*) mutable {
      bloc.reset();
      keep.reset();
      panes.reset();
    }));
  };
}

}  // namespace ravok::app
