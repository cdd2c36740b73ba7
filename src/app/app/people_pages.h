#pragma once
// The people screens in the app: the registry's makers of `FriendsCubit` (each with its own ports
// over the friend client and friends sync) and `FriendBadgeCubit`; the window's own FriendsCubit
// and the presence rule over it that the conversation screens follow; the Friends page ("/friends",
// over a FriendsCubit of its own), the own profile ("/settings/profile"), other people's profiles
// ("/users/:id", and the dialog on wide windows) and the blocked users ("/settings/blocked"); and
// the doors other screens open into the people screens (profiles, reports, blocks, the friend
// picker, the group picture, the picker embedded in group creation).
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
#include "core/navigation/route_args.h"
#include "core/network/report_api.h"
#include "core/storage/tables.h"
#include "features/conversations/conversations_env.h"
#include "features/servers/people_doors.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok {
namespace design {
class FaceServices;
class OverlayPresenter;
}  // namespace design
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
namespace servers {
class ServerWorkspaceCubit;
}
namespace sync {
class FriendPresenceStore;
}
}  // namespace ravok

namespace ravok::app {

class CallStateHolder;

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
  // A block ends a call with the blocked person through it; none: no call to end.
  CallStateHolder* call = nullptr;
  // Where a mutual server is selected on wide windows.
  servers::ServerWorkspaceCubit* serverWorkspace = nullptr;
  // The faces' pictures in memory (the profile strip's tint).
  design::FaceServices* faces = nullptr;
};

class PeoplePages {
 public:
  virtual ~PeoplePages() = default;
  // The window's own FriendsCubit (the presence rule and the friend buttons read it); none before
  // the services exist.
  virtual people::FriendsCubit* rootFriends() = 0;
  virtual conversations::PeopleDoors& conversationDoors() = 0;
  virtual conversations::PresenceFacts& presence() = 0;
  // The own profile's body for the settings workspace (its view "ProfileBody.qml" of the people
  // module); none before the services exist.
  virtual QObject* profileBody(QObject* parent) = 0;
  // The blocked users' body for the settings workspace ("BlockedUsersBody.qml").
  virtual QObject* blockedUsersBody(QObject* parent) = 0;

  // A person's profile from `context`: a dialog, a page, as the window allows.
  virtual void showUserProfile(QObject* context, navigation::UserProfileArgs args) = 0;
  // Whether "Report" entries show at all (a report client is registered).
  virtual bool reportOffered() = 0;
  virtual void reportUser(QObject* context, bool isBot, std::optional<QString> displayName, QString userId,
                          std::optional<QString> username) = 0;
  virtual void reportServer(QObject* context, QString serverName, QString serverId) = 0;
  virtual void reportChannelMessage(QObject* context, QString channelId, QString messageId, QString senderId,
                                    bool senderIsBot, std::optional<QString> displayName,
                                    std::optional<QString> username) = 0;
  // A message of a direct chat or a group (its evidence from the store), named by `names`.
  virtual void reportStoredMessage(QObject* context, storage::Message message,
                                   std::function<std::optional<QString>(const QString&)> names,
                                   network::ReportPlace place) = 0;
  // "Block" or "Unblock" for a person's menu; none without a block list.
  virtual std::optional<design::RowAction> blockAction(QObject* context, QString name, QString userId,
                                                       std::optional<QString> username) = 0;
  // The banner of a blocked peer for a direct chat, its model made under `parent`.
  virtual design::OverlayContent blockedBanner(QObject* parent, QString peerId, bool wide) = 0;
};

std::shared_ptr<PeoplePages> addPeoplePages(PageDirectory& directory, PeoplePagesParts parts);

// The server screens' doors into the people screens, which `people` gives when asked (none yet:
// nothing opens, and no report entry shows).
servers::ServerPeopleDoors serverDoorsOver(std::function<PeoplePages*()> people);

}  // namespace ravok::app
