/*
 * Tests a status snapshot against one channel; a matching channel id under a different status does
 * not count.
 */
#include "features/servers/voice_channels.h"

namespace ravok::servers {

bool VoiceChannelView::isIn(const QString& id) const {
  const bool held = status == lifecycle::VoiceStatus::connecting || status == lifecycle::VoiceStatus::inChannel ||
                    status == lifecycle::VoiceStatus::lost;
  return held && channelId == id;
}

}  // namespace ravok::servers
