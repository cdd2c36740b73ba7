#pragma once
// The people screens in the app: the registry's makers of `FriendsCubit` (each with its own ports
// over the friend client and friends sync) and `FriendBadgeCubit`; the window's own FriendsCubit
// and the presence rule over it that the conversation screens follow; the Friends page ("/friends",
// over a FriendsCubit of its own) and the own profile ("/settings/profile"); and the doors the
// conversation screens open into the people screens (the friend picker, the group picture, the
// picker embedded in group creation).
//
// Main thread. The services are looked up when first needed (a signed-out start needs none); the
// returned object must outlive the directory's pages and the conversation screens.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/registrations.h"
#include "app/router_pages.h"
#include "app/service_registry.h"
#include "core/base/clock.h"
#include "features/conversations/conversations_env.h"

namespace ravok {
namespace design {
class OverlayPresenter;
}
namespace l10n {
class Translations;
}
namespace navigation {
class Router;
}
namespace people {
class FriendPresence;
class FriendsCubit;
}  // namespace people
namespace sync {
class FriendPresenceStore;
}
}  // namespace ravok

namespace ravok::app {

// The conversation screens' presence rule: friends only (from `friends`, the window's holder), with
// the store's state; anybody else has none.
class FriendPresenceFacts final : public conversations::PresenceFacts {
 public:
  FriendPresenceFacts(people::FriendsCubit* friends, sync::FriendPresenceStore* store);
  ~FriendPresenceFacts() override;
  std::optional<FriendPresenceState> presenceOf(const QString& userId) const override;
  Subscription presenceChanges(std::function<void(const QString&)> listener) override;

 private:
  std::unique_ptr<people::FriendPresence> presence_;
};

// The registry's makers of the people rows.
void addPeopleMakers(Makers& makers);

// What the people screens reach of the conversation screens, bound late (they are made after).
struct ConversationDoors {
  std::function<void(QObject* context, QString userId)> showNewChat;
  std::function<QCoro::Task<QString>(QString userId)> ensureDirectConversation;
  std::function<QCoro::Task<void>(QObject* context, QString conversationId, bool video)> placeCall;
};

struct PeoplePagesParts {
  Clock* clock = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  ServiceRegistry* registry = nullptr;
  std::function<QSizeF()> windowSize;
  ConversationDoors conversations;
};

class PeoplePages {
 public:
  virtual ~PeoplePages() = default;
  // The window's own FriendsCubit (the presence rule and the friend buttons read it); none before
  // the services exist.
  virtual people::FriendsCubit* rootFriends() = 0;
  virtual conversations::PeopleDoors& conversationDoors() = 0;
  virtual conversations::PresenceFacts& presence() = 0;
};

std::shared_ptr<PeoplePages> addPeoplePages(PageDirectory& directory, PeoplePagesParts parts);

}  // namespace ravok::app
