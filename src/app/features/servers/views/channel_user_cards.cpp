/*
 * Builds a channel page's card host lazily: cards() asks members() for a holder, fills the setup
 * from the server's row in the list, then starts the host. Later list changes are pushed into a
 * host that already exists, so it is not rebuilt. The cards' report of a departure comes back
 * through leftServer().
 */
#include "features/servers/views/channel_user_cards.h"

#include <QTimer>

namespace ravok::servers {

ChannelUserCards::ChannelUserCards(ServersEnv env, UserCardPorts ports, QString serverId,
                                   std::optional<QString> serverName, QPointer<ServerMembersBloc> handed,
                                   ServerBlocs::MembersFactory membersFor, QPointer<ServerListBloc> list,
                                   QPointer<navigation::Router> router, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      ports_(std::move(ports)),
      serverId_(std::move(serverId)),
      serverName_(std::move(serverName)),
      handed_(std::move(handed)),
      membersFor_(std::move(membersFor)),
      list_(std::move(list)),
      router_(std::move(router)) {
  // The host is updated before changed() goes out, so a listener that reads the cards then finds
  // the new name and permissions.
  if (list_) {
    connect(list_, &StateHolderBase::stateChanged, this, [this] {
      if (cards_) {
        cards_->setServerName(this->serverName());
        cards_->setPermissions(this->permissions());
      }
      emit changed();
    });
  }
}

// The host was built over the members holder, so it goes before that holder is closed. A
// handed-along holder belongs to the opener and stays open.
ChannelUserCards::~ChannelUserCards() {
  cards_.reset();
  if (own_) own_->close();
}

ServerUserCards* ChannelUserCards::cards() {
  if (cards_) return cards_.get();
  QPointer<ChannelUserCards> self(this);
  UserCardHostSetup setup{serverName(), permissions(), {}, loadMembersAtStart(), [self] {
                            // After the host's turn: the page may go with the route.
                            QTimer::singleShot(0, self.data(), [self] { self->leftServer(); });
                          }};
  cards_ = std::make_unique<ServerUserCards>(env_, ports_, members(), std::move(setup));
  cards_->start();
  return cards_.get();
}

// Returns a copy, so the result does not depend on the list's current state staying in place.
std::optional<ServerRow> ChannelUserCards::row() const {
  const ServerListReady* ready = list_ ? list_->ready() : nullptr;
  if (!ready) return std::nullopt;
  for (const ServerRow& row : ready->servers) {
    if (row.id == serverId_) return row;
  }
  return std::nullopt;
}

std::optional<QString> ChannelUserCards::serverName() const {
  if (const std::optional<ServerRow> found = row()) return found->name;
  return serverName_;
}

std::optional<network::Permissions> ChannelUserCards::permissions() const {
  if (const std::optional<ServerRow> found = row()) return found->permissions;
  return std::nullopt;
}

// Null when there is neither a handed-along holder nor a factory. The factory gets the permissions
// known at this moment; later changes reach the cards, not this holder.
ServerMembersBloc* ChannelUserCards::members() {
  if (handed_) return handed_;
  if (!own_ && membersFor_) own_ = membersFor_(serverId_, permissions());
  return own_.get();
}

void ChannelUserCards::leftServer() {
  if (list_) list_->add(ServerListRefreshRequested{});
  if (router_) router_->go(QStringLiteral("/servers"));
}

}  // namespace ravok::servers
