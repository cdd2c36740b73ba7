/*
 * Wraps a track for QML; without one the QVariant is invalid, which cornerTileOf reports as
 * hasVideo false.
 */
#include "features/calls/call_video.h"

#include "core/calls/media/video_track_ref.h"

namespace ravok::callscreens {

QVariant videoOf(const std::shared_ptr<calls::media::MediaTrack>& track) {
  if (!track) return {};
  return QVariant::fromValue(calls::media::VideoTrackRef{track});
}

}  // namespace ravok::callscreens
