/*
 * Serves the role cache from the app's database by forwarding to role_cache.h; the referenced
 * database must outlive this object and its running tasks.
 */
#include "features/servers/channel_chat/channel_chat_ports.h"

#include "features/servers/role_cache.h"

namespace ravok::servers {

QCoro::Task<QList<network::Role>> DatabaseRoleCache::read(QString serverId) {
  return readCachedRoles(database_, std::move(serverId));
}

QCoro::Task<void> DatabaseRoleCache::write(QString serverId, QList<network::Role> roles) {
  return writeCachedRoles(database_, std::move(serverId), std::move(roles));
}

}  // namespace ravok::servers
