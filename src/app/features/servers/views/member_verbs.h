#pragma once
// The server verbs of a user card and of a member row's menu: leaving on one's own card; on
// someone else's, handing out roles, transferring ownership, the voice moderation verbs (server
// mute, move, disconnect) and removal (kick, ban). Who may do what follows the ladder
// (role_ladder.h); every verb ends in an event of the members holder, which sends the request and
// reports a refusal as its `actionError`. Kick, ban, disconnect and leave act at once; only the
// transfer asks first, with the server's name typed to confirm. The role sheet's rows follow the
// holder's states while it is open.
//
// Main thread. Names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/servers_env.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

// The voice channel a card was opened for: its id and name.
struct TargetVoiceChannel {
  QString id;
  QString name;
  bool operator==(const TargetVoiceChannel&) const = default;
};

// What the verbs open; the card's host fills them. `showMoveToChannel` is none without a voice
// channel directory, and "Move to…" is then not offered.
struct MemberVerbDoors {
  std::function<void(const network::ServerMember&)> showRoleAssignment;
  std::function<void(const network::ServerMember&)> confirmTransfer;
  std::function<void(const network::ServerMember&, const TargetVoiceChannel&)> showMoveToChannel;
};

// The ladder's rules 4, 5 and 3 as a card asks them: each is false on one's own card.
bool mayKickMember(bool isSelf, const network::ServerMember& member,
                   const std::optional<network::Permissions>& permissions);
bool mayBanMember(bool isSelf, const network::ServerMember& member,
                  const std::optional<network::Permissions>& permissions);
bool mayVoiceModerateMember(const Rank& callerRank, bool isSelf, network::Permission permission,
                            const std::optional<network::Permissions>& permissions, const Rank& targetRank);

// Server mute or unmute, move, disconnect, as the members state of the moment allows; empty
// without `inVoice` or on one's own card.
QList<design::RowAction> voiceModeration(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                         const std::optional<TargetVoiceChannel>& inVoice, bool isSelf,
                                         bool isServerMuted, const network::ServerMember& member,
                                         const std::optional<network::Permissions>& permissions,
                                         const MemberVerbDoors& doors);

// Own card: "Leave server" unless the caller owns the server. Another's: roles, transfer, the
// voice verbs given, kick (or remove a bot), ban; each only where the ladder allows it.
QList<design::RowAction> memberActions(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                       network::ServerRole caller, bool isSelf, const network::ServerMember& member,
                                       const std::optional<network::Permissions>& permissions,
                                       const QList<design::RowAction>& voiceVerbs, const MemberVerbDoors& doors);

// The transfer's question: the name to type is the server's, exactly.
design::ConfirmSpec transferConfirm(const l10n::AppLocalizations& texts, const network::ServerMember& member,
                                    const QString& serverName);
// Asks, and on confirmation sends the transfer; a dismissal sends nothing.
QCoro::Task<void> confirmTransfer(ServersEnv env, QPointer<ServerMembersBloc> bloc, network::ServerMember member,
                                  QString serverName);

// One row of the role sheet.
struct RoleAssignmentRow {
  QString roleId;
  QString name;
  std::optional<qint64> color;
  bool held = false;
  bool operator==(const RoleAssignmentRow&) const = default;
};
struct RoleAssignmentView {
  QString title;                  // "Roles — <name>", or "Roles" once the member is gone
  QList<RoleAssignmentRow> rows;  // the roles the caller may hand out, in the state's order
  bool operator==(const RoleAssignmentView&) const = default;
};
RoleAssignmentView roleAssignmentView(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                      const QString& userId);
// A ticked box assigns the role; a cleared one removes it. The box follows the next state.
void setRoleHeld(ServerMembersBloc& bloc, const QString& userId, const QString& roleId, bool held);

// The role sheet of one member, redrawn on every members state while it is open.
class RoleAssignmentModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The member verbs open the role sheet")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // Each: {key, roleId, name, color ("" for none), held}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  RoleAssignmentModel(ServerMembersBloc& bloc, QString userId, l10n::Translations& translations,
                      QObject* parent = nullptr);

  QString title() const { return view().title; }
  QVariantList rows() const;
  // The box's wish; the box shows it once the holder's re-read brings it.
  Q_INVOKABLE void toggle(const QString& roleId, bool held);

 signals:
  void changed();

 private:
  RoleAssignmentView view() const;

  QPointer<ServerMembersBloc> bloc_;
  const QString userId_;
  l10n::Translations& translations_;
};

// Opens the role sheet of `member` over `bloc` (which it does not close), reading the server's roles
// again first.
QCoro::Task<void> showRoleAssignment(ServersEnv env, QPointer<ServerMembersBloc> bloc, network::ServerMember member);

}  // namespace ravok::servers
