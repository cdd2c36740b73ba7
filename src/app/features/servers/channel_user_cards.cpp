/*
 * Looks up one server in the shared server list for its name and permissions, and hands out a
 * members holder for it: the one passed in, or one made here on first need. Lookups search the
 * list's present rows on each call, and a state change of the list is passed on as changed().
 */
#include "features/servers/channel_user_cards.h"

namespace ravok::servers {

ChannelUserCards::ChannelUserCards(QString serverId, std::optional<QString> serverName,
                                   QPointer<ServerMembersStandIn> handed, ServerBlocs::MembersFactory membersFor,
                                   QPointer<ServerListBloc> list, QPointer<navigation::Router> router, QObject* parent)
    : QObject(parent),
      serverId_(std::move(serverId)),
      serverName_(std::move(serverName)),
      handed_(std::move(handed)),
      membersFor_(std::move(membersFor)),
      list_(std::move(list)),
      router_(std::move(router)) {
  if (list_) connect(list_, &StateHolderBase::stateChanged, this, &ChannelUserCards::changed);
}

ChannelUserCards::~ChannelUserCards() {
  // Only a holder made here is closed; the handed one is left as it is.
  if (own_) own_->close();
}

std::optional<ServerRow> ChannelUserCards::row() const {
  const ServerListReady* ready = list_ ? list_->ready() : nullptr;
  if (!ready) return std::nullopt;
  for (const ServerRow& row : ready->servers) {
    if (row.id == serverId_) return row;
  }
  return std::nullopt;
}

std::optional<QString> ChannelUserCards::serverName() const {
  // The list's name wins; the name given at construction serves while the list is not ready or
  // lacks the server.
  if (const std::optional<ServerRow> found = row()) return found->name;
  return serverName_;
}

std::optional<network::Permissions> ChannelUserCards::permissions() const {
  if (const std::optional<ServerRow> found = row()) return found->permissions;
  return std::nullopt;
}

ServerMembersStandIn* ChannelUserCards::members() {
  if (handed_) return handed_;
  // Made at most once, with the permissions known at that moment; later list changes do not
  // rebuild it.
  if (!own_ && membersFor_) own_ = membersFor_(serverId_, permissions());
  return own_.get();
}

void ChannelUserCards::leftServer() {
  if (router_) router_->go(QStringLiteral("/servers"));
}

}  // namespace ravok::servers
