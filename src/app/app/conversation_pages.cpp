/*
 * Registers the pages for the chats list, a chat, starting a chat, a new chat, group creation and
 * group info, and lets other screens start chats and calls through the same objects. All of it
 * hangs on one lazily filled holder: addConversationPages returns it as a void pointer, and the
 * page makers and the functions that take it back go through get(). The first get() looks the
 * services up; from then on pages and flows share one set of creation, making and group objects.
 */
#include "app/conversation_pages.h"

#include <QPointer>

#include "app/chat_screens.h"
#include "app/service_media_sources.h"
#include "core/base/task.h"
#include "core/keys/sender_key_manager.h"
#include "core/media/face_directory.h"
#include "core/navigation/router.h"
#include "core/navigation/settings_category.h"
#include "core/network/attachment_api.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "features/conversations/conversation_list_view_model.h"
#include "features/conversations/group_info_view_model.h"
#include "features/conversations/new_conversation_flows.h"
#include "features/conversations/new_conversation_view_models.h"
#include "features/conversations/service_ports.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {
namespace {

template <typename T>
T& the(ServiceRegistry& r, const char* name) {
  return r.ref<T>(QString::fromLatin1(name));
}

QUrl conversationsView(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Conversations/") + QLatin1String(file));
}

// What the face directory and the block list know of a person.
class KnownPeers final : public conversations::PeerFacts {
 public:
  KnownPeers(media::FaceDirectory& faces, sync::BlockList& blocks) : faces_(faces), blocks_(blocks) {}
  bool isDeleted(const QString& userId) const override { return faces_.knownDeleted(userId); }
  bool isBlocked(const QString& userId) const override { return blocks_.isBlocked(userId); }
  // A name the directory does not know becomes an empty string, since this port has no optional to
  // say so; the username below follows the same rule.
  QString knownName(const QString& userId) const override { return faces_.knownName(userId).value_or(QString()); }
  QString knownUsername(const QString& userId) const override { return faces_.knownHandle(userId).value_or(QString()); }

 private:
  media::FaceDirectory& faces_;
  sync::BlockList& blocks_;
};

struct ConversationPagesShared {
  // The initialisers lean on the members before them: env(), called while chats is being made,
  // already reads parts and peers.
  ConversationPagesShared(ServiceRegistry& r, ConversationPagesParts p)
      : parts(std::move(p)),
        list(the<conversations::ConversationListBloc>(r, "ConversationListBloc")),
        source(list),
        peers(the<media::FaceDirectory>(r, "FaceDirectory"), the<sync::BlockList>(r, "BlockList")),
        faces(the<media::FaceDirectory>(r, "FaceDirectory")),
        creation(the<storage::AppDatabase>(r, "AppDatabase"), the<network::ConversationApi>(r, "ConversationApi"),
                 the<network::UserApi>(r, "UserApi"), the<storage::TokenStorage>(r, "TokenStorage"),
                 the<crypto::SenderKeyManager>(r, "SenderKeyManager"), faces),
        making(the<network::UserApi>(r, "UserApi"), faces, creation),
        groups({the<storage::TokenStorage>(r, "TokenStorage"), the<storage::AppDatabase>(r, "AppDatabase"),
                the<network::ConversationApi>(r, "ConversationApi"), the<network::InviteApi>(r, "InviteApi"),
                the<network::AvatarApi>(r, "AvatarApi"), faces, creation, list, parts.copyToClipboard}),
        chats(r, ChatScreensParts{
                     env(),
                     source,
                     groups,
                     parts.windowSize,
                     parts.copyToClipboard,
                     {},
                     {},
                     [this](QObject* parent) {
                       // The closure keeps the address of this object, so the object must never be
                       // moved or copied; LazyPages holds it behind a unique_ptr for its whole
                       // life.
                       runDetached(QStringLiteral("start chat"), conversations::showStartChat(flows(), parent));
                     },
                     [this](QObject* parent) {
                       runDetached(QStringLiteral("new group"), conversations::showCreateGroup(flows(), parent));
                     },
                     parts.workspace,
                     parts.awake,
                     parts.peoplePages}) {}

