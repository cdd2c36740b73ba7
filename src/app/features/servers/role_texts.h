#pragma once
// The texts of roles and permissions, from the caller's table: the check on a typed role name,
// holder counts, the read-only line of a role at or above one's own, and each permission's label
// and description. Pure functions; main thread (the tables are).

#include <QString>
#include <optional>

#include "core/network/server_permissions.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::servers {

// The refusal of a typed role name (trimmed: empty, over 32 code points, or "everyone" in any
// case), or none when it is accepted.
std::optional<QString> roleNameRefusal(const l10n::AppLocalizations& texts, const QString& typed);
// "No members", "1 member", "<n> members".
QString holderCountLabel(const l10n::AppLocalizations& texts, int count);
QString aboveRankLine(const l10n::AppLocalizations& texts);
QString reorderRefusedLine(const l10n::AppLocalizations& texts);
QString permissionLabel(const l10n::AppLocalizations& texts, network::Permission permission);
QString permissionDescription(const l10n::AppLocalizations& texts, network::Permission permission);

}  // namespace ravok::servers
