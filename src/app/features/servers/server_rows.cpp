/*
 * Copies server records field by field between the service's summary, the list row and the route
 * arguments.
 */
#include "features/servers/server_rows.h"

#include "shared/design/faces/initials.h"

namespace ravok::servers {

QString ServerRow::initialsFor(const QString& name, const QString& locale) { return design::initialsOf(name, locale); }

ServerRow serverRowOf(const network::ServerSummary& summary) {
  // Filled by position: the row takes the role before the name, while the route arguments below
  // take the name before the role.
  return ServerRow{summary.id, summary.role, summary.name, summary.permissions};
}

navigation::ServerRouteArgs serverArgsOf(const ServerRow& row) {
  return navigation::ServerRouteArgs{row.id, row.name, row.role, row.permissions};
}

navigation::ServerRouteArgs serverArgsOfSummary(const network::ServerSummary& summary) {
  return navigation::ServerRouteArgs{summary.id, summary.name, summary.role, summary.permissions};
}

}  // namespace ravok::servers
