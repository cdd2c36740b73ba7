/*
 * Backs the page of a text channel: it holds the route arguments, passes each newer set on to the
 * channel's view, and turns the header's buttons into routes and menus. The route follower reports
 * changed arguments to take(), and the title, glyph and menu read whatever is held at that moment.
 * On teardown the following stops before the body it feeds is dropped, and the chat is closed
 * last.
 */
#include "features/servers/channel_chat/channel_page_model.h"

#include "core/base/task.h"
#include "core/deeplink/app_links.h"
#include "core/navigation/pop_later.h"
#include "features/servers/server_openers.h"
#include "features/servers/server_rows.h"

namespace ravok::servers {

ChannelPageModel::ChannelPageModel(navigation::ChannelRouteArgs args, ChannelPageParts parts, QObject* parent)
    : QObject(parent),
      args_(std::move(args)),
      parts_(std::move(parts)),
      routed_(this, args_, parts_.env, parts_.levels, parts_.database,
              [this](const navigation::ChannelRouteArgs& next) { take(next); }) {
  // A members object that is absent or of another type becomes null here, which leaves
  // `membersFor` as the source of a holder.
  cards_ = std::make_unique<ChannelUserCards>(
      parts_.env, parts_.cards, args_.serverId, args_.serverName,
      QPointer<ServerMembersBloc>(dynamic_cast<ServerMembersBloc*>(parts_.members.data())), parts_.membersFor,
      parts_.list, parts_.router);
  // The user opened it to write: the composer takes the focus once it shows.
  if (ChannelViewModel* view = channelView()) view->composerModel()->askFocusOnShow();
}

ChannelPageModel::~ChannelPageModel() {
  // The follower's callback ends in take(), which reaches the view through the body, so it stops
  // before the body goes. The chat is shared, so it is closed explicitly instead of waiting for
  // its last reference.
  routed_.stop();
  parts_.body.reset();
  cards_.reset();
  if (parts_.chat) parts_.chat->close();
}

void ChannelPageModel::take(const navigation::ChannelRouteArgs& args) {
  // Stored before the signal, since title() and glyphLabel() read args_ when changed() makes them
  // be read again.
  args_ = args;
  if (ChannelViewModel* view = channelView()) view->setArgs(args_);
  emit changed();
}

void ChannelPageModel::openMembers() {
  if (!parts_.router) return;
  navigation::ServerRouteArgs server;
  server.serverId = args_.serverId;
  server.name = args_.serverName.value_or(QString());
  server.role = args_.role;
  // The routed values stand when the list is absent, not ready or lacks this server; a matching
  // row replaces all of them.
  if (const ServerListReady* ready = parts_.list ? parts_.list->ready() : nullptr) {
    for (const ServerRow& row : ready->servers) {
      if (row.id == args_.serverId) server = serverArgsOf(row);
    }
  }
  parts_.router->push(serverLocation(args_.serverId) + QStringLiteral("/members"), QVariant::fromValue(server));
}

void ChannelPageModel::back() { navigation::popLater(this, parts_.router); }

QList<design::RowAction> ChannelPageModel::titleMenu() {
  ServerChannelRow row;
  row.id = args_.channelId;
  row.kind = args_.kind;
  row.name = args_.channelName;
  row.permissions = args_.permissions;
  ChannelVerbs verbs;
  if (parts_.levels) {
    verbs.showNotifications = true;
    // The entry's callback holds a copy of the environment and a guarded pointer to the page, but
    // a raw pointer to the levels, which must outlive it.
    QPointer<QObject> context(this);
    const ServersEnv env = parts_.env;
    NotificationLevels* levels = parts_.levels;
    verbs.notificationEntry = [env, levels, context](const ServerChannelRow& r, const QString& label) {
      return notificationLevelAction(LevelPorts{env, *levels}, context, r.id, label, NotificationLevelScope::channel);
    };
  }
  QPointer<navigation::Router> router = parts_.router;
  // A copy: the permissions page gets the arguments as they were when the menu was built.
  const navigation::ChannelRouteArgs args = args_;
  verbs.onPermissions = [router, args](const ServerChannelRow&) {
    if (!router) return;
    router->push(serverLocation(args.serverId) + QStringLiteral("/channels/") +
                     deeplink::escapeComponent(args.channelId) + QStringLiteral("/permissions"),
                 QVariant::fromValue(args));
  };
  return verbs.actionsFor(parts_.env.texts(), row, false, {row});
}

void ChannelPageModel::openTitleMenu(QQuickItem* item, qreal x, qreal y) {
  design::RowActionsSpec request;
  request.context = item;
  request.actions = titleMenu();
  // The point comes in the item's own coordinates; without an item the request keeps its default
  // place.
  if (item) request.at = item->mapToScene(QPointF(x, y));
  if (request.actions.isEmpty()) return;
  runDetached(QStringLiteral("channel page menu"), parts_.env.overlays.showRowActions(std::move(request)));
}

}  // namespace ravok::servers
