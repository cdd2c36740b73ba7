#pragma once
// The people the user has blocked, in memory and stored, kept in step with the service. Answers
// at once whether a person is blocked (the router, the chat view, the user card, the call
// button), lists them newest first for the settings page, blocks and unblocks on the service,
// and applies the service's "block_changed" events.
//
// Local changes win over an older answer of the service: every refresh in flight carries a set
// of the ids touched meanwhile (blocks, unblocks, applied events), and those keep what memory
// holds, in memory and in the table. `clear` (sign-out) raises a generation that makes a load or
// refresh still running drop its result, so a signed-out list is never refilled by a late answer.
// Listeners always see a complete map: every change publishes a fresh immutable copy.
//
// Threads: the main thread. Failures: the service's refusals of block and unblock reach the
// caller and change nothing; load, refresh and the single-row writes swallow theirs.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/base/shared_flight.h"
#include "core/network/friend_api.h"
#include "core/storage/app_database.h"
#include "core/storage/people_queries.h"

namespace ravok::sync {

struct BlockedPerson {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  QDateTime blockedAt;  // UTC
  storage::BlockedUserRow toRow() const { return {userId, username, displayName, avatar, blockedAt}; }
  bool operator==(const BlockedPerson&) const = default;
};

// One "block_changed" as the router hands it over.
struct BlockChangedEnvelope {
  QString userId;
  std::optional<QString> username;
  bool blocked = false;
};

using BlockedPeople = std::shared_ptr<const QHash<QString, BlockedPerson>>;

class BlockList {
 public:
  BlockList(storage::AppDatabase& database, network::BlockApi& api, Clock& clock = Clock::system());

  bool isBlocked(const QString& userId) const { return people_->contains(userId); }
  // Newest block first; equal times by user id.
  QList<BlockedPerson> people() const;
  const BlockedPeople& current() const { return people_; }
  // Every change of the map.
  Broadcast<BlockedPeople>& changes() { return changes_; }
  // Ids whose block was lifted.
  Broadcast<QString>& lifted() { return lifted_; }

  // Reads the stored list once; later calls share that result until `clear`.
  QCoro::Task<void> load();
  // Reloads from the service; a call while one runs shares it.
  QCoro::Task<void> refresh();
  QCoro::Task<void> block(QString userId, std::optional<QString> username);
  QCoro::Task<void> unblock(QString userId);
  QCoro::Task<void> apply(BlockChangedEnvelope envelope);
  // Leaves the list; announced as lifted only when `lifted` (a deleted account is not).
  QCoro::Task<void> drop(QString userId, bool lifted = false);
  // Forgets everything in memory (sign-out); stored rows go with the local data.
  void clear();

 private:
  QCoro::Task<void> set(BlockedPerson person);
  BlockedPerson personFor(const QString& userId, const std::optional<QString>& username) const;
  void publish(QHash<QString, BlockedPerson> people);
  void touch(const QString& userId);
  QCoro::Task<void> runLoad(quint64 generation);
  QCoro::Task<void> runRefresh(quint64 generation);

  storage::AppDatabase& database_;
  network::BlockApi& api_;
  Clock& clock_;
  BlockedPeople people_ = std::make_shared<const QHash<QString, BlockedPerson>>();
  Broadcast<BlockedPeople> changes_;
  Broadcast<QString> lifted_;
  std::list<std::shared_ptr<QSet<QString>>> touched_;
  quint64 generation_ = 0;
  bool loaded_ = false;
  // Replaced by clear, so that a later call never joins a run of the old generation.
  std::unique_ptr<SharedFlight<void>> loading_ = std::make_unique<SharedFlight<void>>();
  std::unique_ptr<SharedFlight<void>> refreshing_ = std::make_unique<SharedFlight<void>>();
};

}  // namespace ravok::sync
