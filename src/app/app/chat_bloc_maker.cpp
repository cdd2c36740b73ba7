#include "app/chat_bloc_maker.h"

#include <QPointer>

#include "app/registry_placeholders.h"
#include "core/navigation/content_panes.h"
#include "core/navigation/router.h"
#include "features/chat/chat_port_adapters.h"

namespace ravok::app {

namespace {

template <typename T>
std::shared_ptr<T> typed(const Built& built) {
  if (built.type != std::type_index(typeid(T))) return nullptr;
  return std::static_pointer_cast<T>(built.object);
}

// Until the notification router answers it: a conversation is on screen when the router shows its
// chat page, or shows "/home" while a content pane shows the conversation (the workspace).
class PanesOnScreen final : public chats::ConversationOnScreen {
 public:
  PanesOnScreen(navigation::ContentPanes& panes, navigation::Router& router) : panes_(&panes), router_(&router) {}
  bool isViewingConversation(const QString& id) const override {
    if (!panes_ || !router_) return false;
    const QString top = navigation::topLocationOf(*router_);
    return top == QStringLiteral("/chat/") + id || (top == QLatin1String("/home") && panes_->showsConversation(id));
  }
  Subscription onScreenChanges(std::function<void()> listener) override {
    if (!panes_ || !router_) return {};
    const QMetaObject::Connection panes = QObject::connect(panes_, &navigation::ContentPanes::changed, listener);
    const QMetaObject::Connection moves = QObject::connect(router_, &navigation::Router::changed, listener);
    return Subscription([panes, moves] {
      QObject::disconnect(panes);
      QObject::disconnect(moves);
    });
  }

 private:
  QPointer<navigation::ContentPanes> panes_;
  QPointer<navigation::Router> router_;
};

}  // namespace

Maker chatBlocMaker() {
  return [](ServiceRegistry& registry, const QList<Built>& dependencies, const QVariant& parameter) -> Built {
    auto database = typed<storage::AppDatabase>(dependencies.value(0));
    auto pipeline = typed<sync::MessageSendPipeline>(dependencies.value(1));
    auto screens = typed<chats::ConversationOnScreen>(dependencies.value(2));
    auto socket = typed<network::WsManager>(dependencies.value(3));
    auto lifecycle = typed<lifecycle::AppLifecycleService>(dependencies.value(4));
    auto receipts = typed<settings::ReadReceiptToggleService>(dependencies.value(5));
    if (!database || !pipeline || !socket || !lifecycle || !receipts) {
      return pendingService(QStringLiteral("ChatBloc"), dependencies, parameter);
    }
    std::shared_ptr<PanesOnScreen> panes;
    if (!screens) {
      panes = std::make_shared<PanesOnScreen>(registry.ref<navigation::ContentPanes>(QStringLiteral("ContentPanes")),
                                              registry.ref<navigation::Router>(QStringLiteral("Router")));
    }
    chats::ConversationOnScreen& shown = screens ? *screens : *panes;
    std::shared_ptr<chats::ChatBloc> bloc = chats::makeChatBloc(
        chats::ChatBlocServices{*database, *pipeline, shown, *socket, *lifecycle, *receipts}, parameter.toString());
    // The services the holder's adapters point at stay alive with it.
    auto keep = std::make_shared<QList<Built>>(dependencies);
    return built(std::shared_ptr<chats::ChatBloc>(bloc.get(), [bloc, keep, panes](chats::ChatBloc*) mutable {
      bloc.reset();
      keep.reset();
      panes.reset();
    }));
  };
}

}  // namespace ravok::app
