/*
 * Maps the visibility setting to its word and back; matching is case-sensitive, so "Public" parses
 * as friends, the narrower audience.
 */
#include "core/values/avatar_visibility.h"

namespace ravok {

QString wireName(AvatarVisibility visibility) {
  return visibility == AvatarVisibility::public_ ? QStringLiteral("public") : QStringLiteral("friends");
}

AvatarVisibility parseAvatarVisibility(const QString& word) {
  return word == QLatin1String("public") ? AvatarVisibility::public_ : AvatarVisibility::friends;
}

}  // namespace ravok
