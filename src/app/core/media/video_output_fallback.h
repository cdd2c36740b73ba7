#pragma once
// Recognises, in a player's log, that video output has failed, so that the video viewer can dispose
// of the player and try its next output configuration. Pure.

#include "core/media/player.h"

namespace ravok::media {

// A fatal line of the "vo" module (or a "vo/..." one), or an error line saying that no GPU context
// could be initialised.
bool isVideoOutputFailure(const PlayerLogLine& line);

}  // namespace ravok::media
