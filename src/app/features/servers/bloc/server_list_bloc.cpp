/*
 * Keeps the list of servers by running each event as a coroutine over one published state. Every
 * read ends in synchronise, which fetches the listing, brings the device's stores in line one
 * after another and publishes last. Its callers first collect the rows a failure falls back on,
 * from the shown state or from the cache. Work that publishes notes generation_ when it starts and
 * compares it again after its waits, while a QPointer tells whether the bloc itself is still
 * there. Nudges pass through refetchRunning_ and nudgedAgain_, so a burst folds into few reads.
 */
#include "features/servers/bloc/server_list_bloc.h"

#include <QPointer>

#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/network/api_exception.h"
#include "core/storage/community_cache.h"
#include "features/servers/servers_log.h"
#include "shared/design/links/settled_refresh.h"

namespace ravok::servers {

namespace {

// Any role but owner is stored as "member", and rowOfCached parses that text back. Absent
// permissions stay absent and do not become an empty set.
storage::CachedServer cachedOf(const network::ServerSummary& server) {
  std::optional<QString> permissions;
  if (server.permissions) permissions = server.permissions->toCache();
  return {server.id, server.role == network::ServerRole::owner ? QStringLiteral("owner") : QStringLiteral("member"),
          server.createdAt, server.name, permissions};
}

ServerRow rowOfCached(const storage::CachedServer& server) {
  return ServerRow{server.id, network::parseServerRole(server.role), server.name,
                   network::Permissions::fromCache(server.permissions)};
}

}  // namespace

ServerListBloc::ServerListBloc(ServerListServices services, QObject* parent)
    : Bloc(QStringLiteral("ServerListBloc"), ServerListInitial{}, parent), services_(services) {
  // The id is ignored, because whichever server changed, the whole list is read again.
  changes_ = services_.nudge.changes([this](const QString&) { nudged(); });
  // Server ids are never empty: this hears the reconnections alone.
  reconnects_ = services_.nudge.about(QString(), [this] { nudged(); });
}

// Both listeners capture this, so they are released before the base closes.
void ServerListBloc::close() {
  changes_ = Subscription();
  reconnects_ = Subscription();
  Bloc::close();
}

void ServerListBloc::clear() {
  // The flags are lowered here because a nudge loop from the older generation leaves them alone
  // when it ends. Left raised, refetchRunning_ would make nudged() swallow every nudge of the next
  // session.
  ++generation_;
  refetchRunning_ = false;
  nudgedAgain_ = false;
  publishState(ServerListInitial{});
}

QCoro::Task<ServerListState> ServerListBloc::refresh() {
  // Failures are published as ready with an error line, so a refresh that fails settles the wait
  // as well.
  const auto settled = [](const ServerListState& state) { return std::holds_alternative<ServerListReady>(state); };
  return design::refreshUntilSettled<ServerListState, ServerListEvent>(*this, ServerListRefreshRequested{}, settled);
}

QCoro::Task<network::ServerSummary> ServerListBloc::createServer(QString name) {
  QPointer<ServerListBloc> self(this);
  network::ServerSummary created = co_await services_.api.createServer(std::move(name));
  // The bloc may go while the service answers; the caller still gets the created server, only the
  // refresh is left out. A refusal throws at the wait above and never comes here.
  if (self) add(ServerListRefreshRequested{});
  co_return created;
}

// Leaves the shown state and the cache alone. No member is used after the wait, so no QPointer
// guard is needed.
QCoro::Task<std::optional<network::ServerSummary>> ServerListBloc::memberOf(QString serverId) {
  const QList<network::ServerSummary> listed = co_await services_.api.listServers();
  for (const network::ServerSummary& server : network::openable(listed)) {
    if (server.id == serverId) co_return std::optional<network::ServerSummary>(server);
  }
  co_return std::nullopt;
}

QCoro::Task<void> ServerListBloc::handle(ServerListEvent event) {
  if (std::holds_alternative<ServerListLoadRequested>(event)) {
    co_await onLoad();
  } else if (std::holds_alternative<ServerListRefreshRequested>(event)) {
    co_await refetch();
  } else if (std::holds_alternative<ServerListNudged>(event)) {
    co_await onNudged();
  } else if (const auto* leave = std::get_if<ServerListLeaveRequested>(&event)) {
    co_await onLeaveOrDelete(leave->serverId, false);
  } else if (const auto* remove = std::get_if<ServerListDeleteRequested>(&event)) {
    co_await onLeaveOrDelete(remove->serverId, true);
  }
}

void ServerListBloc::nudged() {
  if (isClosed()) return;
  if (refetchRunning_) {
    nudgedAgain_ = true;
    return;
  }
  // Raised here and not in the handler, so a second nudge that arrives before the event is handled
  // is already folded into the first.
  refetchRunning_ = true;
  add(ServerListNudged{});
}

QCoro::Task<void> ServerListBloc::onNudged() {
  QPointer<ServerListBloc> self(this);
  const quint64 generation = generation_;
  // The running flag is cleared on every way out, a failure included, so that nudges never stop
  // for good; the failure goes on to the handler's log.
  try {
    for (;;) {
      co_await Clock::system().delay(Millis(0));
      if (!self) co_return;
      if (isClosed() || generation_ != generation) {
        // With an unchanged generation the flag is still this loop's to lower. After a clear it
        // may already belong to a newer loop.
        if (generation_ == generation) refetchRunning_ = false;
        co_return;
      }
      // Lowered before the read, not after it. Nudges that came during the wait above are covered
      // by the read about to start; three that land during the read raise the flag once and cause
      // one more pass.
      nudgedAgain_ = false;
      co_await refetch();
      if (!self) co_return;
      if (generation_ != generation) co_return;
      if (!nudgedAgain_ || isClosed()) {
        refetchRunning_ = false;
        co_return;
      }
    }
  } catch (...) {
    if (self && generation_ == generation) refetchRunning_ = false;
    throw;
  }
}

// A read failure is thrown to the caller; both callers log it and go on without rows.
QCoro::Task<QList<ServerRow>> ServerListBloc::cachedRows() {
  const auto read = [](storage::Connection& c) { return storage::cachedServers(c); };
  const std::vector<storage::CachedServer> cached = co_await services_.database.run(read);
  QList<ServerRow> rows;
  for (const storage::CachedServer& server : cached) rows.append(rowOfCached(server));
  co_return rows;
}

QCoro::Task<QList<ServerRow>> ServerListBloc::previousRows() {
  // A ready state wins even when its list is empty. The rows are copied, so later publishing does
  // not alter what a failure restores.
  if (const ServerListReady* now = ready()) co_return QList<ServerRow>(now->servers);
  // A cache that cannot be read keeps no rows: the sync's own outcome decides what shows.
  try {
    co_return co_await cachedRows();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("reading the cached servers"),
                 describeException(std::current_exception()));
  }
  co_return QList<ServerRow>();
}

