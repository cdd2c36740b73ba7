/*
 * Maps a friend's presence to its translated word and to the QML dot value. Both switches let
 * offline drop to the final return, so a value outside the enumerators also reads as offline.
 */
#include "shared/design/widgets/friend_state_words.h"

#include "shared/design/widgets/design_labels.h"

namespace ravok::design {

QString friendStateWord(const l10n::AppLocalizations& texts, FriendPresenceState state) {
  switch (state) {
    case FriendPresenceState::online:
      return texts.text("friendStateOnline");
    case FriendPresenceState::away:
      return texts.text("friendStateAway");
    case FriendPresenceState::offline:
      break;
  }
  return texts.text("friendStateOffline");
}

// No state gives None, which stays distinct from Offline.
int presenceDotOf(std::optional<FriendPresenceState> state) {
  if (!state) return presence_values::None;
  switch (*state) {
    case FriendPresenceState::online:
      return presence_values::Online;
    case FriendPresenceState::away:
      return presence_values::Away;
    case FriendPresenceState::offline:
      break;
  }
  return presence_values::Offline;
}

}  // namespace ravok::design