  conversations::ConversationsEnv env() {
    // Every move shares this guarded pointer by copy, so one kept by a page after the router is
    // gone does nothing, and canPop then answers false.
    QPointer<navigation::Router> router(parts.router);
    conversations::ConversationsNavigation moves;
    moves.push = [router](const QString& location) {
      if (router) router->push(location);
    };
    moves.go = [router](const QString& location) {
      if (router) router->go(location);
    };
    moves.pop = [router] {
      if (router) router->pop();
    };
    moves.canPop = [router] { return router && router->canPop(); };
    moves.openSettingsCategory = [router, size = parts.windowSize](const QString& id, const QString& route) {
      // The flag is true only for a known size without desktop surfaces. With no windowSize
      // callback it is false, which agrees with flows(), where a missing callback counts as wide.
      navigation::openSettingsCategory(router, size && !design::desktopSurfacesOf(size()), id, route);
    };
    // The pointers are dereferenced here, so clock, translations, overlays, people and presence
    // must be set before the first page or flow, although the parts default them to null.
    return conversations::ConversationsEnv{*parts.clock, *parts.translations, *parts.overlays, std::move(moves),
                                           peers,        *parts.people,       *parts.presence};
  }
  conversations::NewConversationFlows flows() {
    auto size = parts.windowSize;
    // The size is asked again at each call, so a window resized between two flows gets the surface
    // that fits it then. The callback is captured by copy and does not need this object.
    return {env(), making, [size] { return !size || design::desktopSurfacesOf(size()); }};
  }

  // Declaration order is construction order: creation needs faces, making needs creation, and
  // groups needs both and list. Chats takes from nearly all of them, so it stays last and is
  // destroyed first.
  ConversationPagesParts parts;
  conversations::ConversationListBloc& list;
  conversations::BlocListSource source;
  KnownPeers peers;
  MediaFaceDirectory faces;
  sync::ConversationCreation creation;
  conversations::ServiceConversationMaking making;
  conversations::ServiceGroupInfo groups;
  ChatScreens chats;
};

// The services are looked up when the first page is made: none of them is needed for the first
// frame of a signed-out start.
struct LazyPages {
  LazyPages(ServiceRegistry& registry, ConversationPagesParts parts) : registry(registry), parts(std::move(parts)) {}
  ConversationPagesShared& get() {
    // The parts are copied, not moved. If a lookup throws, made stays empty and the parts stay
    // whole, so the next call can try again.
    if (!made) made = std::make_unique<ConversationPagesShared>(registry, parts);
    return *made;
  }
  ServiceRegistry& registry;
  ConversationPagesParts parts;
  std::unique_ptr<ConversationPagesShared> made;
};

}  // namespace

QUrl chatsPageView() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/ChatsPage.qml")); }

