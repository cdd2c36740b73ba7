/*
 * Answers from an immutable map in memory and writes blocks and unblocks to the database after it.
 * Blocking and unblocking ask the service first, while an announced event goes straight to the
 * same two steps, set and drop. Those mark the id in each touched set, publish the new map and
 * only then wait for the row to be written. Load and refresh register such a set before their
 * first wait and use it to merge late rows with what happened meanwhile.
 */
#include "core/sync/block_list.h"

#include <algorithm>

namespace ravok::sync {

using storage::Connection;

BlockList::BlockList(storage::AppDatabase& database, network::BlockApi& api, Clock& clock)
    : database_(database), api_(api), clock_(clock) {}

QList<BlockedPerson> BlockList::people() const {
  QList<BlockedPerson> out = people_->values();
  std::sort(out.begin(), out.end(), [](const BlockedPerson& a, const BlockedPerson& b) {
    if (a.blockedAt != b.blockedAt) return a.blockedAt > b.blockedAt;
    return a.userId < b.userId;
  });
  return out;
}

void BlockList::publish(QHash<QString, BlockedPerson> people) {
  people_ = std::make_shared<const QHash<QString, BlockedPerson>>(std::move(people));
  changes_.publish(people_);
}

void BlockList::touch(const QString& userId) {
  for (const std::shared_ptr<QSet<QString>>& touched : touched_) touched->insert(userId);
}

// A repeated block keeps the first time and so its place in the list: blocked at 1000 ms and
// announced again at 5000 ms, the person stays at 1000. A username given now beats the held one;
// display name and avatar come only from memory, so a person not held yet has neither.
BlockedPerson BlockList::personFor(const QString& userId, const std::optional<QString>& username) const {
  const auto held = people_->constFind(userId);
  const bool known = held != people_->constEnd();
  BlockedPerson person;
  person.userId = userId;
  person.username = username ? username : (known ? held->username : std::nullopt);
  if (known) {
    person.displayName = held->displayName;
    person.avatar = held->avatar;
    person.blockedAt = held->blockedAt;
  } else {
    person.blockedAt = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC);
  }
  return person;
}

QCoro::Task<void> BlockList::set(BlockedPerson person) {
  touch(person.userId);
  QHash<QString, BlockedPerson> next = *people_;
  next.insert(person.userId, person);
  publish(std::move(next));
  try {
    auto write = [row = person.toRow()](Connection& db) { storage::upsertBlockedUser(db, row); };
    co_await database_.run(std::move(write));
  } catch (...) {
    // Memory keeps the change.
  }
}

QCoro::Task<void> BlockList::drop(QString userId, bool lifted) {
  touch(userId);
  if (people_->contains(userId)) {
    QHash<QString, BlockedPerson> next = *people_;
    next.remove(userId);
    publish(std::move(next));
  }
  // Announced even when the map did not hold the id, as can happen before the stored list is
  // loaded. The row is deleted in that case too, since it may still be in the table.
  if (lifted) lifted_.publish(userId);
  try {
    auto remove = [userId](Connection& db) { storage::deleteBlockedUser(db, userId); };
    co_await database_.run(std::move(remove));
  } catch (...) {
    // Memory keeps the change.
  }
}

QCoro::Task<void> BlockList::block(QString userId, std::optional<QString> username) {
  co_await api_.block(userId);
  co_await set(personFor(userId, username));
}

QCoro::Task<void> BlockList::unblock(QString userId) {
  co_await api_.unblock(userId);
  co_await drop(std::move(userId), true);
}

QCoro::Task<void> BlockList::apply(BlockChangedEnvelope envelope) {
  if (envelope.blocked) {
    co_await set(personFor(envelope.userId, envelope.username));
  } else {
    co_await drop(envelope.userId, true);
  }
}

QCoro::Task<void> BlockList::load() {
  if (loaded_) co_return;
  // Taken before the run starts, so that a clear during it makes the numbers differ: started at 3,
  // clear raises it to 4, and the rows read are dropped.
  const quint64 generation = generation_;
  auto start = [this, generation] { return runLoad(generation); };
  co_await loading_->run(std::move(start));
}

QCoro::Task<void> BlockList::runLoad(quint64 generation) {
  auto touched = std::make_shared<QSet<QString>>();
  touched_.push_back(touched);
  try {
    auto query = [](Connection& db) { return storage::listBlockedUsers(db); };
    const std::vector<storage::BlockedUserRow> rows = co_await database_.run(std::move(query));
    if (generation == generation_) {
      QHash<QString, BlockedPerson> next;
      for (const storage::BlockedUserRow& row : rows) {
        next.insert(row.userId, BlockedPerson{row.userId, row.username, row.displayName, row.avatar, row.blockedAt});
      }
      // What memory holds is newer than the stored rows, and so is an unblock made while they
      // were read (its row may have been read before it went).
      for (const BlockedPerson& held : *people_) next.insert(held.userId, held);
      for (const QString& id : *touched) {
        if (!people_->contains(id)) next.remove(id);
      }
      publish(std::move(next));
      // Set only on success, so a failed read is tried again by the next load.
      loaded_ = true;
    }
  } catch (...) {
    // The list stays as memory holds it.
  }
  touched_.remove(touched);
}

QCoro::Task<void> BlockList::refresh() {
  const quint64 generation = generation_;
  auto start = [this, generation] { return runRefresh(generation); };
  co_await refreshing_->run(std::move(start));
}

QCoro::Task<void> BlockList::runRefresh(quint64 generation) {
  auto touched = std::make_shared<QSet<QString>>();
  touched_.push_back(touched);
  try {
    // Puts the stored list in memory first, so that it is there even when the service's answer
    // fails. The set is registered before this, so changes made during the load count as newer as
    // well. A failed load does not stop the refresh, because runLoad swallows the error.
    co_await load();
    const QList<network::BlockedUserDto> listed = co_await api_.list();
    if (generation == generation_) {
      const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC);
      QHash<QString, BlockedPerson> next;
      for (const network::BlockedUserDto& dto : listed) {
        next.insert(dto.userId, BlockedPerson{dto.userId, dto.username, dto.displayName, dto.avatar,
                                              dto.blockedAt ? dto.blockedAt->toUTC() : now});
      }
      // What was blocked, unblocked or announced meanwhile is newer than the service's answer.
      for (const QString& id : *touched) {
        if (const auto held = people_->constFind(id); held != people_->constEnd()) {
          next.insert(id, *held);
        } else {
          next.remove(id);
        }
      }
      std::vector<storage::BlockedUserRow> rows;
      for (const BlockedPerson& person : next) rows.push_back(person.toRow());
      publish(std::move(next));
      // A copy, as touch may still add ids to the shared set while the write is waited for.
      const QSet<QString> kept = *touched;
      auto write = [rows, kept](Connection& db) { storage::replaceBlockedUsers(db, rows, kept); };
      co_await database_.run(std::move(write));
    }
  } catch (...) {
    // The last good list stays.
  }
  // After a clear has emptied the list this removes nothing.
  touched_.remove(touched);
}

void BlockList::clear() {
  ++generation_;
  loaded_ = false;
  loading_ = std::make_unique<SharedFlight<void>>();
  refreshing_ = std::make_unique<SharedFlight<void>>();
  touched_.clear();
  publish({});
}

}  // namespace ravok::sync
