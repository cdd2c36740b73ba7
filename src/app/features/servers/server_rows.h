#pragma once
// The rows of the server list: a server the user can open, and one the service's operator took
// down; and the route arguments that open a server, from a row or from the service's summary.
// Values; any thread.

#include <QString>
#include <optional>

#include "core/navigation/route_args.h"
#include "core/network/server_permissions.h"
#include "core/network/server_records.h"

namespace ravok::servers {

struct ServerRow {
  QString id;
  network::ServerRole role = network::ServerRole::member;
  QString name;
  std::optional<network::Permissions> permissions;
  bool operator==(const ServerRow&) const = default;

  // The letters of a server's picture while it has none: the first character of each of the
  // first two words, upper-cased for the language of `locale` (dotted and dotless i in Turkish);
  // "?" for a blank name.
  static QString initialsFor(const QString& name, const QString& locale);
};

struct TakenDownServerRow {
  QString id;
  QString name;
  QString reason;  // empty when the service gave none
  // Only the owner may delete it; a member is offered leaving instead.
  network::ServerRole role = network::ServerRole::member;
  bool operator==(const TakenDownServerRow&) const = default;
};

ServerRow serverRowOf(const network::ServerSummary& summary);
navigation::ServerRouteArgs serverArgsOf(const ServerRow& row);
navigation::ServerRouteArgs serverArgsOfSummary(const network::ServerSummary& summary);

}  // namespace ravok::servers
