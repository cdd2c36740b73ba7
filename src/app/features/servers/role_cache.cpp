/*
 * Converts roles between their network form and their database rows, and reads or writes one
 * server's whole list through jobs run on the database.
 */
#include "features/servers/role_cache.h"

namespace ravok::servers {

storage::CachedRole cachedRoleOf(const network::Role& role) {
  // Filled by position, so the values must stay in the order CachedRole declares its fields.
  return storage::CachedRole{
      role.id,          role.name,      role.color, role.position, role.permissions.toCache(), role.displaySeparately,
      role.mentionable, role.isEveryone};
}

network::Role roleOfCached(const storage::CachedRole& row) {
  network::Role role;
  role.id = row.id;
  role.name = row.name;
  role.color = row.color;
  role.position = row.position;
  // Permission text that doesn't parse gives a default Permissions value, and the role is still
  // returned.
  role.permissions = network::Permissions::fromCache(row.permissions).value_or(network::Permissions());
  role.displaySeparately = row.displaySeparately;
  role.mentionable = row.mentionable;
  role.isEveryone = row.isEveryone;
  return role;
}

// The id is taken by value because the coroutine outlives the call; the database must outlive the
// task.
QCoro::Task<QList<network::Role>> readCachedRoles(storage::AppDatabase& database, QString serverId) {
  const auto read = [serverId](storage::Connection& c) { return storage::cachedRoles(c, serverId); };
  const std::vector<storage::CachedRole> rows = co_await database.run(read);
  QList<network::Role> roles;
  for (const storage::CachedRole& row : rows) roles.append(roleOfCached(row));
  co_return roles;
}

QCoro::Task<void> writeCachedRoles(storage::AppDatabase& database, QString serverId, QList<network::Role> roles) {
  std::vector<storage::CachedRole> rows;
  for (const network::Role& role : roles) rows.push_back(cachedRoleOf(role));
  // An empty list still reaches replaceRoles, with no rows.
  const auto write = [serverId, rows](storage::Connection& c) { storage::replaceRoles(c, serverId, rows); };
  co_await database.run(write);
}

}  // namespace ravok::servers
