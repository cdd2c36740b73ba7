#include "app/server_screens.h"

#include "app/service_registry.h"
#include "core/base/task.h"
#include "core/navigation/router.h"
#include "core/network/server_invite_api.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "shared/design/tokens/layout.h"

namespace ravok::app {

struct ServerScreens::Services {
  explicit Services(ServiceRegistry& r)
      : list(r.ref<servers::ServerListBloc>(QStringLiteral("ServerListBloc"))),
        invites(r.ref<network::ServerInviteApi>(QStringLiteral("ServerInviteApi"))) {}

  servers::ServerListBloc& list;
  servers::ServiceInviteLookups invites;
  std::shared_ptr<servers::ServerBadgesCubit> badges;
};

ServerScreens::ServerScreens(ServerScreensParts parts) : parts_(std::move(parts)) {}

ServerScreens::~ServerScreens() = default;

ServerScreens::Services& ServerScreens::services() {
  if (!services_) services_ = std::make_unique<Services>(*parts_.registry);
  return *services_;
}

servers::ServerListBloc& ServerScreens::list() { return services().list; }

servers::ServerBadgesCubit& ServerScreens::badges() {
  Services& s = services();
  if (!s.badges) s.badges = parts_.registry->get<servers::ServerBadgesCubit>(QStringLiteral("ServerBadgesCubit"));
  return *s.badges;
}

servers::ServerFlows ServerScreens::flows() {
  auto size = parts_.windowSize;
  const auto compact = [size] { return size && !design::desktopSurfacesOf(size()); };
  servers::ServersEnv env{*parts_.translations, *parts_.overlays, [compact] { return !compact(); }};
  servers::ServerOpeners openers{parts_.router, parts_.workspace, &services().list, compact};
  return servers::ServerFlows{env, openers, services().invites};
}

void ServerScreens::openJoinServer(QObject* context) {
  runDetached(QStringLiteral("join a server"), servers::showJoinServer(flows(), context, std::nullopt));
}

void ServerScreens::openCreateServer(QObject* context) {
  runDetached(QStringLiteral("create a server"), servers::showCreateServer(flows(), context));
}

void ServerScreens::push(const QString& location) {
  if (parts_.router) parts_.router->push(location);
}

QCoro::Task<void> ServerScreens::showJoinServer(std::optional<QString> code) {
  co_await servers::showJoinServer(flows(), &anchor_, std::move(code));
}

std::shared_ptr<ServerScreens> addServerPages(PageDirectory& directory, ServerScreensParts parts) {
  auto screens = std::make_shared<ServerScreens>(std::move(parts));
  ServerScreens* s = screens.get();
  const auto view = [](const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + QLatin1String(file));
  };
  directory.add(QStringLiteral("JoinServerPage"),
                {view("JoinServerPage.qml"), [s](const navigation::RoutePage& page, QObject* parent) -> QObject* {
                   // "/servers/join/:code" gives its code (the empty text when missing); "/servers/join" none.
                   std::optional<QString> code;
                   if (page.params.contains(QStringLiteral("code"))) {
                     code = page.params.value(QStringLiteral("code")).toString();
                   }
                   return servers::joinServerPageModel(s->flows(), code, parent);
                 }});
  directory.add(QStringLiteral("CreateServerPage"),
                {view("CreateServerPage.qml"), [s](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   return servers::createServerPageModel(s->flows(), parent);
                 }});
  return screens;
}

}  // namespace ravok::app
