#pragma once
// The volume arithmetic of a room's audio and the rule that finds a participant's microphone.
// A user's volume and the output volume each range over 0.0 .. 2.0 (clampOutputVolume, shared with
// the settings); what a remote track plays at is their product, 0.0 .. 4.0. Pure; any thread.

#include <QList>
#include <memory>

#include "core/calls/media/media_room.h"
#include "core/values/audio_values.h"

namespace ravok::calls {

using ravok::clampOutputVolume;

// Clamps a remote track's playback volume to 0.0 .. 4.0; not-a-number gives 1.0 (unchanged).
double clampPlaybackVolume(double volume);

// A user's volume times the output volume, each clamped to 0.0 .. 2.0 first, the product clamped
// to 0.0 .. 4.0.
double playbackVolume(double userVolume, double outputVolume);

// The first publication whose source is the microphone, or none.
std::shared_ptr<media::LocalPublication> microphoneIn(
    const QList<std::shared_ptr<media::LocalPublication>>& publications);
std::shared_ptr<media::RemotePublication> microphoneIn(
    const QList<std::shared_ptr<media::RemotePublication>>& publications);

}  // namespace ravok::calls
