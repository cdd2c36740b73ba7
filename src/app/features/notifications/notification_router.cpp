/*
 * Takes the app to the page a notification names and tells whether that page is already on screen.
 * The open methods compare the wanted location with the router's top one, do nothing if they
 * match, and otherwise navigate; chats and channels go home first and open on a later turn of the
 * event loop. ChannelTargets finds the server, names and permissions that openChannel needs from a
 * bare channel id, and WindowManagerRaiser brings the window forward.
 */
#include "features/notifications/notification_router.h"

#include <QRegularExpression>
#include <QTimer>
#include <exception>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/deeplink/app_links.h"
#include "features/notifications/notifications_log.h"

namespace ravok::notifications {
namespace {

const QString kHome = QStringLiteral("/home");
// Opening and the on-screen check both append the id to this prefix, so a change to the route
// affects both.
const QString kChat = QStringLiteral("/chat/");

// openConversation puts the id into the path unescaped, so it requires the 8-4-4-4-12 hex form
// first; an empty id fails here.
bool isUuid(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return pattern.match(text).hasMatch();
}

}  // namespace

NotificationRouter::NotificationRouter(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

// isViewingChannel compares against the end of this location, so the last part and its escaping
// must stay the same in both.
QString NotificationRouter::channelLocation(const QString& serverId, const QString& channelId) {
  return QStringLiteral("/servers/") + deeplink::escapeComponent(serverId) + QStringLiteral("/channels/") +
         deeplink::escapeComponent(channelId);
}

// The router is looked up on each call. Without one the result is empty, which equals none of the
// locations compared here.
QString NotificationRouter::top() const {
  navigation::Router* router = parts_.router ? parts_.router() : nullptr;
  return router ? navigation::topLocationOf(*router) : QString();
}

void NotificationRouter::openConversation(const QString& conversationId) {
  navigation::Router* router = parts_.router ? parts_.router() : nullptr;
  if (!router || !isUuid(conversationId)) return;
  const QString location = kChat + conversationId;
  // If the chat is already on top, going home and back would only rebuild the page the user is on.
  if (top() == location) return;
  // The router is the context of the timer below, so Qt drops the delayed push if the router is
  // destroyed first.
  router->go(kHome);
  // Back from the chat leads home: the push waits until the home page has settled.
  QTimer::singleShot(0, router, [router, location] { router->push(location); });
}

void NotificationRouter::openChannel(const ChannelTarget& target) {
  navigation::Router* router = parts_.router ? parts_.router() : nullptr;
  if (!router || target.serverId.isEmpty() || target.channelId.isEmpty()) return;
  const QString location = channelLocation(target.serverId, target.channelId);
  if (top() == location) return;
  router->go(kHome);
  // Both argument sets are built as values now, because the target is a reference that may be gone
  // when the timer fires.
  const navigation::ServerRouteArgs server{target.serverId, target.serverName, target.role, target.serverPermissions};
  const navigation::ChannelRouteArgs channel{target.serverId, target.channelId,   target.channelName, target.role,
                                             target.kind,     target.permissions, target.serverName};
  QTimer::singleShot(0, router, [this, router, location, server, channel] {
    // The layout is asked for when the timer fires, not when the toast was clicked. Both functions
    // must be set for the compact way; otherwise the channel is pushed as a page.
    if (parts_.compactShell && parts_.compactShell() && parts_.openChannelOverServer) {
      parts_.openChannelOverServer(server, channel);
      return;
    }
    router->push(location, QVariant::fromValue(channel));
  });
}

void NotificationRouter::openFriends() {
  navigation::Router* router = parts_.router ? parts_.router() : nullptr;
  // Goes straight to the page without the step over home that chats and channels take.
  if (router && top() != QLatin1String("/friends")) router->go(QStringLiteral("/friends"));
}

void NotificationRouter::openVoiceRoom() {
  navigation::Router* router = parts_.router ? parts_.router() : nullptr;
  // Pushed on top of the current page, whereas the friends page is reached with go.
  if (router && top() != QLatin1String("/voice/room")) router->push(QStringLiteral("/voice/room"));
}

bool NotificationRouter::isViewingConversation(const QString& conversationId) const {
  const QString location = top();
  if (location == kChat + conversationId) return true;
  // On the home page a chat can be open in a pane without being part of the location, so the panes
  // are asked too.
  return location == kHome && parts_.panes && parts_.panes->showsConversation(conversationId);
}

bool NotificationRouter::isViewingChannel(const QString& channelId) const {
  // An empty id would reduce the suffix below to "/channels/", which names no channel.
  if (channelId.isEmpty()) return false;
  const QString location = top();
  // The server is not known here, so only the end is compared: "/servers/s1/channels/c1" matches
  // c1. The slash before the id keeps it from matching a longer id that ends in c1.
  if (location.endsWith(QStringLiteral("/channels/") + deeplink::escapeComponent(channelId))) return true;
  return location == QLatin1String("/servers") && parts_.panes && parts_.panes->showsChannel(channelId);
}

Subscription NotificationRouter::onScreenChanges(std::function<void()> listener) {
  QList<QMetaObject::Connection> links;
  if (parts_.panes) links << connect(parts_.panes, &navigation::ContentPanes::changed, this, listener);
  // The router is looked up once, at subscription; one that appears or is swapped in later is not
  // followed.
  if (navigation::Router* router = parts_.router ? parts_.router() : nullptr) {
    links << connect(router, &navigation::Router::changed, this, listener);
  }
  // The connections are captured by value, so the subscription can undo them without this object's
  // help. Qt ignores those already gone.
  return Subscription([links] {
    for (const QMetaObject::Connection& link : links) QObject::disconnect(link);
  });
}

// Servers are tried in order, with one channel request apiece, and the search stops at the first
// match. A given server id skips the others before their channels are requested.
QCoro::Task<std::optional<ChannelTarget>> ChannelTargets::of(QString channelId, QString serverId) {
  try {
    const QList<network::ServerSummary> servers = network::openable(co_await servers_());
    for (const network::ServerSummary& server : servers) {
      if (!serverId.isEmpty() && server.id != serverId) continue;
      const QList<network::ChannelSummary> channels = co_await channels_(server.id);
      for (const network::ChannelSummary& channel : channels) {
        if (channel.id != channelId) continue;
        // The name is trimmed, and a blank one is replaced: " general " becomes "general", "  "
        // becomes "channel".
        const QString name = channel.name.trimmed();
        co_return ChannelTarget{channel.id,   name.isEmpty() ? QStringLiteral("channel") : name,
                                channel.kind, channel.permissions,
                                server.role,  server.id,
                                server.name,  server.permissions};
      }
    }
  } catch (const std::exception&) {
  }
  // Not found and failed look alike to the caller. A failed request for one server also ends the
  // search before the remaining servers are tried.
  co_return std::nullopt;
}

QCoro::Task<void> WindowManagerRaiser::raiseToFront() {
  lifecycle::WindowManager* window = window_ ? window_() : nullptr;
  if (!window) co_return;
  try {
    // Showing a minimised window restores it.
    window->show();
    window->focus();
  } catch (const std::exception& e) {
    // The failure stops here, so the caller still goes on to open the page.
    log::debug(logCategory(), QStringLiteral("window raise failed: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace ravok::notifications