QList<TakenDownServerRow> ServerListBloc::currentTakenDown() const {
  const ServerListReady* now = ready();
  return now ? now->takenDown : QList<TakenDownServerRow>();
}

QCoro::Task<void> ServerListBloc::onLoad() {
  QPointer<ServerListBloc> self(this);
  const quint64 generation = generation_;
  // From here ready() answers null until rows are published, so an overlapping refetch takes its
  // previous rows from the cache.
  publishState(ServerListLoading{});
  QList<ServerRow> cached;
  try {
    cached = co_await cachedRows();
  } catch (...) {
    // An unreadable cache is an empty one: the sync still runs and ends the loading.
    log::failure(logCategory(), QStringLiteral("reading the cached servers"),
                 describeException(std::current_exception()));
  }
  if (!self || generation_ != generation) co_return;
  // With nothing cached the state stays loading, so no empty list is shown before the service has
  // answered.
  if (!cached.isEmpty()) publishState(ServerListReady{cached, {}, {}});
  co_await synchronise(cached, generation);
}

QCoro::Task<void> ServerListBloc::refetch() {
  QPointer<ServerListBloc> self(this);
  const quint64 generation = generation_;
  const QList<ServerRow> previous = co_await previousRows();
  if (!self || generation_ != generation) co_return;
  co_await synchronise(previous, generation);
}

