#include "features/servers/bloc/server_channels_bloc.h"

#include <QPointer>

#include "core/base/log.h"
#include "core/network/api_exception.h"
#include "core/storage/community_cache.h"
#include "core/storage/device_queries.h"
#include "features/servers/role_cache.h"
#include "features/servers/server_badges.h"
#include "features/servers/servers_log.h"
#include "shared/design/links/settled_refresh.h"

namespace ravok::servers {

namespace {

QStringList splitList(const std::optional<QString>& joined) {
  if (!joined || joined->isEmpty()) return {};
  return joined->split(QLatin1Char(','));
}

}  // namespace

QCoro::Task<QList<network::ChannelSummary>> ServiceChannelDirectory::listChannels(QString serverId) {
  return api_.listChannels(std::move(serverId));
}

QCoro::Task<void> ServiceChannelDirectory::createChannel(QString serverId, ChannelKind kind, QString name,
                                                         QStringList readerIds) {
  co_await api_.createChannel(std::move(serverId), kind, std::move(name), std::move(readerIds));
}

QCoro::Task<void> ServiceChannelDirectory::renameChannel(QString channelId, QString name) {
  co_await api_.renameChannel(std::move(channelId), std::move(name));
}

QCoro::Task<void> ServiceChannelDirectory::deleteChannel(QString channelId) {
  return api_.deleteChannel(std::move(channelId));
}

QCoro::Task<void> ServiceChannelDirectory::reorderChannels(QString serverId, QStringList channelIds) {
  co_await api_.reorderChannels(std::move(serverId), std::move(channelIds));
}

QCoro::Task<QList<network::Role>> ServiceChannelDirectory::listRoles(QString serverId) {
  return api_.listRoles(std::move(serverId));
}

QCoro::Task<bool> StoredFirstSyncMarks::isDone(QString serverId) {
  const std::optional<QString> stored = co_await store_.read(keyOf(serverId));
  co_return stored == QStringLiteral("true");
}

QCoro::Task<void> StoredFirstSyncMarks::markDone(QString serverId) {
  co_await store_.write(keyOf(serverId), QStringLiteral("true"));
}

ChannelBadge ServerChannelRow::badge() const { return channelBadge(kind, mentions, silenced, unread > 0); }

storage::CachedChannel cachedChannelOf(const network::ChannelSummary& channel) {
  storage::CachedChannel row;
  row.id = channel.id;
  row.kind = wireName(channel.kind);
  row.position = channel.position;
  row.name = channel.name;
  if (channel.permissions) row.permissions = channel.permissions->toCache();
  if (channel.readers) {
    row.readers = channel.readers->readers.join(QLatin1Char(','));
    row.readerRevision = channel.readers->revision;
    row.isReader = channel.readers->isReader;
    row.moderators = channel.readers->manageMessages.join(QLatin1Char(','));
  }
  return row;
}

std::optional<ServerChannelRow> channelRowOfCached(const storage::CachedChannel& cached) {
  const std::optional<ChannelKind> kind = parseChannelKind(cached.kind);
  if (!kind) return std::nullopt;
  ServerChannelRow row;
  row.id = cached.id;
  row.kind = *kind;
  row.name = cached.name;
  if (cached.permissions) row.permissions = network::Permissions::fromWire(splitList(cached.permissions));
  if (cached.readers) {
    network::ReaderList readers;
    readers.readers = splitList(cached.readers);
    readers.revision = cached.readerRevision.value_or(0);
    readers.isReader = cached.isReader.value_or(false);
    readers.manageMessages = splitList(cached.moderators);
    row.readers = readers;
  }
  return row;
}

ServerChannelRow channelRowOf(const network::ChannelSummary& channel) {
  ServerChannelRow row;
  row.id = channel.id;
  row.kind = channel.kind;
  row.name = channel.name;
  row.readers = channel.readers;
  row.permissions = channel.permissions;
  return row;
}

ServerChannelsBloc::ServerChannelsBloc(ServerChannelsServices services, QString serverId, QObject* parent)
    : Bloc(QStringLiteral("ServerChannelsBloc"), ServerChannelsInitial{}, parent),
      services_(std::move(services)),
      serverId_(std::move(serverId)) {
  nudges_ = services_.nudge.about(serverId_, [this] { add(ServerChannelsPermissionsNudged{}); });
  unreadSub_ = services_.unread.changes().listen([this](const QSet<QString>& ids) { unreadChanged(ids); });
  secretUnread_ = storage::watchSecretChannelUnread(services_.database, this, [this] {
    ++unreadChanges_;
    add(ServerChannelsUnreadChanged{});
  });
  levelsSub_ = services_.levels.levelChanges([this] {
    silencedCache_.clear();
    add(ServerChannelsUnreadChanged{});
  });
}

ServerChannelsBloc::~ServerChannelsBloc() { QObject::disconnect(secretUnread_); }

void ServerChannelsBloc::close() {
  nudges_ = Subscription();
  unreadSub_ = Subscription();
  levelsSub_ = Subscription();
  QObject::disconnect(secretUnread_);
  Bloc::close();
}

void ServerChannelsBloc::unreadChanged(const QSet<QString>& channelIds) {
  ++unreadChanges_;
  const ServerChannelsReady* now = ready();
  if (!now) return;
  for (const ServerChannelRow& row : now->rows) {
    if (channelIds.contains(row.id)) {
      add(ServerChannelsUnreadChanged{});
      return;
    }
  }
}

std::optional<QString> ServerChannelsBloc::channelName(const QString& channelId) const {
  if (const ServerChannelsReady* now = ready()) {
    for (const ServerChannelRow& row : now->rows) {
      if (row.id == channelId) return row.name;
    }
  }
  return std::nullopt;
}

QCoro::Task<ServerChannelsState> ServerChannelsBloc::refresh() {
  const auto settled = [](const ServerChannelsState& s) { return std::holds_alternative<ServerChannelsReady>(s); };
  return design::refreshUntilSettled<ServerChannelsState, ServerChannelsEvent>(*this, ServerChannelsRefreshRequested{},
                                                                               settled);
}

void ServerChannelsBloc::publish(ServerChannelsState next) {
  if (isClosed()) return;
  ++stateSerial_;
  publishState(std::move(next));
}

QCoro::Task<void> ServerChannelsBloc::handle(ServerChannelsEvent event) {
  QPointer<ServerChannelsBloc> self(this);
  if (std::holds_alternative<ServerChannelsLoadRequested>(event)) {
    co_await onLoad();
  } else if (std::holds_alternative<ServerChannelsRefreshRequested>(event)) {
    const QList<ServerChannelRow> rows = co_await currentRows();
    if (self) co_await synchronise(rows, true, false);
  } else if (std::holds_alternative<ServerChannelsPermissionsNudged>(event)) {
    const QList<ServerChannelRow> rows = co_await currentRows();
    if (self) co_await synchronise(rows, true, true);
  } else if (const auto* create = std::get_if<ServerChannelCreateRequested>(&event)) {
    const ServerChannelCreateRequested made = *create;
    Request request = [this, made]() {
      return services_.api.createChannel(serverId_, made.kind, made.name, made.readerIds);
    };
    co_await act(std::move(request), {});
  } else if (const auto* rename = std::get_if<ServerChannelRenameRequested>(&event)) {
    const ServerChannelRenameRequested named = *rename;
    Request request = [this, named]() { return services_.api.renameChannel(named.channelId, named.name); };
    co_await act(std::move(request), {});
  } else if (const auto* remove = std::get_if<ServerChannelDeleteRequested>(&event)) {
    const QString channelId = remove->channelId;
    Request request = [this, channelId]() {
      ownDeletions_.insert(channelId);
      return services_.api.deleteChannel(channelId);
    };
    std::function<void()> refused = [this, channelId] { ownDeletions_.remove(channelId); };
    co_await act(std::move(request), std::move(refused));
  } else if (const auto* reorder = std::get_if<ServerChannelsReorderRequested>(&event)) {
    const QStringList ids = reorder->channelIds;
    Request request = [this, ids]() { return services_.api.reorderChannels(serverId_, ids); };
    co_await act(std::move(request), {});
  } else if (std::holds_alternative<ServerChannelsUnreadChanged>(event)) {
    co_await onUnreadChanged();
  }
}

QCoro::Task<void> ServerChannelsBloc::onLoad() {
  QPointer<ServerChannelsBloc> self(this);
  publish(ServerChannelsLoading{});
  QList<ServerChannelRow> cached;
  try {
    cached = co_await readCache();
  } catch (...) {
    // An unreadable cache is an empty one: the read still runs and ends the loading.
    log::failure(logCategory(), QStringLiteral("reading the cached channels"),
                 describeException(std::current_exception()));
  }
  if (!self || isClosed()) co_return;
  if (!cached.isEmpty()) publish(ServerChannelsReady{cached, {}, {}});
  co_await synchronise(cached, true, true);
}

QCoro::Task<QList<ServerChannelRow>> ServerChannelsBloc::readCache() {
  QPointer<ServerChannelsBloc> self(this);
  const QString serverId = serverId_;
  const auto read = [serverId](storage::Connection& c) { return storage::cachedChannels(c, serverId); };
  const std::vector<storage::CachedChannel> cached = co_await services_.database.run(read);
  if (!self) co_return {};  // the bloc went during the read (its callers check that too)
  QList<ServerChannelRow> rows;
  for (const storage::CachedChannel& channel : cached) {
    if (std::optional<ServerChannelRow> row = channelRowOfCached(channel)) rows.append(*row);
  }
  co_return co_await withUnread(std::move(rows));
}

QCoro::Task<QList<ServerChannelRow>> ServerChannelsBloc::currentRows() {
  if (const ServerChannelsReady* now = ready()) co_return QList<ServerChannelRow>(now->rows);
  try {
    co_return co_await readCache();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("reading the cached channels"),
                 describeException(std::current_exception()));
  }
  co_return QList<ServerChannelRow>();
}

