#include "app/home_sources.h"

#include "app/app_log.h"
#include "core/base/task.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "core/storage/community_cache.h"
#include "core/storage/people_queries.h"
#include "core/sync/community_unread_store.h"

namespace ravok::app {
namespace {

navigation::ServerRouteArgs argsOf(const storage::CachedServer& server) {
  return {server.id, server.name, network::parseServerRole(server.role),
          network::Permissions::fromCache(server.permissions)};
}

navigation::ServerRouteArgs argsOf(const network::ServerSummary& server) {
  return {server.id, server.name, server.role, server.permissions};
}

storage::CachedServer cachedOf(const network::ServerSummary& server) {
  std::optional<QString> permissions;
  if (server.permissions) permissions = server.permissions->toCache();
  return {server.id, server.role == network::ServerRole::owner ? QStringLiteral("owner") : QStringLiteral("member"),
          server.createdAt, server.name, permissions};
}

}  // namespace

FriendBadge::FriendBadge(storage::AppDatabase& database) {
  watch_ = storage::watchIncomingRequestCount(database, [this](const int& count) {
    if (count == count_) return;
    count_ = count;
    emit changed();
  });
}

ServerList::ServerList(storage::AppDatabase& database, network::ServerApi& api, sync::CommunityUnreadStore* unread)
    : database_(database), api_(api), unread_(unread) {}

void ServerList::requestLoad() { runDetached(QStringLiteral("server list load"), load(this, true, ++generation_)); }

void ServerList::requestRefresh() {
  runDetached(QStringLiteral("server list refresh"), load(this, false, ++generation_));
}

void ServerList::clear() {
  ++generation_;  // a load under way is dropped
  if (state_ == State::initial && rows_.isEmpty()) return;
  rows_.clear();
  state_ = State::initial;
  emit changed();
}

void ServerList::take(QList<navigation::ServerRouteArgs> rows) {
  const bool same = state_ == State::ready && rows == rows_;
  rows_ = std::move(rows);
  state_ = State::ready;
  if (!same) emit changed();
}

QCoro::Task<void> ServerList::load(QPointer<ServerList> self, bool cachedFirst, int generation) {
  storage::AppDatabase& database = self->database_;
  network::ServerApi& api = self->api_;
  if (cachedFirst) {
    if (self->state_ != State::ready) {
      self->state_ = State::loading;
      emit self->changed();
    }
    try {
      const auto read = [](storage::Connection& c) { return storage::cachedServers(c); };
      const std::vector<storage::CachedServer> cached = co_await database.run(read);
      if (!self || self->generation_ != generation) co_return;
      if (!cached.empty()) {
        QList<navigation::ServerRouteArgs> rows;
        for (const storage::CachedServer& server : cached) rows << argsOf(server);
        self->take(std::move(rows));
      }
    } catch (...) {
      log::failure(logCategory(), QStringLiteral("cached servers"), describeException(std::current_exception()));
    }
  }
  if (!self || self->generation_ != generation) co_return;
  QList<network::ServerSummary> fetched;
  try {
    fetched = network::openable(co_await api.listServers());
  } catch (...) {
    if (!self || self->generation_ != generation) co_return;
    log::failure(logCategory(), QStringLiteral("server list"), describeException(std::current_exception()));
    if (self->state_ != State::ready) {
      self->state_ = State::failed;
      emit self->changed();
    }
    co_return;
  }
  if (!self || self->generation_ != generation) co_return;
  QList<navigation::ServerRouteArgs> rows;
  std::vector<storage::CachedServer> cached;
  QSet<QString> ids;
  for (const network::ServerSummary& server : fetched) {
    rows << argsOf(server);
    cached.push_back(cachedOf(server));
    ids.insert(server.id);
  }
  self->take(std::move(rows));
  // The servers the user left lose their unread state and their cached channels.
  if (self->unread_) self->unread_->retainServers(ids);
  const auto write = [cached](storage::Connection& c) { storage::replaceServers(c, cached); };
  co_await database.run(write);
}

ServerBadges::ServerBadges(sync::CommunityUnreadStore& store) : store_(store) {
  changes_ = store.changes().listen([this](const QSet<QString>&) { recount(); });
  recount();
}

void ServerBadges::recount() {
  QHash<QString, home::ChannelBadge> badges;
  for (auto it = store_.channels().cbegin(); it != store_.channels().cend(); ++it) {
    if (!it->serverId) continue;
    home::ChannelBadge& badge = badges[*it->serverId];
    if (it->mentionCount() > 0) {
      badge.kind = home::ChannelBadge::Kind::count;
      badge.count += int(it->mentionCount());
    } else if (it->isUnread() && badge.kind == home::ChannelBadge::Kind::none) {
      badge.kind = home::ChannelBadge::Kind::dot;
    }
  }
  badges.removeIf([](const auto& entry) { return entry.value().kind == home::ChannelBadge::Kind::none; });
  if (badges == badges_) return;
  badges_ = std::move(badges);
  emit changed();
}

int ServerBadges::mentionTotal() const {
  int total = 0;
  for (const home::ChannelBadge& badge : badges_)
    if (badge.kind == home::ChannelBadge::Kind::count) total += badge.count;
  return total;
}

void ServerWorkspace::selectServer(const navigation::ServerRouteArgs& server) {
  if (server_ && server_->serverId == server.serverId) {
    if (*server_ == server) return;
    server_ = server;  // the same server: its arguments refreshed, the channel kept
  } else {
    server_ = server;
    channel_.reset();
  }
  emit changed();
}

void ServerWorkspace::selectChannel(const navigation::ChannelRouteArgs& channel) {
  if (channel_ == channel) return;
  channel_ = channel;
  emit changed();
}

void ServerWorkspace::toggleContextPane() {
  paneOpen_ = !paneOpen_;
  emit changed();
}

void ServerWorkspace::clearSelection() {
  if (!server_ && !channel_) return;
  server_.reset();
  channel_.reset();
  emit changed();
}

QList<design::RowAction> ServerWorkspace::serverActions(const navigation::ServerRouteArgs&, std::function<void()>) {
  return {};
}

QList<design::RowAction> ServerWorkspace::joinOrCreateActions() {
  QPointer<navigation::Router> router = router_;
  const auto goingTo = [router](QString key, QString label, QString icon, QString location) {
    design::RowAction action;
    action.key = std::move(key);
    action.label = std::move(label);
    action.icon = std::move(icon);
    action.onSelected = [router, location] {
      if (router) router->push(location);
    };
    return action;
  };
  return {goingTo(QStringLiteral("server-join"), qtTrId("homeJoinServer"), QStringLiteral("login"),
                  QStringLiteral("/servers/join")),
          goingTo(QStringLiteral("server-create"), qtTrId("homeCreateServer"), QStringLiteral("add"),
                  QStringLiteral("/servers/create"))};
}

QCoro::Task<std::vector<storage::CachedChannel>> IndexReads::cachedChannels(QString serverId) {
  if (!database_) co_return std::vector<storage::CachedChannel>();
  const auto read = [serverId](storage::Connection& c) { return storage::cachedChannels(c, serverId); };
  std::vector<storage::CachedChannel> channels = co_await database_->run(read);
  co_return channels;
}

QCoro::Task<QList<network::ServerMember>> IndexReads::listMembers(QString serverId) {
  if (!api_) co_return QList<network::ServerMember>();
  QList<network::ServerMember> members = co_await api_->listMembers(serverId);
  co_return members;
}

}  // namespace ravok::app
