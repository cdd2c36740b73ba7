#pragma once
// A friend's presence as the friends' presence events give it: online, away, or offline (nothing
// heard, or heard gone). Pure value; any thread.

namespace ravok {

enum class FriendPresenceState { online, away, offline };

}  // namespace ravok
