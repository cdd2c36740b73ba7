#include "features/servers/bloc/ladder_list_bloc.h"

namespace ravok::servers {

Rank callerRank(const QList<network::ServerMember>& members, const QString& me, bool routeOwner,
                const QList<network::Role>& roles) {
  const network::ServerMember* caller = nullptr;
  for (const network::ServerMember& member : members) {
    if (member.userId == me) caller = &member;
  }
  const bool owner = caller ? caller->role == network::ServerRole::owner : routeOwner;
  return rankOf(caller ? caller->roleIds : std::nullopt, owner, roles);
}

}  // namespace ravok::servers
