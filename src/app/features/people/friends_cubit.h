#pragma once
// The signed-in user's friends and friend requests, mirrored from the two tables that friends sync
// fills, and the friend verbs against the service. The holder never edits its lists: a verb that
// succeeds asks friends sync for a pull, and the lists change when the tables do. While both tables
// are empty and no pull since the last sign-in has ended, the state is not `loaded`, so no screen
// says "no friends" before it knows; stored rows show at once.
//
// Two live at once: the window's own (the friend buttons and the presence view read it) and the
// Friends page's. A verb runs at most once per person at a time (`pending`); its refusal travels in
// `actionError`, worded in the language shown when it is read, and is returned to the caller.
//
// Main thread. Friends sync never fails towards the holder; a failed table read while waiting for
// sync is swallowed. A stop of friends sync (sign-out) raises a generation that drops the result of
// a wait it overtook; a verb that ends after `close` changes nothing.

#include <QByteArray>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "l10n/app_localizations.h"

namespace ravok::network {
class FriendApi;
}
namespace ravok::sync {
class FriendsSyncManager;
}

namespace ravok::people {

// A line chosen now and worded in the language active when it is shown: a text id.
struct LineChoice {
  QByteArray id;
  QString line(const l10n::AppLocalizations& texts) const { return texts.text(id.constData()); }
  bool operator==(const LineChoice&) const = default;
};

struct FriendsState {
  std::vector<storage::Friend> friends;          // username, then user id
  std::vector<storage::FriendRequest> incoming;  // newest first
  std::vector<storage::FriendRequest> outgoing;  // newest first
  bool friendsLoaded = false;
  bool requestsLoaded = false;
  bool synced = false;
  QSet<QString> pending;
  std::optional<LineChoice> actionError;

  bool isEmpty() const { return friends.empty() && incoming.empty() && outgoing.empty(); }
  bool loaded() const { return friendsLoaded && requestsLoaded && (synced || !isEmpty()); }
  bool isFriend(const QString& userId) const;
  bool operator==(const FriendsState&) const = default;
};

// What the holder asks of the service.
class FriendVerbs {
 public:
  virtual ~FriendVerbs() = default;
  // The request's state ("pending" when the service names none).
  virtual QCoro::Task<QString> sendRequest(QString username) = 0;
  virtual QCoro::Task<QString> sendRequestById(QString userId) = 0;
  virtual QCoro::Task<void> accept(QString userId) = 0;
  virtual QCoro::Task<void> decline(QString userId) = 0;
  virtual QCoro::Task<void> cancel(QString userId) = 0;
  virtual QCoro::Task<void> unfriend(QString userId) = 0;
};

// What the holder asks of friends sync.
class FriendsSyncing {
 public:
  virtual ~FriendsSyncing() = default;
  virtual bool hasSettled() const = 0;
  // Completes when the first pull since sync started (or last stopped) has ended.
  virtual QCoro::Task<void> settled() = 0;
  // One pull; never fails.
  virtual QCoro::Task<void> refresh() = 0;
  // `listener` hears every stop of friends sync while the subscription lives.
  [[nodiscard]] virtual Subscription stops(std::function<void()> listener) = 0;
};

class ServiceFriendVerbs final : public FriendVerbs {
 public:
  explicit ServiceFriendVerbs(network::FriendApi& api) : api_(api) {}
  QCoro::Task<QString> sendRequest(QString username) override;
  QCoro::Task<QString> sendRequestById(QString userId) override;
  QCoro::Task<void> accept(QString userId) override;
  QCoro::Task<void> decline(QString userId) override;
  QCoro::Task<void> cancel(QString userId) override;
  QCoro::Task<void> unfriend(QString userId) override;

 private:
  network::FriendApi& api_;
};

class ManagerFriendsSyncing final : public FriendsSyncing {
 public:
  explicit ManagerFriendsSyncing(sync::FriendsSyncManager& manager) : manager_(manager) {}
  bool hasSettled() const override;
  QCoro::Task<void> settled() override;
  QCoro::Task<void> refresh() override;
  Subscription stops(std::function<void()> listener) override;

 private:
  sync::FriendsSyncManager& manager_;
};

class FriendsCubit : public Cubit<FriendsState> {
  Q_OBJECT
 public:
  FriendsCubit(storage::AppDatabase& database, FriendVerbs& verbs, FriendsSyncing& sync, QObject* parent = nullptr);
  ~FriendsCubit() override;

  // Each gives the refusal, or none on success (and for a verb already running for that person,
  // or the generic not-found: the request or friendship is already gone).
  QCoro::Task<std::optional<LineChoice>> sendRequest(QString username);
  QCoro::Task<std::optional<LineChoice>> sendRequestById(QString userId);
  QCoro::Task<std::optional<LineChoice>> accept(QString userId);
  QCoro::Task<std::optional<LineChoice>> decline(QString userId);
  QCoro::Task<std::optional<LineChoice>> cancel(QString userId);
  QCoro::Task<std::optional<LineChoice>> unfriend(QString userId);
  QCoro::Task<void> refresh();
  void clearActionError();
  void close() override;

 private:
  using Call = std::function<QCoro::Task<void>(QString)>;
  QCoro::Task<std::optional<LineChoice>> act(QString userId, Call call);
  QCoro::Task<std::optional<LineChoice>> send(std::function<QCoro::Task<QString>()> call);
  void land(FriendsState next);
  QCoro::Task<void> awaitSync();
  void startPull();

  storage::AppDatabase& database_;
  FriendVerbs& verbs_;
  FriendsSyncing& sync_;
  storage::WatchHandle friendsWatch_;
  storage::WatchHandle requestsWatch_;
  Subscription stops_;
  bool waitingForSync_ = false;
  quint64 generation_ = 0;
  quint64 friendsDeliveries_ = 0;
  quint64 requestsDeliveries_ = 0;
};

}  // namespace ravok::people
