#include "app/server_people_pages.h"

#include "app/bot_pages.h"
#include "app/service_media_sources.h"
#include "app/service_registry.h"
#include "core/base/task.h"
#include "core/media/face_directory.h"
#include "core/navigation/router.h"
#include "core/network/ws_events.h"
#include "core/network/ws_manager.h"
#include "core/storage/token_storage.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/members_page_model.h"
#include "features/servers/roles_page_model.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {

namespace {

// The socket's events that name a server, by type.
class SocketDoorbells final : public servers::ServerDoorbells {
 public:
  explicit SocketDoorbells(network::WsManager& ws) : ws_(ws) {}
  Subscription onMembersChanged(std::function<void(const QString&)> listener) override {
    return listen(QStringLiteral("server_members_changed"), std::move(listener));
  }
  Subscription onBotCommandsChanged(std::function<void(const QString&)> listener) override {
    return listen(QStringLiteral("bot_commands_changed"), std::move(listener));
  }

 private:
  Subscription listen(QString type, std::function<void(const QString&)> listener) {
    const QMetaObject::Connection connection = QObject::connect(
        &ws_, &network::WsManager::eventReceived, &ws_,
        [type = std::move(type), listener = std::move(listener)](const network::WsEvent& event) {
          const std::optional<network::WsServerChanged> changed = network::WsServerChanged::read(event);
          if (changed && changed->type == type && !changed->serverId.isEmpty()) listener(changed->serverId);
        });
    return Subscription([connection] { QObject::disconnect(connection); });
  }

  network::WsManager& ws_;
};

// What the pages share, made on first use.
struct PeopleServices {
  explicit PeopleServices(ServiceRegistry& r)
      : api(r.ref<network::ServerApi>(QStringLiteral("ServerApi"))),
        tokens(r.ref<storage::TokenStorage>(QStringLiteral("TokenStorage"))),
        nudge(r.ref<sync::ServerPermissionsNudge>(QStringLiteral("ServerPermissionsNudge"))),
        members(api),
        faces(r.ref<media::FaceDirectory>(QStringLiteral("FaceDirectory"))),
        roleCache(r.ref<storage::AppDatabase>(QStringLiteral("AppDatabase"))),
        doorbells(r.ref<network::WsManager>(QStringLiteral("WsManager"))) {}

  network::ServerApi& api;
  storage::TokenStorage& tokens;
  sync::ServerPermissionsNudge& nudge;
  servers::ServiceServerMembers members;
  MediaFaceDirectory faces;
  servers::DatabaseRoleCache roleCache;
  SocketDoorbells doorbells;
};

struct PeoplePages {
  explicit PeoplePages(ServerScreensParts p) : parts(std::move(p)) {}
  PeopleServices& services() {
    if (!made) made = std::make_unique<PeopleServices>(*parts.registry);
    return *made;
  }
  servers::ServersEnv env() const {
    auto size = parts.windowSize;
    return servers::ServersEnv{*parts.translations, *parts.overlays,
                               [size] { return !size || design::desktopSurfacesOf(size()); }};
  }

  servers::ServerListBloc& list() {
    return parts.registry->ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"));
  }

  ServerScreensParts parts;
  std::unique_ptr<PeopleServices> made;
};

// The form in a sheet of its own; a save hands the draft on and closes it.
QCoro::Task<void> showRoleForm(servers::ServersEnv env, servers::RoleFormSetup setup,
                               std::function<void(servers::RoleDraft)> save) {
  design::SurfaceModel<servers::RoleFormModel> form(
      new servers::RoleFormModel(std::move(setup), std::move(save), env.translations));
  design::SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/RoleFormPage.qml"));
  sheet.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(form.get()));
  sheet.scrollable = false;
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace

std::shared_ptr<void> addServerPeoplePages(PageDirectory& directory, ServerScreensParts parts) {
  auto pages = std::make_shared<PeoplePages>(std::move(parts));
  PeoplePages* p = pages.get();
  const auto view = [](const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file));
  };
  directory.add(QStringLiteral("ServerMembersPage"),
                {view("ServerMembersPage.qml"), [p](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   const auto server = page.extra.value<navigation::ServerRouteArgs>();
                   PeopleServices& s = p->services();
                   auto bloc = std::make_unique<servers::ServerMembersBloc>(
                       servers::ServerMembersServices{s.members, s.tokens, &s.faces, s.roleCache, s.doorbells, s.nudge},
                       server.permissions, server.serverId);
                   navigation::Router* router = p->parts.router;
                   servers::MembersPageParts members{p->env(),
                                                     server.name,
                                                     server.permissions,
                                                     [router] { router->pop(); },
                                                     [router, list = &p->list()] {
                                                       // Leaving tells nobody else: the rail and the secret
                                                       // channels' messages go with the next read of the list.
                                                       list->add(servers::ServerListRefreshRequested{});
                                                       router->go(QStringLiteral("/servers"));
                                                     },
                                                     {},
                                                     {}};
                   if (p->parts.bots) p->parts.bots->fillMembersPage(members, server, *bloc);
                   return new servers::ServerMembersPageModel(std::move(bloc), std::move(members), parent);
                 }});
  directory.add(QStringLiteral("ServerRolesPage"),
                {view("ServerRolesPage.qml"), [p](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   const auto server = page.extra.value<navigation::ServerRouteArgs>();
                   PeopleServices& s = p->services();
                   auto bloc = std::make_unique<servers::ServerRolesBloc>(s.api, s.tokens, s.nudge, server.permissions,
                                                                          server.role, server.serverId);
                   navigation::Router* router = p->parts.router;
                   const servers::ServersEnv env = p->env();
                   servers::RolesPageParts roles{
                       env, server.name,
                       [env](servers::RoleFormSetup setup, std::function<void(servers::RoleDraft)> save) {
                         runDetached(QStringLiteral("a role's form"), showRoleForm(env, std::move(setup), save));
                       },
                       [router] { router->pop(); }};
                   return new servers::ServerRolesPageModel(std::move(bloc), std::move(roles), parent);
                 }});
  // A channel route without its channel.
  directory.add(QStringLiteral("ChannelPlaceholderPage"), {view("ChannelPlaceholderPage.qml"), {}});
  return pages;
}

}  // namespace ravok::app
