/*
 * Turns role names, holder counts and permissions into wording looked up in the table the caller
 * passes. A typed name is checked in a fixed order and the first refusal wins. The two permission
 * lookups are parallel switches over the same enumerators, and nothing is stored, so a change of
 * language only needs a new call with another table.
 */
#include "features/servers/role_texts.h"

#include "l10n/app_localizations.h"

namespace ravok::servers {

using P = network::Permission;

// Trimming happens on a local copy and only the refusal is returned, so a caller that goes on to
// use the name has to trim it itself. The empty check comes first, which means a name of spaces
// alone is reported as empty.
std::optional<QString> roleNameRefusal(const l10n::AppLocalizations& texts, const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return texts.text("serverRoleNameEmpty");
  // Code points, so that a character outside the Basic Multilingual Plane counts once.
  if (name.toUcs4().size() > 32) return texts.text("serverRoleNameTooLong");
  // The whole name is compared after lower-casing: " Everyone " is refused, "everyone2" is not.
  if (name.toLower() == QLatin1String("everyone")) return texts.text("serverRoleNameTaken");
  return std::nullopt;
}

QString holderCountLabel(const l10n::AppLocalizations& texts, int count) {
  // Zero has a text of its own; other counts go through the table's counted form.
  return count == 0 ? texts.text("serverRoleHoldersNone") : texts.count("serverRoleHolders", count);
}

QString aboveRankLine(const l10n::AppLocalizations& texts) { return texts.text("serverRoleAboveRank"); }

QString reorderRefusedLine(const l10n::AppLocalizations& texts) { return texts.text("serverRoleReorderRefused"); }

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// permission added later.
QString permissionLabel(const l10n::AppLocalizations& texts, network::Permission permission) {
  switch (permission) {
    case P::administrator:
      return texts.text("serverPermissionAdministrator");
    case P::manageServer:
      return texts.text("serverPermissionManageServer");
    case P::manageChannels:
      return texts.text("serverPermissionManageChannels");
    case P::manageRoles:
      return texts.text("serverPermissionManageRoles");
    case P::kickMembers:
      return texts.text("serverPermissionKickMembers");
    case P::banMembers:
      return texts.text("serverPermissionBanMembers");
    case P::manageMessages:
      return texts.text("serverPermissionManageMessages");
    case P::viewChannel:
      return texts.text("serverPermissionViewChannel");
    case P::sendMessages:
      return texts.text("serverPermissionSendMessages");
    case P::attachFiles:
      return texts.text("serverPermissionAttachFiles");
    case P::addReactions:
      return texts.text("serverPermissionAddReactions");
    case P::mentionEveryone:
      return texts.text("serverPermissionMentionEveryone");
    case P::connect:
      return texts.text("serverPermissionConnect");
    case P::muteMembers:
      return texts.text("serverPermissionMuteMembers");
    case P::moveMembers:
      return texts.text("serverPermissionMoveMembers");
  }
  // Reached only by a value that matches no case; the caller then gets a null string, not an
  // error.
  return {};
}

// Each key is the one permissionLabel uses with "Description" appended. A new permission needs a
// case in both switches and both keys in the tables.
QString permissionDescription(const l10n::AppLocalizations& texts, network::Permission permission) {
  switch (permission) {
    case P::administrator:
      return texts.text("serverPermissionAdministratorDescription");
    case P::manageServer:
      return texts.text("serverPermissionManageServerDescription");
    case P::manageChannels:
      return texts.text("serverPermissionManageChannelsDescription");
    case P::manageRoles:
      return texts.text("serverPermissionManageRolesDescription");
    case P::kickMembers:
      return texts.text("serverPermissionKickMembersDescription");
    case P::banMembers:
      return texts.text("serverPermissionBanMembersDescription");
    case P::manageMessages:
      return texts.text("serverPermissionManageMessagesDescription");
    case P::viewChannel:
      return texts.text("serverPermissionViewChannelDescription");
    case P::sendMessages:
      return texts.text("serverPermissionSendMessagesDescription");
    case P::attachFiles:
      return texts.text("serverPermissionAttachFilesDescription");
    case P::addReactions:
      return texts.text("serverPermissionAddReactionsDescription");
    case P::mentionEveryone:
      return texts.text("serverPermissionMentionEveryoneDescription");
    case P::connect:
      return texts.text("serverPermissionConnectDescription");
    case P::muteMembers:
      return texts.text("serverPermissionMuteMembersDescription");
    case P::moveMembers:
      return texts.text("serverPermissionMoveMembersDescription");
  }
  return {};
}

}  // namespace ravok::servers
