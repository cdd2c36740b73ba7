#pragma once
// The durable queue of outgoing sealed sends. The outbox service is the only writer.

#include <QString>
#include <vector>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

// Inserts the row; an id already queued gets the companion's columns and keeps its retry count
// and queue time, so a re-sealed item keeps its place and its count of failed attempts.
void enqueueOutbox(Connection& db, const OutboxCompanion& row);
// The number of rows removed, 0 or 1.
int dequeueOutbox(Connection& db, const QString& id);
// Every row, oldest queue time first; rows of one second in the order they were first queued.
std::vector<OutboxData> listPendingOutbox(Connection& db);
// One more failed attempt; an id not queued changes nothing.
void markOutboxFailed(Connection& db, const QString& id);
int outboxPendingCount(Connection& db);
// The count at once, then only when it changes.
WatchHandle watchOutboxPendingCount(AppDatabase& database, std::function<void(const int&)> onResult,
                                    std::function<void(std::exception_ptr)> onError = {});

}  // namespace ravok::storage
