#pragma once
// What a stand-alone channel page gives the user cards of its people: the server's name and the
// caller's permissions there as the server list knows them now (else the name the opener gave and
// no permissions), a members holder (the opener's, as it is, or one of its own made on first use
// and closed with it; only its own loads members at start), the card host over that holder, and,
// once the cards report that the caller left the server, a fresh read of the server list and the
// servers branch.
//
// Main thread. Follows every change of the server list.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "core/navigation/router.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/server_blocs.h"
#include "features/servers/views/server_user_cards.h"

namespace ravok::servers {

class ChannelUserCards final : public QObject {
  Q_OBJECT
 public:
  ChannelUserCards(ServersEnv env, UserCardPorts ports, QString serverId, std::optional<QString> serverName,
                   QPointer<ServerMembersBloc> handed, ServerBlocs::MembersFactory membersFor,
                   QPointer<ServerListBloc> list, QPointer<navigation::Router> router, QObject* parent = nullptr);
  ~ChannelUserCards() override;

  // The name on the cards; none when neither the list nor the opener knows it.
  std::optional<QString> serverName() const;
  std::optional<network::Permissions> permissions() const;
  bool loadMembersAtStart() const { return !handed_; }
  // The handed-along holder, else this view's own (made now when it has none yet).
  ServerMembersBloc* members();
  // The card host over `members()`, made on first use; it loads the members then when this view
  // made their holder.
  ServerUserCards* cards();
  // Channel names are not known to a channel page.
  std::optional<QString> channelNameOf(const QString&) const { return std::nullopt; }
  // The cards' report that the caller is no longer in the server.
  void leftServer();

 signals:
  void changed();

 private:
  std::optional<ServerRow> row() const;

  ServersEnv env_;
  UserCardPorts ports_;
  QString serverId_;
  std::optional<QString> serverName_;
  QPointer<ServerMembersBloc> handed_;
  ServerBlocs::MembersFactory membersFor_;
  QPointer<ServerListBloc> list_;
  QPointer<navigation::Router> router_;
  std::unique_ptr<ServerMembersBloc> own_;
  std::unique_ptr<ServerUserCards> cards_;
};

}  // namespace ravok::servers
