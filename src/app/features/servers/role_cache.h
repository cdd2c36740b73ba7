#pragma once
// The device's copy of a server's roles (the database's server_roles rows), for the screens that
// fall back to it when the service cannot be read. A bot's own role is kept as an ordinary role:
// which bot it belongs to is not stored, so it counts as ordinary until the roles are read again.
// Permissions are stored as their wire names in the fixed order joined by ","; reading keeps the
// names it knows and drops the rest.
//
// Main thread; the database work runs on its worker.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/network/server_records.h"
#include "core/storage/app_database.h"
#include "core/storage/community_cache.h"

namespace ravok::servers {

storage::CachedRole cachedRoleOf(const network::Role& role);
network::Role roleOfCached(const storage::CachedRole& row);

// Highest position first.
QCoro::Task<QList<network::Role>> readCachedRoles(storage::AppDatabase& database, QString serverId);
// Replaces the server's cached roles in one transaction.
QCoro::Task<void> writeCachedRoles(storage::AppDatabase& database, QString serverId, QList<network::Role> roles);

}  // namespace ravok::servers
