#pragma once
// What the members page and the member list show of a members state: the tabs offered, the
// sections of the list (ladder groups, then the bots), who may be selected, the bulk verbs for a
// selection, the page's subtitle and the lines of a ban. The page's view model and the member
// list's model draw from these; the rules of who may act are the ladder's (role_ladder.h).
//
// Pure functions of a state; main thread only because the bulk verbs hold the holder. Names are
// plain text.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

enum class MembersTab { members, bots, banned };

// The members that are not bots, and those that are, in state order.
QList<network::ServerMember> humansOf(const ServerMembersState& state);
QList<network::ServerMember> botsOf(const ServerMembersState& state);
int peopleCountOf(const ServerMembersState& state);
// The humans under the ladder's groups; one group without a role when the state has no roles.
QList<MemberGroup> groupsOf(const ServerMembersState& state);

// Members always; bots with manage_server or any bot; banned with ban_members.
QList<MembersTab> offeredTabs(const std::optional<network::Permissions>& permissions, const ServerMembersState& state);
QString tabLabel(const l10n::AppLocalizations& texts, MembersTab tab);

// "Owner" or "Member".
QString roleLabel(const l10n::AppLocalizations& texts, network::ServerRole role);

struct MembersSection {
  bool bots = false;
  std::optional<QString> label;
  QList<network::ServerMember> members;
};
// One section per ladder group, then the bots when there is one or the caller may add one.
QList<MembersSection> memberSections(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                     const std::optional<network::Permissions>& permissions);

// The ids the caller may kick or ban, in section order; never the caller or the owner.
QStringList selectableMemberIds(const std::optional<network::Permissions>& permissions,
                                const ServerMembersState& state);

// One verb of the bulk toolbar: its confirmation is asked by the toolbar, `run` acts on it.
struct MemberBulkVerb {
  QString label;
  QString icon;
  QString key;
  QString title;
  QString message;
  bool destructive = true;
  std::function<void()> run;
};
// "Kick" when every selected member may be kicked, "Ban" when every one may be banned; each runs
// one event per member, in state order, then clears the selection.
QList<MemberBulkVerb> bulkMemberVerbs(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                      std::function<void()> clearSelection,
                                      const std::optional<network::Permissions>& permissions,
                                      const QStringList& selectedIds, const QString& serverName,
                                      const ServerMembersState& state);

// The server name until ready; then "<p> people[ · <b> bots] · <server name>".
QString membersSubtitle(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                        const QString& serverName);
// "<p> people" with " · <b> bots" when there is a bot.
QString membersCountText(const l10n::AppLocalizations& texts, int people, int bots);

// The banned user's name, and the line under it: the handle and who banned.
QString banTitle(const network::ServerBan& ban);
QString banLine(const l10n::AppLocalizations& texts, const network::ServerBan& ban);

// The resolved name, and "@username" when it exists and differs from the name.
QString memberName(const network::ServerMember& member);
std::optional<QString> memberHandle(const network::ServerMember& member);
// The same with the resolved name already at hand.
std::optional<QString> memberHandle(const network::ServerMember& member, const QString& name);

}  // namespace ravok::servers
