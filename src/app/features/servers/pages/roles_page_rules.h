#pragma once
// What the roles page shows of a roles state and what its gestures send: one row per role (title
// and colour, holder count, the read-only line, what may be dragged or deleted), the new order
// after a drop, the delete confirmation, and the key under which an open role's form keeps its
// working draft (a save that changed the stored role starts the form afresh).
//
// Pure functions; any thread. Names are plain text.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/network/server_records.h"
#include "features/servers/bloc/server_roles_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::servers {

struct RoleRowView {
  QString roleId;
  QString key;    // "role-row-<id>", "role-row-everyone"
  QString title;  // the name; "Everyone" for @everyone
  std::optional<qint64> color;
  bool botRole = false;
  bool everyone = false;
  QString subtitle;  // the holder count, and the read-only line on a read-only row
  bool readOnly = false;
  bool deletable = false;
  bool draggable = false;
  bool selected = false;
  bool operator==(const RoleRowView&) const = default;
};
RoleRowView roleRowView(const l10n::AppLocalizations& texts, const ServerRolesState& state, const network::Role& role,
                        const std::optional<QString>& openRoleId);

// The ids of the ordinary roles after moving the one at `oldIndex` to the slot the list reported
// (the slot before the item left it); none when nothing moves.
std::optional<QStringList> droppedRoleOrder(const QStringList& ordinaryIds, int oldIndex, int newIndex);

// "<name>|<colour or null>|<permissions>|<display separately>|<mentionable>".
QString roleStoredKey(const network::Role& role);

design::ConfirmSpec deleteRoleConfirm(const l10n::AppLocalizations& texts, const network::Role& role, int holders);

}  // namespace ravok::servers
