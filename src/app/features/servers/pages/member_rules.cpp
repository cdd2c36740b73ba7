/*
 * Derives from a members state what the member list and its toolbar show: tabs, labelled sections,
 * selectable ids, bulk verbs, counts and ban lines. Members are first split into humans and bots;
 * the humans are then grouped by role, and both the sections and the selectable ids are built from
 * those groups followed by the bots, so the two share one order. Nothing is cached, so results
 * hold for the state they were computed from. The bulk verbs are the one part that acts later,
 * through closures that send events to the members holder.
 */
#include "features/servers/pages/member_rules.h"

#include <QSet>

#include "core/identity/user_label.h"

namespace ravok::servers {

using network::Permission;
using network::ServerBan;
using network::ServerMember;

QList<ServerMember> humansOf(const ServerMembersState& state) {
  QList<ServerMember> out;
  for (const ServerMember& m : state.members) {
    if (!m.isBot) out.append(m);
  }
  return out;
}

QList<ServerMember> botsOf(const ServerMembersState& state) {
  QList<ServerMember> out;
  for (const ServerMember& m : state.members) {
    if (m.isBot) out.append(m);
  }
  return out;
}

// Total less bots: 5 members with 2 bots give 3.
int peopleCountOf(const ServerMembersState& state) { return int(state.members.size() - botsOf(state).size()); }

QList<MemberGroup> groupsOf(const ServerMembersState& state) {
  const QList<ServerMember> humans = humansOf(state);
  // No humans means no groups at all, so a list of bots alone gets no empty people section. The
  // check comes before the one for roles, which would otherwise return a group without members.
  if (humans.isEmpty()) return {};
  if (state.roles.isEmpty()) return {MemberGroup{std::nullopt, humans}};
  return groupMembersByRole(humans, state.roles);
}

QList<MembersTab> offeredTabs(const std::optional<network::Permissions>& permissions, const ServerMembersState& state) {
  QList<MembersTab> tabs{MembersTab::members};
  // A caller with manageServer gets the bots tab even when there are no bots; others get it once a
  // bot exists.
  if (network::permits(permissions, Permission::manageServer) || !botsOf(state).isEmpty()) tabs << MembersTab::bots;
  if (network::permits(permissions, Permission::banMembers)) tabs << MembersTab::banned;
  return tabs;
}

QString tabLabel(const l10n::AppLocalizations& texts, MembersTab tab) {
  switch (tab) {
    case MembersTab::members:
      return texts.text("membersTabMembers");
    case MembersTab::bots:
      return texts.text("membersTabBots");
    case MembersTab::banned:
      return texts.text("membersTabBanned");
  }
  return {};
}

QString roleLabel(const l10n::AppLocalizations& texts, network::ServerRole role) {
  // Anything but the owner role reads as a plain member.
  return texts.text(role == network::ServerRole::owner ? "membersOwner" : "membersMember");
}

QList<MembersSection> memberSections(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                     const std::optional<network::Permissions>& permissions) {
  QList<MembersSection> out;
  const QList<MemberGroup> groups = groupsOf(state);
  for (const MemberGroup& group : groups) {
    MembersSection section{false, std::nullopt, group.members};
    // The one group left without a heading role needs no label; neither does a list without roles.
    const bool alone = !group.role && groups.size() == 1;
    // With roles in the state, a role "Mods" and a group without a role give the labels "Mods" and
    // the members tab's text. If all humans fall in the group without a role, that single section
    // stays unlabelled.
    if (!state.roles.isEmpty() && !alone) {
      section.label = group.role ? group.role->name : texts.text("membersTabMembers");
    }
    out.append(section);
  }
  const QList<ServerMember> bots = botsOf(state);
  // The same condition as for the bots tab in `offeredTabs`; a manager with no bots gets an empty
  // section whose label counts 0.
  if (!bots.isEmpty() || network::permits(permissions, Permission::manageServer)) {
    out.append(MembersSection{true, texts.text("membersBotsSection").arg(bots.size()), bots});
  }
  return out;
}

QStringList selectableMemberIds(const std::optional<network::Permissions>& permissions,
                                const ServerMembersState& state) {
  QStringList out;
  QList<ServerMember> ordered;
  for (const MemberGroup& group : groupsOf(state)) ordered << group.members;
  ordered << botsOf(state);
  for (const ServerMember& m : ordered) {
    // One of the two rights is enough to be selectable, so a selection can mix members for whom
    // different verbs are allowed; `bulkMemberVerbs` sorts that out.
    if (mayKick(permissions, state.selfUserId, m) || mayBan(permissions, state.selfUserId, m)) out << m.userId;
  }
  return out;
}

QList<MemberBulkVerb> bulkMemberVerbs(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                      std::function<void()> clearSelection,
                                      const std::optional<network::Permissions>& permissions,
                                      const QStringList& selectedIds, const QString& serverName,
                                      const ServerMembersState& state) {
  const QSet<QString> selected(selectedIds.begin(), selectedIds.end());
  QStringList ids;
  bool allKick = true;
  bool allBan = true;
  // Walks the state rather than the selection: ids come out in state order, and a selected id that
  // is no longer a member is skipped. A verb survives only if it is allowed for all members found.
  // With A open to kick and ban and B to kick alone, `allKick` stays true, `allBan` turns false,
  // and just the kick verb is offered.
  for (const ServerMember& m : state.members) {
    if (!selected.contains(m.userId)) continue;
    ids << m.userId;
    allKick = allKick && mayKick(permissions, state.selfUserId, m);
    allBan = allBan && mayBan(permissions, state.selfUserId, m);
  }
  // Needed because both flags start true and would offer kick and ban for nobody.
  if (ids.isEmpty()) return {};
  const int n = int(selectedIds.size());
  QList<MemberBulkVerb> out;
  if (allKick) {
    out << MemberBulkVerb{texts.text("membersKick"),
                          QStringLiteral("person_remove"),
                          QStringLiteral("bulk-kick"),
                          texts.count("serverMemberBulkKickTitle", n),
                          texts.text("membersBulkKickMessage").arg(serverName),
                          true,
                          [bloc, ids, clearSelection] {
                            // The ids are a copy from when the verb was built, so later selection
                            // changes do not alter who is acted on. The guarded pointer is tested
                            // for each id, as the holder may be gone by the time the verb runs;
                            // the selection is cleared even then.
                            for (const QString& id : ids) {
                              if (bloc) bloc->add(ServerMemberKickRequested{id});
                            }
                            if (clearSelection) clearSelection();
                          }};
  }
  if (allBan) {
    out << MemberBulkVerb{texts.text("membersBan"),
                          QStringLiteral("block"),
                          QStringLiteral("bulk-ban"),
                          texts.count("serverMemberBulkBanTitle", n),
                          texts.text("membersBulkBanMessage").arg(serverName),
                          true,
                          [bloc, ids, clearSelection] {
                            // Runs under the same terms as the kick closure above, with a ban
                            // event per id.
                            for (const QString& id : ids) {
                              if (bloc) bloc->add(ServerMemberBanRequested{id});
                            }
                            if (clearSelection) clearSelection();
                          }};
  }
  return out;
}

QString membersCountText(const l10n::AppLocalizations& texts, int people, int bots) {
  QString out = texts.count("serverMembersPagePeople", people);
  // No bots, no second part: 3 people and 0 bots give the people text alone, without a trailing
  // separator.
  if (bots >= 1) out += QStringLiteral(" · ") + texts.count("serverMembersPageBots", bots);
  return out;
}

QString membersSubtitle(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                        const QString& serverName) {
  // Before the ready status the list cannot be relied on for counts, so none are shown.
  if (state.status != ServerMembersStatus::ready) return serverName;
  const int bots = int(botsOf(state).size());
  return membersCountText(texts, peopleCountOf(state), bots) + QStringLiteral(" · ") + serverName;
}

QString memberName(const ServerMember& member) {
  return identity::resolveUserName(member.displayName, member.userId, member.username);
}

std::optional<QString> memberHandle(const ServerMember& member) { return memberHandle(member, memberName(member)); }

std::optional<QString> memberHandle(const ServerMember& member, const QString& name) {
  // The comparison is case-sensitive: the name "Ana" with username "ana" still gives "@ana", while
  // the name "ana" gives no handle.
  if (!member.username || member.username->isEmpty() || *member.username == name) return std::nullopt;
  return QStringLiteral("@") + *member.username;
}

QString banTitle(const ServerBan& ban) { return identity::resolveUserName(ban.displayName, ban.userId, ban.username); }

QString banLine(const l10n::AppLocalizations& texts, const ServerBan& ban) {
  QString by;
  // A deleted account is tested first and so wins over a username that is still present. A missing
  // or empty username falls back to the general admin wording.
  if (ban.bannedByDeleted) {
    by = texts.text("membersBannedBy").arg(texts.text("membersDeletedAccount"));
  } else if (ban.bannedByUsername && !ban.bannedByUsername->isEmpty()) {
    by = texts.text("membersBannedBy").arg(*ban.bannedByUsername);
  } else {
    by = texts.text("membersBannedByAdmin");
  }
  // The handle is left out when the title already shows the username, so the same word does not
  // appear on both lines.
  const bool handle = ban.username && !ban.username->isEmpty() && *ban.username != banTitle(ban);
  return handle ? QStringLiteral("@") + *ban.username + QStringLiteral(" · ") + by : by;
}

}  // namespace ravok::servers
