#include "features/servers/bloc/server_badges_cubit.h"

#include <QPointer>
#include <algorithm>

#include "core/storage/community_cache.h"

namespace ravok::servers {

Subscription ServiceChannelLevels::levelChanges(std::function<void()> listener) {
  const QMetaObject::Connection connection = QObject::connect(&api_, &network::NotificationLevelApi::changed,
                                                              [listener = std::move(listener)] { listener(); });
  return Subscription([connection] { QObject::disconnect(connection); });
}

ServerBadgesCubit::ServerBadgesCubit(ServerBadgeSources sources, QObject* parent)
    : Cubit(QStringLiteral("ServerBadgesCubit"), ServerBadges{}, parent), sources_(sources) {
  changes_ = sources_.unread.changes().listen([this](const QSet<QString>&) { recount(); });
  reconciled_ = sources_.unread.reconciledServers().listen([this](const QString& serverId) {
    forgetLevels(serverId);
    recount();
  });
  secretWatch_ = storage::watchSecretChannelUnread(sources_.database, this, [this] { recount(); });
  levelChanges_ = sources_.levels.levelChanges([this] {
    forgetLevels();
    recount();
  });
  recount();
}

ServerBadgesCubit::~ServerBadgesCubit() { QObject::disconnect(secretWatch_); }

void ServerBadgesCubit::close() {
  changes_ = Subscription();
  reconciled_ = Subscription();
  levelChanges_ = Subscription();
  QObject::disconnect(secretWatch_);
  Cubit::close();
}

void ServerBadgesCubit::forgetLevels(const QString& serverId) {
  if (serverId.isEmpty()) {
    levelCache_.clear();
  } else {
    levelCache_.remove(serverId);
  }
  ++cacheGeneration_;
}

void ServerBadgesCubit::recount() {
  if (isClosed()) return;
  if (running_) {
    rerun_ = true;
    return;
  }
  running_ = true;
  launch(QStringLiteral("count"), countLoop());
}

QCoro::Task<void> ServerBadgesCubit::countLoop() {
  QPointer<ServerBadgesCubit> self(this);
  try {
    do {
      rerun_ = false;
      ++countsBegun_;
      const ServerBadges counted = co_await count();
      if (!self) co_return;
      if (isClosed()) {
        running_ = false;
        co_return;
      }
      setState(counted);
    } while (rerun_);
    running_ = false;
  } catch (...) {
    if (self) running_ = false;
    throw;
  }
}

QCoro::Task<ServerBadges> ServerBadgesCubit::count() {
  QPointer<ServerBadgesCubit> self(this);
  // The servers in the order they first appear, each with its channels in order.
  QList<QString> order;
  QHash<QString, QList<ChannelCounts>> byServer;
  const auto add = [&](const QString& serverId, ChannelCounts counts) {
    if (!byServer.contains(serverId)) order.append(serverId);
    byServer[serverId].append(std::move(counts));
  };
  const QHash<QString, sync::CommunityChannelUnread>& channels = sources_.unread.channels();
  for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
    if (!it->serverId) continue;
    add(*it->serverId, ChannelCounts{it.key(), ChannelKind::text, it->isUnread(), int(it->mentionCount())});
  }
  // The store keeps no order: each server's channels go by id, so lookups run in one order.
  for (QList<ChannelCounts>& counts : byServer) {
    std::sort(counts.begin(), counts.end(),
              [](const ChannelCounts& a, const ChannelCounts& b) { return a.channelId < b.channelId; });
  }
  const auto read = [](storage::Connection& c) { return storage::secretChannelUnreadByServer(c); };
  const std::vector<storage::SecretCountsByServer> secret = co_await sources_.database.run(read);
  if (!self) co_return ServerBadges{};
  for (const storage::SecretCountsByServer& row : secret) {
    add(row.serverId, ChannelCounts{row.channelId, ChannelKind::secret, row.counts.unread > 0, row.counts.mentions});
  }
  ServerBadges badges;
  for (const QString& serverId : order) {
    const QList<ChannelUnread> unread = co_await resolved(serverId, byServer.value(serverId));
    if (!self) co_return ServerBadges{};
    const int mentions = serverMentionTotal(unread);
    if (mentions >= 1) {
      badges.byServer.insert(serverId, ChannelBadge{ChannelBadgeKind::count, mentions});
    } else if (serverHasUnread(unread)) {
      badges.byServer.insert(serverId, ChannelBadge::dot());
    }
  }
  co_return badges;
}

QCoro::Task<QList<ChannelUnread>> ServerBadgesCubit::resolved(QString serverId, QList<ChannelCounts> channels) {
  QPointer<ServerBadgesCubit> self(this);
  // A silenced channel matters only while the server has no mentions, and only until an unread
  // channel that is not silenced decides the dot.
  bool settled = false;
  for (const ChannelCounts& channel : channels) {
    if (channel.mentions > 0) settled = true;
  }
  QList<ChannelUnread> out;
  for (const ChannelCounts& channel : channels) {
    bool silenced = false;
    if (channel.unread && !settled) {
      silenced = co_await isSilenced(serverId, channel.channelId);
      if (!self) co_return out;
      settled = !silenced;
    }
    out.append(ChannelUnread{channel.kind, channel.unread, channel.mentions, silenced});
  }
  co_return out;
}

QCoro::Task<bool> ServerBadgesCubit::isSilenced(QString serverId, QString channelId) {
  const auto server = levelCache_.constFind(serverId);
  if (server != levelCache_.cend()) {
    const auto answer = server->constFind(channelId);
    if (answer != server->cend()) co_return bool(*answer);
  }
  QPointer<ServerBadgesCubit> self(this);
  const int generation = cacheGeneration_;
  network::NotificationLevelState level;
  try {
    level = co_await sources_.levels.channelLevel(channelId);
  } catch (...) {
    // Not silenced this time; asked again at the next count.
    co_return false;
  }
  const bool silenced = level.level == network::NotificationLevel::never;
  if (self && cacheGeneration_ == generation) levelCache_[serverId].insert(channelId, silenced);
  co_return silenced;
}

}  // namespace ravok::servers
