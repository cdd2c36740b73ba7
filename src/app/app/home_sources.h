#pragma once
// What the home shell reads of the rooms around it, over the services of a signed-in session:
// the friend badge (the database's live count of incoming friend requests), the server list, its
// badges and the workspace's choice over the servers' holders, and the command index's reads
// (cached channels, the member listing).
//
// Main thread. Reads that fail leave what is held; a holder that is gone reads as empty.

#include <QPointer>
#include <memory>

#include "core/base/broadcast.h"
#include "core/storage/app_database.h"
#include "features/home/shell_sources.h"
#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/bloc/server_workspace_cubit.h"

namespace ravok {
namespace network {
class ServerApi;
}
}  // namespace ravok

namespace ravok::app {

class ServerScreens;

class FriendBadge final : public home::FriendBadgeSource {
 public:
  explicit FriendBadge(storage::AppDatabase& database);
  int count() const override { return count_; }

 private:
  storage::WatchHandle watch_;
  int count_ = 0;
};

// The registry's server list as the shell reads it: its rows as route arguments, ready once the
// holder is (a failure keeps the rows it had).
class BlocServerList final : public home::ServerListSource {
 public:
  explicit BlocServerList(servers::ServerListBloc& bloc);
  State state() const override;
  QList<navigation::ServerRouteArgs> rows() const override;
  void requestLoad() override;
  void requestRefresh() override;
  // Another session: nothing of this one's servers stays.
  void clear();

 private:
  QPointer<servers::ServerListBloc> bloc_;
};

// The badge holder's badges.
class CubitServerBadges final : public home::ServerBadgeSource {
 public:
  explicit CubitServerBadges(servers::ServerBadgesCubit& cubit);
  ChannelBadge badgeOf(const QString& serverId) const override;
  int mentionTotal() const override;

 private:
  QPointer<servers::ServerBadgesCubit> cubit_;
};

// The run's workspace holder: the selection, the context pane, and the join-or-create entries,
// which open their dialogs (pages on compact windows).
class CubitServerWorkspace final : public home::ServerWorkspaceSource {
 public:
  CubitServerWorkspace(servers::ServerWorkspaceCubit& cubit, ServerScreens& screens);
  std::optional<navigation::ServerRouteArgs> selected() const override;
  void selectServer(const navigation::ServerRouteArgs& server) override;
  void selectChannel(const navigation::ChannelRouteArgs& channel) override;
  bool contextPaneOpen() const override;
  void toggleContextPane() override;
  void clearSelection() override;
  // The server's actions; leaving or deleting it clears the choice first.
  QList<design::RowAction> serverActions(const navigation::ServerRouteArgs& server,
                                         std::function<void()> afterLeaving) override;
  QList<design::RowAction> joinOrCreateActions() override;

 private:
  QPointer<servers::ServerWorkspaceCubit> cubit_;
  ServerScreens& screens_;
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
