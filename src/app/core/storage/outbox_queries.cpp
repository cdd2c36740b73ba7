/*
 * Keeps the outbox table as a queue: rows are upserted, listed by the time they were queued and
 * deleted by id, while a failure only raises the row's retry count and leaves it in the queue.
 */
#include "core/storage/outbox_queries.h"

namespace ravok::storage {

void enqueueOutbox(Connection& db, const OutboxCompanion& row) { db.insert(row, InsertMode::Upsert); }

int dequeueOutbox(Connection& db, const QString& id) { return db.deleteWhere<OutboxData>("id = ?", id); }

std::vector<OutboxData> listPendingOutbox(Connection& db) {
  // The rowid decides between rows with the same queued_at, so the order is the same at each read.
  return db.selectRows<OutboxData>("ORDER BY queued_at, rowid");
}

void markOutboxFailed(Connection& db, const QString& id) {
  const auto stored = db.selectFirst(
      "SELECT retry_count FROM outbox WHERE id = ?", [](const Row& r) { return r.value<qint64>(0); }, id);
  // A row already dequeued has no count to raise; otherwise a stored 2 becomes 3.
  if (!stored) return;
  OutboxCompanion change;
  change.retryCount = *stored + 1;
  db.update(change, "id = ?", id);
}

int outboxPendingCount(Connection& db) {
  return db.selectFirst("SELECT COUNT(id) FROM outbox", [](const Row& r) { return r.value<int>(0); }).value_or(0);
}

WatchHandle watchOutboxPendingCount(AppDatabase& database, std::function<void(const int&)> onResult,
                                    std::function<void(std::exception_ptr)> onError) {
  auto query = [](Connection& c) { return outboxPendingCount(c); };
  return database.watch({QStringLiteral("outbox")}, std::move(query), std::move(onResult), std::move(onError),
                        WatchMode::Distinct);
}

}  // namespace ravok::storage
