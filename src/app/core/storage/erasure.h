#pragma once
// Operations on the whole database: erasure of the local account data, removal of one scope's
// group-key state, and the sweep of expired encryption and queue state.

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"

namespace ravok::storage {

// The raw tables in the order the erasure empties them (after the generated tables, which go in
// their declaration order).
const QStringList& erasedRawTables();

// Whether an erasure takes the device's own prekeys with it (the identity beside them lives in the
// secure store). An admission that erases a former account's data keeps the ones it just published.
enum class DevicePrekeys { erase, keep };

// Empties every table in one transaction (with `keep`, all but the device's weekly and one-time
// prekeys), then raises the database's erasureCount. A failure rolls everything back and leaves
// the count as it was.
QCoro::Task<void> wipeLocalData(AppDatabase& database, DevicePrekeys prekeys = DevicePrekeys::erase);

// Deletes the sender keys, their hand-out records, the skipped message keys and the parked
// messages of one scope (a group conversation or a secret channel), all or nothing.
void deleteScopeKeys(Connection& db, const QString& scopeId);

// The sweep's statements with the cut-offs computed from `nowMs`: what was kept, replaced or
// opened before them goes.
void sweepExpiredState(Connection& db, qint64 nowMs);
// One sweep from the writer's current time (rerun while SQLite is busy), then a checkpoint.
QCoro::Task<void> sweepSavedState(AppDatabase& database);

inline constexpr qint64 kSweepCutOffMs = 2'592'000'000;         // 30 days
inline constexpr qint64 kOpenedRecordCutOffMs = 3'196'800'000;  // 37 days

}  // namespace ravok::storage
