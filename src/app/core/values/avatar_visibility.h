#pragma once
// Who may see the account's photo, display name, bio and join date: a setting of the account that
// the service holds and the app keeps a copy of. Pure values; any thread.

#include <QString>

namespace ravok {

enum class AvatarVisibility { public_, friends };

// "public" or "friends", on the wire and in the secure store alike.
QString wireName(AvatarVisibility visibility);
// "public" gives public_; any other text friends.
AvatarVisibility parseAvatarVisibility(const QString& word);

}  // namespace ravok
