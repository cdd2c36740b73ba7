#pragma once
// The bot screens in the app: "Your bots" as the settings workspace's body and as the route page
// "/settings/bots", the add flow's route page "/servers/add-bot/:name" (a link from a message or
// from outside; after sign-in for a held link), and a server's Bots tab, bot page and "Add a bot"
// prompt for the members page. Every holder is made from the service registry when its screen is
// made: the maker client with the approval store and the face directory, the add screen through
// the server client, a bot's commands through its profile, a bot's picture through the people
// room's picture flow.
//
// Main thread. The returned object must outlive the pages and the members pages it serves.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>

#include "app/router_pages.h"
#include "app/service_registry.h"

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
namespace servers {
class ServerMembersBloc;
struct MembersPageParts;
}  // namespace servers
namespace navigation {
struct ServerRouteArgs;
}
class Clock;
}  // namespace ravok

namespace ravok::app {

struct BotPagesParts {
  Clock* clock = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  navigation::Router* router = nullptr;
  ServiceRegistry* registry = nullptr;
  std::function<QSizeF()> windowSize;
  // A server the bot went to from the route page opens (or the route is popped).
  std::function<void(const QString& serverId)> openServerAfterAdd;
};

class BotPages {
 public:
  virtual ~BotPages() = default;
  // The "bots" category of the settings workspace (its view "YourBotsBody.qml").
  virtual QObject* yourBotsBody(QObject* parent) = 0;
  // The Bots tab, a bot's page and "Add a bot" of one server's members page over its holder.
  virtual void fillMembersPage(servers::MembersPageParts& parts, const navigation::ServerRouteArgs& server,
                               servers::ServerMembersBloc& holder) = 0;
};

std::shared_ptr<BotPages> addBotPages(PageDirectory& directory, BotPagesParts parts);

}  // namespace ravok::app
