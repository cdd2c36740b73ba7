#pragma once
// A video track, local or received, as the call screens hand it to their video view (held in a
// QML `var` on the way); no track gives an empty value, which draws black.
//
// Main thread; copies share the track.

#include <QVariant>
#include <memory>

#include "core/calls/media/media_room.h"

namespace ravok::callscreens {

QVariant videoOf(const std::shared_ptr<calls::media::MediaTrack>& track);

}  // namespace ravok::callscreens
