/*
 * Picks the first name that is not blank after trimming; a present but blank display name falls
 * through like a missing one, and the id label comes last.
 */
#include "core/identity/user_label.h"

namespace ravok::identity {

QString resolveUserName(const std::optional<QString>& displayName, const QString& userId,
                        const std::optional<QString>& username) {
  if (displayName) {
    const QString d = displayName->trimmed();
    if (!d.isEmpty()) return d;
  }
  if (username) {
    const QString u = username->trimmed();
    if (!u.isEmpty()) return u;
  }
  return shortUserLabel(userId);
}

QString shortUserLabel(const QString& userId) { return QStringLiteral("user ") + userId.left(8); }

}  // namespace ravok::identity
