#include "features/calls/call_video.h"

namespace ravok::callscreens {

QVariant videoOf(const std::shared_ptr<calls::media::MediaTrack>& track) {
  // This build's video view takes the engine's own received tracks only, which the app cannot
  // name: the screens draw black where a picture would be.
  Q_UNUSED(track);
  return QVariant();
}

}  // namespace ravok::callscreens
