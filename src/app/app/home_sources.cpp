/*
 * Adapts the session's database, the servers' state holders and the server API to the narrow
 * interfaces the home shell reads. A holder's stateChanged is passed on as the adapter's own
 * signal, and the shell then reads the value back through getters that work it out from the holder
 * at that moment. Requests go the other way, as events or calls on the holder. Apart from the
 * friend count no value is kept here, and the servers' holders are reached through QPointer, so an
 * adapter that outlives its holder answers with empty values and drops requests.
 */
#include "app/home_sources.h"

#include "features/servers/views/server_menu.h"

#include "app/app_log.h"
#include "app/server_screens.h"
#include "core/base/task.h"
#include "core/network/server_api.h"
#include "core/storage/community_cache.h"
#include "core/storage/people_queries.h"

namespace ravok::app {

FriendBadge::FriendBadge(storage::AppDatabase& database) {
  watch_ = storage::watchIncomingRequestCount(database, [this](const int& count) {
    // A repeated count is dropped, so changed() means the number differs. A first report of 0
    // equals the starting count_ and emits nothing.
    if (count == count_) return;
    count_ = count;
    emit changed();
  });
}

BlocServerList::BlocServerList(servers::ServerListBloc& bloc) : bloc_(&bloc) {
  connect(&bloc, &StateHolderBase::stateChanged, this, &BlocServerList::changed);
}

home::ServerListSource::State BlocServerList::state() const {
  // A holder that is gone reads as initial, not as loading; whatever is neither initial nor ready
  // counts as loading.
  if (!bloc_ || bloc_->isInitial()) return State::initial;
  return bloc_->ready() ? State::ready : State::loading;
}

QList<navigation::ServerRouteArgs> BlocServerList::rows() const {
  QList<navigation::ServerRouteArgs> rows;
  // An empty result has two meanings, no servers or no ready list yet; state() tells them apart.
  const servers::ServerListReady* ready = bloc_ ? bloc_->ready() : nullptr;
  if (!ready) return rows;
  for (const servers::ServerRow& row : ready->servers) rows.append(servers::serverArgsOf(row));
  return rows;
}

void BlocServerList::requestLoad() {
  if (bloc_) bloc_->add(servers::ServerListLoadRequested{});
}

void BlocServerList::requestRefresh() {
  if (bloc_) bloc_->add(servers::ServerListRefreshRequested{});
}

void BlocServerList::clear() {
  if (bloc_) bloc_->clear();
}

CubitServerBadges::CubitServerBadges(servers::ServerBadgesCubit& cubit) : cubit_(&cubit) {
  connect(&cubit, &StateHolderBase::stateChanged, this, &CubitServerBadges::changed);
}

ChannelBadge CubitServerBadges::badgeOf(const QString& serverId) const {
  return cubit_ ? cubit_->state().of(serverId) : ChannelBadge::none();
}

int CubitServerBadges::mentionTotal() const { return cubit_ ? cubit_->state().mentionTotal() : 0; }

CubitServerWorkspace::CubitServerWorkspace(servers::ServerWorkspaceCubit& cubit, ServerScreens& screens)
    : cubit_(&cubit), screens_(screens) {
  connect(&cubit, &StateHolderBase::stateChanged, this, &CubitServerWorkspace::changed);
}

std::optional<navigation::ServerRouteArgs> CubitServerWorkspace::selected() const {
  return cubit_ ? cubit_->state().server : std::nullopt;
}

void CubitServerWorkspace::selectServer(const navigation::ServerRouteArgs& server) {
  if (cubit_) cubit_->selectServer(server);
}

void CubitServerWorkspace::selectChannel(const navigation::ChannelRouteArgs& channel) {
  if (cubit_) cubit_->selectChannel(channel);
}

bool CubitServerWorkspace::contextPaneOpen() const { return cubit_ && cubit_->state().contextOpen; }

void CubitServerWorkspace::toggleContextPane() {
  if (cubit_) cubit_->toggleContext();
}

void CubitServerWorkspace::clearSelection() {
  if (cubit_) cubit_->clearServer();
}

QList<design::RowAction> CubitServerWorkspace::serverActions(const navigation::ServerRouteArgs& server,
                                                             std::function<void()> afterLeaving) {
  QPointer<servers::ServerWorkspaceCubit> cubit = cubit_;
  servers::ServerActionOptions options;
  // This may run long after the menu was built, so it holds the cubit weakly and does not touch
  // this. The choice is cleared before afterLeaving runs, so that callback no longer finds the
  // gone server selected.
  options.onGone = [cubit, afterLeaving = std::move(afterLeaving)] {
    if (cubit) cubit->clearServer();
    if (afterLeaving) afterLeaving();
  };
  return servers::serverActions(screens_.menuPorts(), this, server, std::move(options));
}

QList<design::RowAction> CubitServerWorkspace::joinOrCreateActions() {
  ServerScreens* screens = &screens_;
  // The guard stops an entry picked after this object is gone, and also serves as the dialog's
  // context object.
  QPointer<CubitServerWorkspace> self(this);
  design::RowAction join;
  join.key = QStringLiteral("server-join");
  join.label = qtTrId("homeJoinServer");
  join.icon = QStringLiteral("login");
  join.onSelected = [screens, self] {
    if (self) screens->openJoinServer(self);
  };
  design::RowAction create;
  create.key = QStringLiteral("server-create");
  create.label = qtTrId("homeCreateServer");
  create.icon = QStringLiteral("add");
  create.onSelected = [screens, self] {
    if (self) screens->openCreateServer(self);
  };
  return {join, create};
}

QCoro::Task<std::vector<storage::CachedChannel>> IndexReads::cachedChannels(QString serverId) {
  // The database is tested once, before the await. After it the coroutine touches its own frame
  // and no member.
  if (!database_) co_return std::vector<storage::CachedChannel>();
  const auto read = [serverId](storage::Connection& c) { return storage::cachedChannels(c, serverId); };
  std::vector<storage::CachedChannel> channels = co_await database_->run(read);
  co_return channels;
}

QCoro::Task<QList<network::ServerMember>> IndexReads::listMembers(QString serverId) {
  // Tested for null only: unlike the database this is a plain pointer, so the API must outlive
  // this object.
  if (!api_) co_return QList<network::ServerMember>();
  QList<network::ServerMember> members = co_await api_->listMembers(serverId);
  co_return members;
}

}  // namespace ravok::app
