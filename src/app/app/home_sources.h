#pragma once
// What the home shell reads of the rooms around it, over the services of a signed-in session:
// the friend badge (the database's live count of incoming friend requests), the server list (the
// cached servers first, then the service's), the server badges (mentions and unread channels of
// the community unread store), the command index's reads (cached channels, the member listing),
// and the least of a server workspace that the shell needs until its room lands: the selected
// server, channel and context pane, and the join-or-create actions (which go to those pages).
//
// Main thread. Reads that fail leave what is held: a failed fetch keeps the cached servers (or
// leaves the list failed when there were none); a failed badge or count read shows nothing new.

#include <QPointer>
#include <memory>

#include "core/base/broadcast.h"
#include "core/storage/app_database.h"
#include "features/home/shell_sources.h"

namespace ravok {
namespace network {
class ServerApi;
}
namespace navigation {
class Router;
}
namespace sync {
class CommunityUnreadStore;
}
}  // namespace ravok

namespace ravok::app {

class FriendBadge final : public home::FriendBadgeSource {
 public:
  explicit FriendBadge(storage::AppDatabase& database);
  int count() const override { return count_; }

 private:
  storage::WatchHandle watch_;
  int count_ = 0;
};

class ServerList final : public home::ServerListSource {
 public:
  ServerList(storage::AppDatabase& database, network::ServerApi& api, sync::CommunityUnreadStore* unread);
  State state() const override { return state_; }
  QList<navigation::ServerRouteArgs> rows() const override { return rows_; }
  // The cached servers, then the service's.
  void requestLoad() override;
  // The service's again.
  void requestRefresh() override;
  // Another session: nothing of this one's servers stays.
  void clear();

 private:
  static QCoro::Task<void> load(QPointer<ServerList> self, bool cachedFirst, int generation);
  void take(QList<navigation::ServerRouteArgs> rows);

  storage::AppDatabase& database_;
  network::ServerApi& api_;
  sync::CommunityUnreadStore* unread_;
  QList<navigation::ServerRouteArgs> rows_;
  State state_ = State::initial;
  int generation_ = 0;
};

// The badge of each server: the mentions waiting in its channels when there are any, else a dot
// when one of its channels holds unread messages.
class ServerBadges final : public home::ServerBadgeSource {
 public:
  explicit ServerBadges(sync::CommunityUnreadStore& store);
  home::ChannelBadge badgeOf(const QString& serverId) const override { return badges_.value(serverId); }
  int mentionTotal() const override;

 private:
  void recount();

  sync::CommunityUnreadStore& store_;
  Subscription changes_;
  QHash<QString, home::ChannelBadge> badges_;
};

class ServerWorkspace final : public home::ServerWorkspaceSource {
 public:
  explicit ServerWorkspace(navigation::Router& router) : router_(&router) {}
  std::optional<navigation::ServerRouteArgs> selected() const override { return server_; }
  void selectServer(const navigation::ServerRouteArgs& server) override;
  void selectChannel(const navigation::ChannelRouteArgs& channel) override;
  bool contextPaneOpen() const override { return paneOpen_; }
  void toggleContextPane() override;
  void clearSelection() override;
  // None yet: the server's own actions (members, invite, roles, leave) come with its workspace.
  QList<design::RowAction> serverActions(const navigation::ServerRouteArgs& server,
                                         std::function<void()> afterLeaving) override;
  QList<design::RowAction> joinOrCreateActions() override;

  std::optional<navigation::ChannelRouteArgs> selectedChannel() const { return channel_; }

 private:
  QPointer<navigation::Router> router_;
  std::optional<navigation::ServerRouteArgs> server_;
  std::optional<navigation::ChannelRouteArgs> channel_;
  bool paneOpen_ = false;
};

class IndexReads final : public home::CommandIndexReads {
 public:
  IndexReads(storage::AppDatabase* database, network::ServerApi* api) : database_(database), api_(api) {}
  QCoro::Task<std::vector<storage::CachedChannel>> cachedChannels(QString serverId) override;
  QCoro::Task<QList<network::ServerMember>> listMembers(QString serverId) override;

 private:
  QPointer<storage::AppDatabase> database_;
  network::ServerApi* api_;
};

}  // namespace ravok::app
