/*
 * Builds the successive values of the voice state and answers questions about them. connectingTo
 * and keepingChannelAs start from the defaults, so whatever they do not set is dropped, while
 * copyWith starts from the present value and changes only what is given. No function alters the
 * value it is called on; the holder has to put the result in place.
 */
#include "features/voice/bloc/voice_channel_state.h"

namespace ravok::voice {

VoiceChannelState VoiceChannelState::connectingTo(QString channelId, std::optional<QString> channelName,
                                                  std::optional<QString> serverId, std::optional<QString> serverName,
                                                  bool muted, bool deafened) {
  VoiceChannelState next;
  next.status = VoiceChannelStatus::connecting;
  next.channelId = std::move(channelId);
  next.channelName = std::move(channelName);
  next.serverId = std::move(serverId);
  next.serverName = std::move(serverName);
  next.isMuted = muted;
  next.isDeafened = deafened;
  return next;
}

// Absent fields mean "keep", so a channel name can be replaced here but not removed.
VoiceChannelState VoiceChannelState::copyWith(const VoiceChannelChange& c) const {
  VoiceChannelState next = *this;
  if (c.status) next.status = *c.status;
  if (c.channelName) next.channelName = *c.channelName;
  if (c.isMuted) next.isMuted = *c.isMuted;
  if (c.isReconnecting) next.isReconnecting = *c.isReconnecting;
  // A copy sets a refusal but never clears one.
  if (c.refusal) next.refusal = *c.refusal;
  if (c.refusedChannelId) next.refusedChannelId = *c.refusedChannelId;
  if (c.share) next.share = *c.share;
  // Must follow the share's replacement: a new share given together with isSharePending true ends
  // up pending, whatever the new share itself said.
  if (c.isSharePending) next.share.isPending = *c.isSharePending;
  if (c.clearShareRefusal) next.share.refusal.reset();
  if (c.camera) next.camera = *c.camera;
  if (c.micHold) next.micHold = *c.micHold;
  // Comes after the set, so clearing wins when a change holds both.
  if (c.clearMicHold) next.micHold.reset();
  if (c.isServerMuted) next.isServerMuted = *c.isServerMuted;
  if (c.isDeafened) next.isDeafened = *c.isDeafened;
  return next;
}

// Mute, deafen, share, camera, hold and refusal fall back to their defaults; a caller that wants
// any of them kept has to set it again on the result.
VoiceChannelState VoiceChannelState::keepingChannelAs(VoiceChannelStatus next) const {
  VoiceChannelState kept = out();
  kept.status = next;
  kept.channelId = channelId;
  kept.channelName = channelName;
  kept.serverId = serverId;
  kept.serverName = serverName;
  return kept;
}

bool VoiceChannelState::isActive() const {
  return status == VoiceChannelStatus::connecting || status == VoiceChannelStatus::inChannel ||
         status == VoiceChannelStatus::lost;
}

bool VoiceChannelState::isIn(const QString& id) const { return isActive() && channelId == id; }

// A closed channel still shows the bar although it is no longer active.
bool VoiceChannelState::showsBar() const { return isActive() || status == VoiceChannelStatus::closed; }

bool VoiceChannelState::isSessionUp() const {
  switch (status) {
    case VoiceChannelStatus::connecting:
    case VoiceChannelStatus::inChannel:
      return true;
    case VoiceChannelStatus::lost:
      return isReconnecting;
    case VoiceChannelStatus::out:
    case VoiceChannelStatus::closed:
      break;
  }
  return false;
}

}  // namespace ravok::voice
