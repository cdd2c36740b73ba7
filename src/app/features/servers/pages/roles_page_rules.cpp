/*
 * Derives from a roles state what the page shows and sends, and keeps nothing between calls. The
 * caller's rights come from mayTouch alone, and the read-only, deletable and draggable flags
 * follow from it. A drop becomes a complete list of ids, and a stored role becomes a text that
 * changes with its editable values.
 */
#include "features/servers/pages/roles_page_rules.h"

#include "features/servers/role_texts.h"

namespace ravok::servers {

RoleRowView roleRowView(const l10n::AppLocalizations& texts, const ServerRolesState& state, const network::Role& role,
                        const std::optional<QString>& openRoleId) {
  RoleRowView row;
  row.roleId = role.id;
  row.everyone = role.isEveryone;
  row.key = role.isEveryone ? QStringLiteral("role-row-everyone") : QStringLiteral("role-row-") + role.id;
  row.title = role.isEveryone ? texts.text("rolesEveryone") : role.name;
  row.color = role.color;
  row.botRole = role.botId.has_value();
  const bool touch = state.mayTouch(role);
  row.readOnly = !touch;
  // A bot's role can be dragged but not deleted; @everyone can be neither.
  row.deletable = touch && !role.botId && !role.isEveryone;
  row.draggable = touch && !role.isEveryone;
  row.selected = openRoleId && *openRoleId == role.id;
  row.subtitle = holderCountLabel(texts, state.holders.value(role.id, 0));
  if (row.readOnly) row.subtitle += QStringLiteral(" · ") + aboveRankLine(texts);
  return row;
}

std::optional<QStringList> droppedRoleOrder(const QStringList& ordinaryIds, int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= ordinaryIds.size()) return std::nullopt;
  // The slot still counts the dragged item, so a move down lands one lower: from 1 to slot 3 means
  // index 2, and from 1 to slot 2 means no move.
  if (newIndex > oldIndex) --newIndex;
  // The check on oldIndex has already ruled out an empty list, so the upper bound is at least 0.
  newIndex = std::clamp(newIndex, 0, int(ordinaryIds.size()) - 1);
  if (newIndex == oldIndex) return std::nullopt;
  QStringList out = ordinaryIds;
  out.move(oldIndex, newIndex);
  return out;
}

QString roleStoredKey(const network::Role& role) {
  // "null" keeps a role without a colour apart from one whose colour is 0.
  return QStringList{role.name, role.color ? QString::number(*role.color) : QStringLiteral("null"),
                     role.permissions.wire().join(QLatin1Char(',')),
                     role.displaySeparately ? QStringLiteral("true") : QStringLiteral("false"),
                     role.mentionable ? QStringLiteral("true") : QStringLiteral("false")}
      .join(QLatin1Char('|'));
}

design::ConfirmSpec deleteRoleConfirm(const l10n::AppLocalizations& texts, const network::Role& role, int holders) {
  design::ConfirmSpec shape;
  shape.title = texts.text("rolesDeleteRole");
  shape.confirmLabel = texts.text("rolesDeleteRole");
  shape.confirmKey = QStringLiteral("delete-role-confirm");
  const QString count = holders == 0 ? texts.text("rolesDeleteCountNone") : texts.count("rolesDeleteCount", holders);
  shape.message = texts.text("rolesDeleteMessage").arg(role.name, count);
  shape.destructive = true;
  return shape;
}

}  // namespace ravok::servers
