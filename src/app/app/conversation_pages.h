#pragma once
// The conversation screens in the router's page directory: the chats list at "/home", start chat,
// new chat, group creation and group info as pages (compact windows; wide ones show the flows as
// sheets over the list), each over the one `ConversationListBloc`, the conversation and user
// clients, the face directory, the block list and the router's moves. The people screens give
// their doors (the friend picker, the group picture) and the presence rule; the call screens have
// not landed (no calls are placed), and the profile door opens the profile route.
//
// Main thread. The parts must outlive every page the directory makes.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/router_pages.h"
#include "app/service_registry.h"
#include "core/base/clock.h"

namespace ravok {
namespace conversations {
class ChatWorkspaceCubit;
class PeopleDoors;
class PresenceFacts;
}  // namespace conversations
namespace design {
class OverlayPresenter;
}
namespace l10n {
class Translations;
}
namespace lifecycle {
class IdleInhibitor;
}
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::app {

class PeoplePages;

struct ConversationPagesParts {
  Clock* clock = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  // The window's size now: wide windows show the new-conversation flows as sheets.
  std::function<QSizeF()> windowSize;
  std::function<void(const QString&)> copyToClipboard;
  // The app run's chat workspace holder, which the shell selects through too.
  conversations::ChatWorkspaceCubit* workspace = nullptr;
  // Holds the screen awake while a video plays in a chat's viewer; none keeps nothing awake.
  lifecycle::IdleInhibitor* awake = nullptr;
  // The people screens' doors and presence rule.
  conversations::PeopleDoors* people = nullptr;
  conversations::PresenceFacts* presence = nullptr;
  // The people screens themselves: a chat's blocked banner and its reports; none offers neither.
  PeoplePages* peoplePages = nullptr;
};

// Adds the conversation screens to `directory`, their services looked up in `registry` now; the
// returned object holds what they share and must outlive the directory's pages.
std::shared_ptr<void> addConversationPages(PageDirectory& directory, ServiceRegistry& registry,
                                           ConversationPagesParts parts);
// The chats branch's view at "/home".
QUrl chatsPageView();

// Opens the start-chat surface of `pages` (what addConversationPages returned) over `context`:
// a sheet on wide windows, the page "/chat/start" on compact ones.
void openStartChat(const std::shared_ptr<void>& pages, QObject* context);
// The new-chat sheet for the user on wide windows, the page "/chat/new/<id>" on compact ones.
void openNewChat(const std::shared_ptr<void>& pages, QObject* context, const QString& userId);
// The direct conversation with the user, made at the service when needed; throws its failure.
QCoro::Task<QString> ensureDirectConversation(std::shared_ptr<void> pages, QString userId);
// Places a call from the conversation, with its refusals as failure toasts while `context` lives.
QCoro::Task<void> placeCallFromConversation(std::shared_ptr<void> pages, QPointer<QObject> context,
                                            QString conversationId, bool video);

}  // namespace ravok::app