QCoro::Task<void> ServerListBloc::onLeaveOrDelete(QString serverId, bool deleting) {
  QPointer<ServerListBloc> self(this);
  const quint64 generation = generation_;
  // Collected before the request, so that a refusal has rows to show at once.
  const QList<ServerRow> previous = co_await previousRows();
  if (!self || generation_ != generation) co_return;
  std::exception_ptr failure;
  try {
    if (deleting) {
      co_await services_.api.deleteServer(serverId);
    } else {
      co_await services_.api.leaveServer(serverId);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || generation_ != generation) co_return;
  if (failure) {
    // Nothing is read again: the list stays as it was.
    publishState(ServerListReady{previous, currentTakenDown(), failureLine(failure)});
    co_return;
  }
  co_await synchronise(previous, generation);
}

QCoro::Task<void> ServerListBloc::synchronise(QList<ServerRow> previous, quint64 generation) {
  QPointer<ServerListBloc> self(this);
  // To be asked after every wait. self is tested first, so generation_ is not read from a bloc
  // that is gone.
  const auto live = [&self, this, generation] { return self && generation_ == generation; };
  std::exception_ptr failure;
  try {
    const QList<network::ServerSummary> listed = co_await services_.api.listServers();
    if (!live()) co_return;
    QList<ServerRow> rows;
    QList<TakenDownServerRow> takenDown;
    // With A, B and C listed and B taken down, openable holds A and C while everyListed holds all
    // three. The first decides on secrets and unread marks, the second on pictures.
    QSet<QString> openable;
    QSet<QString> everyListed;
    std::vector<storage::CachedServer> cached;
    std::vector<sync::StampedFace> stamps;
    for (const network::ServerSummary& server : listed) {
      everyListed.insert(server.id);
      stamps.push_back(sync::StampedFace{server.id, server.icon, std::nullopt, std::nullopt});
      if (server.takenDown) {
        takenDown.append(TakenDownServerRow{server.id, server.name, server.takenDown->reason, server.role});
        continue;
      }
      rows.append(serverRowOf(server));
      openable.insert(server.id);
      cached.push_back(cachedOf(server));
    }
    // Reached only once a listing has arrived, so a failed request erases nothing. An empty
    // listing is taken at its word and keeps no server.
    co_await services_.secrets.clearServersOutside(openable);
    if (!live()) co_return;
    const auto replace = [cached](storage::Connection& c) { return storage::replaceServers(c, cached); };
    const QSet<QString> droppedChannels = co_await services_.database.run(replace);
    if (!live()) co_return;
    co_await services_.faces.upsertManyStamped(network::FaceKind::server, stamps, std::nullopt);
    if (!live()) co_return;
    // Taken-down servers keep their pictures.
    co_await services_.pictures.prune(network::FaceKind::server, everyListed);
    if (!live()) co_return;
    services_.unread.retainServers(openable);
    if (!droppedChannels.isEmpty()) {
      // A failure of this last cleanup is only logged, whereas one in the steps above ends in the
      // error line.
      try {
        co_await services_.media.pruneMediaOfChannels(droppedChannels);
      } catch (...) {
        log::failure(logCategory(), QStringLiteral("pruning the media of dropped channels"),
                     describeException(std::current_exception()));
      }
      if (!live()) co_return;
    }
    publishState(ServerListReady{rows, takenDown, {}});
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!live()) co_return;
  // Steps finished before the failure are not undone: if storing the faces fails, the cache
  // already holds the new servers while the screen keeps the previous rows.
  publishState(ServerListReady{previous, currentTakenDown(), failureLine(failure)});
}

}  // namespace ravok::servers