QCoro::Task<void> ServerChannelsBloc::synchronise(QList<ServerChannelRow> previous, bool diff, bool roles) {
  QPointer<ServerChannelsBloc> self(this);
  const auto live = [&self, this] { return self && !isClosed(); };
  if (services_.pullUnread) services_.pullUnread(serverId_);
  silencedCache_.clear();
  const QString serverId = serverId_;
  std::exception_ptr failure;
  try {
    const QList<network::ChannelSummary> fetched = co_await services_.api.listChannels(serverId);
    if (!live()) co_return;
    const auto readBefore = [serverId](storage::Connection& c) { return storage::cachedChannels(c, serverId); };
    const std::vector<storage::CachedChannel> before = co_await services_.database.run(readBefore);
    if (!live()) co_return;
    QSet<QString> fetchedIds;
    std::vector<storage::CachedChannel> fresh;
    for (const network::ChannelSummary& channel : fetched) {
      fetchedIds.insert(channel.id);
      fresh.push_back(cachedChannelOf(channel));
    }
    co_await services_.secrets.clearChannelsOutside(serverId, fetchedIds);
    if (!live()) co_return;
    // Only the very first read of this server here marks its readable secret channels as older
    // than the device; a cache that is empty because the server had no channels is not a first.
    bool firstHere = false;
    if (before.empty()) {
      const bool done = co_await services_.marks.isDone(serverId);
      if (!live()) co_return;
      firstHere = !done;
    }
    if (firstHere) {
      QStringList predating;
      for (const network::ChannelSummary& channel : fetched) {
        if (channel.kind == ChannelKind::secret && channel.readers && channel.readers->isReader) {
          predating << channel.id;
        }
      }
      if (!predating.isEmpty()) {
        const auto mark = [predating](storage::Connection& c) {
          storage::markConversationsPredateDevice(c, predating);
        };
        co_await services_.database.run(mark);
        if (!live()) co_return;
      }
    }
    const auto replace = [serverId, fresh](storage::Connection& db) {
      return db.transaction([&](storage::Connection& c) {
        return storage::replaceChannels(
            c, serverId, sync::SecretNotices::keepHeldReaderLists(storage::cachedChannels(c, serverId), fresh));
      });
    };
    const QSet<QString> gone = co_await services_.database.run(replace);
    if (!live()) co_return;
    if (firstHere) {
      try {
        co_await services_.marks.markDone(serverId);
      } catch (...) {
        // The next read marks again; the predate marks already written stay right.
        log::failure(logCategory(), QStringLiteral("storing the first read of a server"),
                     describeException(std::current_exception()));
      }
      if (!live()) co_return;
    }
    if (!gone.isEmpty()) {
      try {
        co_await services_.media.pruneMediaOfChannels(gone);
      } catch (...) {
        log::failure(logCategory(), QStringLiteral("pruning the media of gone channels"),
                     describeException(std::current_exception()));
      }
      if (!live()) co_return;
    }
    if (roles) {
      try {
        const QList<network::Role> listed = co_await services_.api.listRoles(serverId);
        if (!live()) co_return;
        co_await writeCachedRoles(services_.database, serverId, listed);
      } catch (...) {
        // The role cache stays as it was; the channels are read all the same.
      }
      if (!live()) co_return;
    }
    const int changesBefore = unreadChanges_;
    QList<ServerChannelRow> rows;
    for (const network::ChannelSummary& channel : fetched) rows.append(channelRowOf(channel));
    rows = co_await withUnread(std::move(rows));
    if (!live()) co_return;
    QStringList dropped;
    if (diff) {
      QSet<QString> now;
      for (const ServerChannelRow& row : rows) now.insert(row.id);
      for (const ServerChannelRow& row : previous) {
        if (!now.contains(row.id) && !ownDeletions_.contains(row.id)) dropped << row.id;
      }
    }
    for (const QString& id : dropped) services_.drafts.forget(id);
    publish(ServerChannelsReady{rows, dropped, {}});
    if (unreadChanges_ != changesBefore) add(ServerChannelsUnreadChanged{});
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!live()) co_return;
  publish(ServerChannelsReady{previous, {}, failureLine(failure)});
}

