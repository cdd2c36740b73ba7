#pragma once
// A friend's presence as every person view shows it: the dot on the face and the word under the
// name ("Online", "Away", "Offline"). Only friends have either; a view that is not sure it shows a
// friend passes none and gets no dot and no word. Pure functions; main thread (the text tables).

#include <QString>
#include <optional>

#include "core/values/friend_presence_state.h"
#include "l10n/app_localizations.h"

namespace ravok::design {

QString friendStateWord(const l10n::AppLocalizations& texts, FriendPresenceState state);
// The design system's presence dot (`Presence` in QML); none for no state.
int presenceDotOf(std::optional<FriendPresenceState> state);

}  // namespace ravok::design
