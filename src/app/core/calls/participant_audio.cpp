/*
 * Bounds playback volumes and picks the microphone out of a participant's publications; the
 * controller's audio controls build on both.
 */
#include "core/calls/participant_audio.h"

#include <cmath>

namespace ravok::calls {

double clampPlaybackVolume(double volume) {
  // A NaN compares false with both bounds, so the clamp below could not catch it.
  if (std::isnan(volume)) return 1.0;
  return std::clamp(volume, 0.0, 4.0);
}

double playbackVolume(double userVolume, double outputVolume) {
  // A user volume of 1.5 and an output volume of 3.0 give 1.5 * 2.0 = 3.0.
  return clampPlaybackVolume(clampOutputVolume(userVolume) * clampOutputVolume(outputVolume));
}

std::shared_ptr<media::LocalPublication> microphoneIn(
    const QList<std::shared_ptr<media::LocalPublication>>& publications) {
  for (const auto& publication : publications) {
    if (publication->source() == media::TrackSource::microphone) return publication;
  }
  return nullptr;
}

std::shared_ptr<media::RemotePublication> microphoneIn(
    const QList<std::shared_ptr<media::RemotePublication>>& publications) {
  for (const auto& publication : publications) {
    if (publication->info().source == media::TrackSource::microphone) return publication;
  }
  return nullptr;
}

}  // namespace ravok::calls
