#pragma once
// The badges of the user's servers, counted from the unread marks of ordinary channels (the
// community unread store), the unread counts of the secret channels the user reads (the
// database) and the channels' notification levels (the service). Every change of either recounts;
// a server's levels are forgotten when the unread store reconciled that server, all of them when
// any level changed.
//
// One count runs at a time: triggers during a count make exactly one more. A server's level
// lookups stop once its badge is decided (a server with mentions asks nothing), go one after
// another in channel order, and are cached per channel; a lookup that began before a forget is
// not kept. A failed lookup counts the channel as not silenced and is asked again next time. The
// running flag clears on every way out of a count, so that a failed count never stops recounts
// for good (the failure goes to the log, the badges stay as they were).
//
// Main thread. The state compares by value: an equal result is not published.

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_invite_api.h"
#include "core/storage/app_database.h"
#include "core/sync/community_unread_store.h"
#include "features/servers/server_badges.h"

namespace ravok::servers {

// The channels' effective notification levels and the news that one changed.
class ChannelLevels {
 public:
  virtual ~ChannelLevels() = default;
  // The effective level of the channel for the user (the server's when the channel follows it).
  virtual QCoro::Task<network::NotificationLevelState> channelLevel(QString channelId) = 0;
  [[nodiscard]] virtual Subscription levelChanges(std::function<void()> listener) = 0;
};

class ServiceChannelLevels final : public ChannelLevels {
 public:
  explicit ServiceChannelLevels(network::NotificationLevelApi& api) : api_(api) {}
  QCoro::Task<network::NotificationLevelState> channelLevel(QString channelId) override {
    return api_.getChannelLevel(std::move(channelId));
  }
  Subscription levelChanges(std::function<void()> listener) override;

 private:
  network::NotificationLevelApi& api_;
};

struct ServerBadgeSources {
  sync::CommunityUnreadStore& unread;
  storage::AppDatabase& database;
  ChannelLevels& levels;
};

class ServerBadgesCubit final : public Cubit<ServerBadges> {
 public:
  // Subscribes and starts the first count.
  explicit ServerBadgesCubit(ServerBadgeSources sources, QObject* parent = nullptr);
  ~ServerBadgesCubit() override;

  void close() override;

  // How many counts have begun (for tests and logs).
  int countsBegun() const { return countsBegun_; }
  bool counting() const { return running_; }

 private:
  struct ChannelCounts {
    QString channelId;
    ChannelKind kind = ChannelKind::text;
    bool unread = false;
    int mentions = 0;
  };

  void recount();
  QCoro::Task<void> countLoop();
  QCoro::Task<ServerBadges> count();
  QCoro::Task<QList<ChannelUnread>> resolved(QString serverId, QList<ChannelCounts> channels);
  QCoro::Task<bool> isSilenced(QString serverId, QString channelId);
  // One server's answers, or all of them without an id.
  void forgetLevels(const QString& serverId = QString());

  ServerBadgeSources sources_;
  QHash<QString, QHash<QString, bool>> levelCache_;
  int cacheGeneration_ = 0;
  bool running_ = false;
  bool rerun_ = false;
  int countsBegun_ = 0;
  Subscription changes_;
  Subscription reconciled_;
  Subscription levelChanges_;
  QMetaObject::Connection secretWatch_;
};

}  // namespace ravok::servers