QCoro::Task<void> ServerChannelsBloc::act(Request request, std::function<void()> refused) {
  QPointer<ServerChannelsBloc> self(this);
  const QList<ServerChannelRow> rows = co_await currentRows();
  if (!self || isClosed()) co_return;
  std::exception_ptr failure;
  try {
    co_await request();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  if (failure) {
    if (refused) refused();
    publish(ServerChannelsReady{rows, {}, failureLine(failure)});
    co_return;
  }
  co_await synchronise(rows, false, false);
}

QCoro::Task<QList<ServerChannelRow>> ServerChannelsBloc::withUnread(QList<ServerChannelRow> rows) {
  QPointer<ServerChannelsBloc> self(this);
  for (ServerChannelRow& row : rows) {
    std::optional<storage::SecretChannelCounts> counts;
    if (row.kind == ChannelKind::text) {
      const auto& entries = services_.unread.channels();
      const auto found = entries.constFind(row.id);
      if (found != entries.constEnd()) {
        counts = storage::SecretChannelCounts{int(found->mentionCount()), found->isUnread() ? 1 : 0};
      }
    } else if (row.kind == ChannelKind::secret && row.readers && row.readers->isReader) {
      const QString channelId = row.id;
      const auto read = [channelId](storage::Connection& c) { return storage::secretChannelUnread(c, channelId); };
      counts = co_await services_.database.run(read);
      if (!self) co_return rows;
    }
    if (counts && (counts->mentions != 0 || counts->unread != 0)) {
      const bool silenced = co_await isSilenced(row.id);
      if (!self) co_return rows;
      row.unread = counts->unread;
      row.mentions = counts->mentions;
      row.silenced = silenced;
    } else if (row.unread != 0 || row.mentions != 0 || row.silenced) {
      row.unread = 0;
      row.mentions = 0;
      row.silenced = false;
    }
  }
  co_return rows;
}

QCoro::Task<bool> ServerChannelsBloc::isSilenced(QString channelId) {
  const auto cached = silencedCache_.constFind(channelId);
  if (cached != silencedCache_.constEnd()) co_return *cached;
  QPointer<ServerChannelsBloc> self(this);
  try {
    const network::NotificationLevelState level = co_await services_.levels.channelLevel(channelId);
    const bool silenced = level.level == network::NotificationLevel::never;
    if (self) silencedCache_.insert(channelId, silenced);
    co_return silenced;
  } catch (...) {
    // Counts as not silenced, and is asked again next time.
  }
  co_return false;
}

QCoro::Task<void> ServerChannelsBloc::onUnreadChanged() {
  if (redrawing_) {
    redrawAgain_ = true;
    co_return;
  }
  QPointer<ServerChannelsBloc> self(this);
  redrawing_ = true;
  try {
    for (;;) {
      redrawAgain_ = false;
      co_await redrawOnce();
      if (!self) co_return;
      if (!redrawAgain_ || isClosed()) break;
    }
  } catch (...) {
    if (self) redrawing_ = false;
    throw;
  }
  redrawing_ = false;
}

QCoro::Task<void> ServerChannelsBloc::redrawOnce() {
  const ServerChannelsReady* now = ready();
  if (!now) co_return;
  QPointer<ServerChannelsBloc> self(this);
  const quint64 serial = stateSerial_;
  const TextLine line = now->failureLine;
  QList<ServerChannelRow> rows = co_await withUnread(QList<ServerChannelRow>(now->rows));
  if (!self || isClosed()) co_return;
  if (stateSerial_ != serial) {
    // A read published meanwhile: work on its rows instead.
    redrawAgain_ = true;
    co_return;
  }
  ++redraws_;
  publish(ServerChannelsReady{rows, {}, line});
}

}  // namespace ravok::servers
