#pragma once
// The label under which a user is shown when only some of the user's names are known.

#include <QString>
#include <optional>

namespace ravok::identity {

// The display name, else the username (each trimmed, when not blank), else shortUserLabel(id).
QString resolveUserName(const std::optional<QString>& displayName, const QString& userId,
                        const std::optional<QString>& username);

// "user " and the first 8 UTF-16 units of the id (the same in both languages).
QString shortUserLabel(const QString& userId);

}  // namespace ravok::identity
