#include "app/chat_bloc_maker.h"

#include "app/registry_placeholders.h"
#include "features/chat/chat_port_adapters.h"

namespace ravok::app {

namespace {

template <typename T>
std::shared_ptr<T> typed(const Built& built) {
  if (built.type != std::type_index(typeid(T))) return nullptr;
  return std::static_pointer_cast<T>(built.object);
}

class NoConversationOnScreen final : public chats::ConversationOnScreen {
 public:
  bool isViewingConversation(const QString&) const override { return false; }
  Subscription onScreenChanges(std::function<void()>) override { return {}; }
};

}  // namespace

Maker chatBlocMaker() {
  return [](ServiceRegistry&, const QList<Built>& dependencies, const QVariant& parameter) -> Built {
    auto database = typed<storage::AppDatabase>(dependencies.value(0));
    auto pipeline = typed<sync::MessageSendPipeline>(dependencies.value(1));
    auto screens = typed<chats::ConversationOnScreen>(dependencies.value(2));
    auto socket = typed<network::WsManager>(dependencies.value(3));
    auto lifecycle = typed<lifecycle::AppLifecycleService>(dependencies.value(4));
    auto receipts = typed<settings::ReadReceiptToggleService>(dependencies.value(5));
    if (!database || !pipeline || !socket || !lifecycle || !receipts) {
      return pendingService(QStringLiteral("ChatBloc"), dependencies, parameter);
    }
    static NoConversationOnScreen nowhere;
    chats::ConversationOnScreen& shown = screens ? *screens : nowhere;
    std::shared_ptr<chats::ChatBloc> bloc = chats::makeChatBloc(
        chats::ChatBlocServices{*database, *pipeline, shown, *socket, *lifecycle, *receipts}, parameter.toString());
    // The services the holder's adapters point at stay alive with it.
    auto keep = std::make_shared<QList<Built>>(dependencies);
    return built(std::shared_ptr<chats::ChatBloc>(bloc.get(), [bloc, keep](chats::ChatBloc*) mutable {
      bloc.reset();
      keep.reset();
    }));
  };
}

}  // namespace ravok::app
