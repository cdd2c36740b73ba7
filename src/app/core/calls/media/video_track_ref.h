#pragma once
// A video track, local or received, as a value that a screen's view model hands to the video
// view of the engine (`VideoView { video: model.picture }`, held in a `var` on the way): the own
// camera and share as their sending chain captures them, anybody else's as it is decoded. An
// empty value, or a track of another engine, draws nothing.
//
// Main thread; copies share the track.

#include <QMetaType>
#include <memory>

#include "core/calls/media/media_room.h"

namespace ravok::calls::media {

struct VideoTrackRef {
  std::shared_ptr<MediaTrack> track;
  bool operator==(const VideoTrackRef&) const = default;
};

}  // namespace ravok::calls::media

Q_DECLARE_METATYPE(ravok::calls::media::VideoTrackRef)