std::shared_ptr<void> addConversationPages(PageDirectory& directory, ServiceRegistry& registry,
                                           ConversationPagesParts parts) {
  auto shared = std::make_shared<LazyPages>(registry, std::move(parts));
  // The page makers capture this plain pointer and so do not keep the holder alive; only the
  // returned pointer does.
  LazyPages* s = shared.get();

  directory.add(QStringLiteral("ConversationListPage"),
                {chatsPageView(), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return s->get().chats.chatsPage(parent);
                 }});
  directory.add(QStringLiteral("ChatPage"), {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/ChatPage.qml")),
                                             [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                                               // A route without the parameter yields an empty id
                                               // here, not an error.
                                               return s->get().chats.chatPage(
                                                   page.params.value(QStringLiteral("conversationId")).toString(),
                                                   parent);
                                             }});
  directory.add(
      QStringLiteral("StartChatPage"),
      {conversationsView("StartChatPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
         QPointer<navigation::Router> router(s->get().parts.router);
         // On the next loop turn: the move closes this page.
         auto later = [router](std::function<void(navigation::Router&)> move) {
           // The router is the context object of the queued call, so Qt drops the call if the
           // router is destroyed before the next turn.
           QMetaObject::invokeMethod(
               router.data(),
               [router, move] {
                 if (router) move(*router);
               },
               Qt::QueuedConnection);
         };
         auto submit = [later](const QString& userId) {
           // Replacing takes the start page off the stack, so going back from the new chat does
           // not land on it. For the user id 42 the location is "/chat/new/42".
           later([userId](navigation::Router& r) { r.pushReplacement(QStringLiteral("/chat/new/") + userId); });
         };
         auto cancel = [later] { later([](navigation::Router& r) { r.pop(); }); };
         return new conversations::StartChatViewModel(s->get().env(), s->get().making, false, submit, cancel, parent);
       }});
  directory.add(
      QStringLiteral("NewChatPage"),
      {conversationsView("NewChatPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         return new conversations::NewChatViewModel(s->get().env(), s->get().making,
                                                    page.params.value(QStringLiteral("participantId")).toString(),
                                                    false, parent);
       }});
  directory.add(
      QStringLiteral("CreateGroupPage"),
      {conversationsView("CreateGroupPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
         // The moves are copied out of a temporary environment, so the callback below owns what it
         // calls and does not reach back into the holder.
         conversations::ConversationsNavigation moves = s->get().env().navigation;
         return new conversations::CreateGroupViewModel(
             s->get().env(), s->get().making, false,
             [moves](const QString& id) { conversations::openCreatedConversation(moves, id); }, parent);
       }});
  directory.add(
      QStringLiteral("GroupInfoPage"),
      {conversationsView("GroupInfoPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
         conversations::ConversationsNavigation moves = s->get().env().navigation;
         return new conversations::GroupInfoViewModel(
             s->get().env(), s->get().groups, /*faces=*/nullptr, page.params.value(QStringLiteral("id")).toString(),
             false,
             [moves] {
               // A page with nothing beneath it, such as one opened directly by its route, stays
               // where it is.
               if (moves.canPop()) moves.pop();
             },
             parent);
       }});
  // The conversion to a void pointer keeps the deleter of LazyPages, so the last release still
  // destroys it properly.
  return shared;
}

void openStartChat(const std::shared_ptr<void>& pages, QObject* context) {
  // Callers can hold an empty pointer until the pages are registered; the request is then dropped
  // without a message.
  if (!pages) return;
  // The cast is unchecked: it holds only for a pointer that came from addConversationPages.
  auto* s = static_cast<LazyPages*>(pages.get());
  runDetached(QStringLiteral("start chat"), conversations::showStartChat(s->get().flows(), context));
}

void openNewChat(const std::shared_ptr<void>& pages, QObject* context, const QString& userId) {
  if (!pages) return;
  auto* s = static_cast<LazyPages*>(pages.get());
  runDetached(QStringLiteral("new chat"), conversations::showNewChat(s->get().flows(), context, userId));
}

// The arguments are taken by value because they live in the coroutine's frame: the pages stay
// alive while the task is suspended, even if the caller lets go of them.
QCoro::Task<QString> ensureDirectConversation(std::shared_ptr<void> pages, QString userId) {
  // Unlike the two openers, this one owes its caller an id, so missing pages are an exception,
  // which surfaces when the task is awaited.
  if (!pages) throw std::logic_error("the conversation screens are not there");
  auto* s = static_cast<LazyPages*>(pages.get());
  co_return co_await s->get().making.ensureDirectConversation(std::move(userId));
}

QCoro::Task<void> placeCallFromConversation(std::shared_ptr<void> pages, QPointer<QObject> context,
                                            QString conversationId, bool video) {
  // With no result to deliver, missing pages simply finish the task, and the caller cannot tell
  // that no call was tried.
  if (!pages) co_return;
  auto* s = static_cast<LazyPages*>(pages.get());
  co_await s->get().chats.placeCall(std::move(context), std::move(conversationId), video);
}

}  // namespace ravok::app
