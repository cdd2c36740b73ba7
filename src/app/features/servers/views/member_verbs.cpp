/*
 * Decides which verbs a member's card or menu offers and ties each to an event of the members
 * holder. Permission and rank questions go to the role ladder, and the answers become row actions
 * whose callbacks hold a guarded pointer to the holder and copies of the data they need. The voice
 * rows are built separately and passed into the full list, which sets their place. Transfer and
 * role assignment run as coroutines around an overlay, and the role sheet's model derives its
 * title and rows from the holder's current state on each read, so a tick shows once the state
 * carries it.
 */
#include "features/servers/views/member_verbs.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "features/servers/pages/member_rules.h"
#include "features/servers/role_ladder.h"

namespace ravok::servers {

using network::Permission;
using network::ServerMember;

namespace {

// The key is left at the action's own default when none is given.
design::RowAction verb(const QString& label, const char* icon, std::function<void()> selected, bool destructive = false,
                       const char* key = nullptr) {
  design::RowAction action;
  action.label = label;
  action.icon = QString::fromLatin1(icon);
  action.onSelected = std::move(selected);
  action.destructive = destructive;
  if (key) action.key = QString::fromLatin1(key);
  return action;
}

// A stand-in id that can never be the member's, so that the ladder's "never on oneself" holds
// exactly when the card is the caller's own.
QString callerIdFor(bool isSelf, const ServerMember& member) { return isSelf ? member.userId : QString(); }

}  // namespace

bool mayKickMember(bool isSelf, const ServerMember& member, const std::optional<network::Permissions>& permissions) {
  return mayKick(permissions, callerIdFor(isSelf, member), member);
}

bool mayBanMember(bool isSelf, const ServerMember& member, const std::optional<network::Permissions>& permissions) {
  return mayBan(permissions, callerIdFor(isSelf, member), member);
}

// One's own card is refused first, because the two fixed ids passed to the ladder differ and so
// can never mark caller and target as the same person. The ranks carry the real comparison. Any
// permission other than muteMembers is asked as a move.
bool mayVoiceModerateMember(const Rank& callerRank, bool isSelf, Permission permission,
                            const std::optional<network::Permissions>& permissions, const Rank& targetRank) {
  if (isSelf) return false;
  const VoiceModeration action = permission == Permission::muteMembers ? VoiceModeration::mute : VoiceModeration::move;
  return mayVoiceModerate(action, permissions, QStringLiteral("caller"), callerRank, QStringLiteral("target"),
                          targetRank);
}

QList<design::RowAction> voiceModeration(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                         const std::optional<TargetVoiceChannel>& inVoice, bool isSelf,
                                         bool isServerMuted, const ServerMember& member,
                                         const std::optional<network::Permissions>& permissions,
                                         const MemberVerbDoors& doors) {
  // A member outside voice has nothing to moderate, and without the holder there is neither a
  // state to rank by nor a receiver for the events.
  if (!inVoice || !bloc) return {};
  // The reference serves this call alone; the callbacks below capture copies, since they run
  // later, when the state may have moved on.
  const ServerMembersState& state = bloc->state();
  const Rank target = rankOf(member.roleIds, member.role == network::ServerRole::owner, state.roles);
  const Rank caller = state.callerRank();
  const bool mayMute = mayVoiceModerateMember(caller, isSelf, Permission::muteMembers, permissions, target);
  const bool mayMove = mayVoiceModerateMember(caller, isSelf, Permission::moveMembers, permissions, target);
  QList<design::RowAction> out;
  const QString userId = member.userId;
  // Label, icon and request all come from the same flag when the row is built. With isServerMuted
  // true the row reads as unmute, shows "mic" and sends mute = false, even if the member's mute
  // changes before the tap.
  if (mayMute) {
    out << verb(
        texts.text(isServerMuted ? "memberVerbServerUnmute" : "memberVerbServerMute"),
        isServerMuted ? "mic" : "mic_off",
        [bloc, userId, mute = !isServerMuted] {
          // Tested again at the tap, because the holder may have gone since the row was built.
          if (bloc) bloc->add(ServerMemberVoiceMuteRequested{userId, mute});
        },
        false, "user-card-server-mute");
  }
  // Moving needs a place to choose the channel as well as the right to move, so the row is dropped
  // when the host gave no door.
  if (mayMove && doors.showMoveToChannel) {
    out << verb(
        texts.text("memberVerbMoveTo"), "swap_horiz",
        [open = doors.showMoveToChannel, member, channel = *inVoice] { open(member, channel); }, false,
        "user-card-move-to");
  }
  // Disconnecting hangs on the same move permission but needs no door, so it can be offered where
  // moving is not.
  if (mayMove) {
    out << verb(
        texts.text("memberVerbDisconnect"), "logout",
        [bloc, userId] {
          if (bloc) bloc->add(ServerMemberVoiceDisconnectRequested{userId});
        },
        true, "user-card-voice-disconnect");
  }
  return out;
}

QList<design::RowAction> memberActions(const l10n::AppLocalizations& texts, QPointer<ServerMembersBloc> bloc,
                                       network::ServerRole caller, bool isSelf, const ServerMember& member,
                                       const std::optional<network::Permissions>& permissions,
                                       const QList<design::RowAction>& voiceVerbs, const MemberVerbDoors& doors) {
  QList<design::RowAction> out;
  // One's own card ends here in either case: an owner gets an empty list, anyone else the single
  // leave row. The checks below can therefore assume another person's card.
  if (isSelf) {
    if (caller == network::ServerRole::owner) return out;
    out << verb(
        texts.text("memberVerbLeave"), "logout",
        [bloc] {
          if (bloc) bloc->add(ServerLeaveRequested{});
        },
        true, "member-verb-leave");
    return out;
  }
  const bool ownerCard = member.role == network::ServerRole::owner;
  if (!ownerCard && network::permits(permissions, Permission::manageRoles) && doors.showRoleAssignment) {
    out << verb(
        texts.text("memberVerbRoles"), "badge", [open = doors.showRoleAssignment, member] { open(member); }, false,
        "member-verb-roles");
  }
  // Transfer depends on the caller being the owner, not on a permission, and is not offered for a
  // bot or for the owner's card.
  if (caller == network::ServerRole::owner && !ownerCard && !member.isBot && doors.confirmTransfer) {
    out << verb(
        texts.text("memberVerbTransfer"), "swap_horiz", [ask = doors.confirmTransfer, member] { ask(member); }, false,
        "member-verb-transfer");
  }
  // Inserted as given, without another check; the caller must already have filtered them, as
  // voiceModeration does.
  out << voiceVerbs;
  const QString userId = member.userId;
  // A bot is removed by the same kick event as a person; only the label differs.
  if (mayKickMember(isSelf, member, permissions)) {
    out << verb(
        texts.text(member.isBot ? "memberVerbRemoveBot" : "membersKick"), "person_remove",
        [bloc, userId] {
          if (bloc) bloc->add(ServerMemberKickRequested{userId});
        },
        true, "member-verb-kick");
  }
  if (mayBanMember(isSelf, member, permissions)) {
    out << verb(
        texts.text("membersBan"), "block",
        [bloc, userId] {
          if (bloc) bloc->add(ServerMemberBanRequested{userId});
        },
        true, "member-verb-ban");
  }
  return out;
}

design::ConfirmSpec transferConfirm(const l10n::AppLocalizations& texts, const ServerMember& member,
                                    const QString& serverName) {
  design::ConfirmSpec shape;
  shape.title = texts.text("memberTransferTitle");
  shape.message = texts.text("memberTransferMessage").arg(memberName(member));
  shape.confirmLabel = texts.text("memberTransferConfirm");
  shape.destructive = true;
  shape.typedName = serverName;
  return shape;
}

QCoro::Task<void> confirmTransfer(ServersEnv env, QPointer<ServerMembersBloc> bloc, ServerMember member,
                                  QString serverName) {
  design::ConfirmSpec shape = transferConfirm(env.texts(), member, serverName);
  const bool confirmed = co_await env.overlays.showConfirm(std::move(shape));
  // The holder can go while the question is open, so it is tested after the answer and not before
  // asking.
  if (confirmed && bloc) bloc->add(ServerOwnershipTransferRequested{member.userId});
}

RoleAssignmentView roleAssignmentView(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                      const QString& userId) {
  RoleAssignmentView view;
  const std::optional<ServerMember> member = state.memberById(userId);
  // If the member leaves while the sheet is open, the title falls back to the general one and the
  // rows remain, all unticked.
  view.title = member ? texts.text("memberRolesFor").arg(memberName(*member)) : texts.text("memberRolesTitle");
  // A member without a role list counts as holding none.
  const QStringList held = member ? member->roleIds.value_or(QStringList()) : QStringList();
  // Only roles the state calls assignable get a row. If a member holds A and B while B and C are
  // assignable, the rows are B ticked and C clear, and A does not appear.
  for (const network::Role& role : state.assignable()) {
    view.rows << RoleAssignmentRow{role.id, role.name, role.color, held.contains(role.id)};
  }
  return view;
}

void setRoleHeld(ServerMembersBloc& bloc, const QString& userId, const QString& roleId, bool held) {
  if (held) {
    bloc.add(ServerMemberRoleAssigned{userId, roleId});
  } else {
    bloc.add(ServerMemberRoleRemoved{userId, roleId});
  }
}

RoleAssignmentModel::RoleAssignmentModel(ServerMembersBloc& bloc, QString userId, l10n::Translations& translations,
                                         QObject* parent)
    : QObject(parent), bloc_(&bloc), userId_(std::move(userId)), translations_(translations) {
  // Any state of the holder triggers a redraw, not just one that touches this member; the view is
  // worked out again at the next read.
  connect(&bloc, &StateHolderBase::stateChanged, this, &RoleAssignmentModel::changed);
  connect(&translations_, &l10n::Translations::changed, this, &RoleAssignmentModel::changed);
}

RoleAssignmentView RoleAssignmentModel::view() const {
  // Once the holder is gone the sheet has an empty title and no rows.
  if (!bloc_) return {};
  const QString locale = translations_.localeName();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  return roleAssignmentView(texts, bloc_->state(), userId_);
}

QVariantList RoleAssignmentModel::rows() const {
  QVariantList out;
  for (const RoleAssignmentRow& row : view().rows) {
    // A role without a usable color yields an empty string, so the sheet can tell "no color" from
    // a real one.
    const std::optional<QColor> color = roleColorOf(row.color);
    out << QVariantMap{{QStringLiteral("key"), QStringLiteral("assign-") + row.roleId},
                       {QStringLiteral("roleId"), row.roleId},
                       {QStringLiteral("name"), row.name},
                       {QStringLiteral("color"), color ? color->name() : QString()},
                       {QStringLiteral("held"), row.held}};
  }
  return out;
}

void RoleAssignmentModel::toggle(const QString& roleId, bool held) {
  // Nothing is changed locally and no signal is sent here; if the request is refused, the held
  // value simply stays as the state has it.
  if (bloc_) setRoleHeld(*bloc_, userId_, roleId, held);
}

QCoro::Task<void> showRoleAssignment(ServersEnv env, QPointer<ServerMembersBloc> bloc, ServerMember member) {
  if (!bloc) co_return;
  // The holder's roles were read when it loaded: a role made since (on the roles page) is offered
  // once they are read again. The rows follow.
  bloc->add(ServerMembersPermissionsNudged{});
  // The model is a local of this coroutine, so it lives across the await below, as long as the
  // sheet that is handed a plain pointer to it.
  design::SurfaceModel<RoleAssignmentModel> model(new RoleAssignmentModel(*bloc, member.userId, env.translations));
  design::SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/RoleAssignmentSheet.qml"));
  sheet.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(model.get()));
  sheet.scrollable = false;
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::servers
