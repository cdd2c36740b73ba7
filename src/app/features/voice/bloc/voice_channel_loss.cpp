// The voice holder through outages: a socket down for 30 s and a lost room end the session in
// lost, and for 120 s a socket that comes back rejoins by itself.

#include "features/voice/bloc/voice_channel_bloc.h"

namespace ravok::voice {

using network::WsConnectionState;

// Returns true only when this connect sent the join again. Any other socket state during a session
// marks the join as unheard and, in the channel, starts the grace timer.
bool VoiceChannelBloc::onSocketStateChanged(WsConnectionState socket) {
  const VoiceChannelState& s = state();
  if (socket == WsConnectionState::Connected) {
    socketDownTimer_.cancel();
    // The service drops a member whose last socket closed: while still in the channel, say so
    // again (the roster's come-back then hands the others' keys out again).
    bool saidAgain = false;
    if (joinUnheard_ && s.status == VoiceChannelStatus::inChannel && s.channelId) {
      try {
        deps_.signaling->sendJoin(*s.channelId);
        // Reached only when sendJoin did not throw, so a failed send leaves the flag set.
        joinUnheard_ = false;
        saidAgain = true;
      } catch (...) {
        // Still unheard: the next connect tries again.
      }
    }
    // Does nothing unless the session is lost and still wants to rejoin.
    rejoin();
    return saidAgain;
  }
  if (s.status == VoiceChannelStatus::connecting || s.status == VoiceChannelStatus::inChannel) joinUnheard_ = true;
  // A stopped socket will not come back by itself, so the wait for a rejoin ends at once instead
  // of at the window's end.
  if (s.status == VoiceChannelStatus::lost && s.isReconnecting && !deps_.socket->isStarted()) {
    closeRejoinWindow();
    put(s.copyWith({.isReconnecting = false}));
    return false;
  }
  // Further state changes in the same outage leave a running timer alone, so the grace counts from
  // the first one.
  if (s.status == VoiceChannelStatus::inChannel && !socketDownTimer_.isActive()) {
    QPointer<VoiceChannelBloc> self(this);
    socketDownTimer_ = deps_.clock->singleShot(kSocketDownGrace, [self] {
      if (self) self->add(VoiceChannelConnectionLost{});
    });
  }
  return false;
}

QCoro::Task<void> VoiceChannelBloc::onConnectionLost() {
  // A copy, since the state may be replaced during teardown and the lost state is built from what
  // was there before.
  const VoiceChannelState before = state();
  if (before.status != VoiceChannelStatus::connecting && before.status != VoiceChannelStatus::inChannel) co_return;
  QPointer<VoiceChannelBloc> self(this);
  co_await teardown();
  // If the user left or moved to another channel during the teardown, that newer state stands.
  if (!self || state().status != before.status || state().channelId != before.channelId) co_return;
  // Only a session that had reached the channel rejoins by itself; a failed connecting ends in
  // lost for good.
  const bool rejoining = before.status == VoiceChannelStatus::inChannel && deps_.socket->isStarted();
  VoiceChannelState lost = before.keepingChannelAs(VoiceChannelStatus::lost);
  if (rejoining) {
    // Under a hold the mute shown may be the hold's own, so the value to restore is kept: muted by
    // a hold with restoreMuted false rejoins unmuted.
    lost.isMuted = before.micHold ? before.micHold->restoreMuted : before.isMuted;
    lost.isServerMuted = before.isServerMuted;
    lost.isDeafened = before.isDeafened;
  }
  lost.isReconnecting = rejoining;
  put(lost);
  if (!rejoining) co_return;
  // Clears an earlier window's in-flight mark, which would otherwise block this one's rejoin.
  closeRejoinWindow();
  // rejoin() checks this against the clock, so a late timer cannot stretch the window: lost at
  // 1,000,000 ms, a connect at 1,119,999 rejoins and one at 1,120,000 does not.
  rejoinDeadline_ = deps_.clock->nowMs() + kRejoinWindow.count();
  rejoinTimer_ = deps_.clock->singleShot(kRejoinWindow, [self] {
    if (self) self->add(internal::RejoinWindowEnded{});
  });
  // When only the room was lost the socket is still up, and no connect would come to trigger the
  // rejoin.
  if (deps_.socket->state() == WsConnectionState::Connected) rejoin();
}

void VoiceChannelBloc::rejoin() {
  const VoiceChannelState& s = state();
  if (s.status != VoiceChannelStatus::lost || !s.isReconnecting || !rejoinDeadline_ || rejoinInFlight_ ||
      !s.channelId) {
    return;
  }
  const bool inTime = deps_.clock->nowMs() < *rejoinDeadline_;
  // An unset onCall counts as no call. A running call ends the rejoin for good, just as a missed
  // deadline does.
  if (inTime && !(deps_.onCall && deps_.onCall())) {
    // Keeps further connects from asking for a second join while this one is under way.
    rejoinInFlight_ = true;
    add(VoiceChannelJoinRequested{*s.channelId, s.serverId.value_or(QString()), s.isMuted, s.isDeafened, s.channelName,
                                  s.serverName});
    return;
  }
  closeRejoinWindow();
  put(s.copyWith({.isReconnecting = false}));
}

void VoiceChannelBloc::onRejoinWindowEnded() {
  // An event queued before the window was closed finds no deadline and changes nothing.
  if (!rejoinDeadline_) return;
  closeRejoinWindow();
  const VoiceChannelState& s = state();
  if (s.status == VoiceChannelStatus::lost && s.isReconnecting) put(s.copyWith({.isReconnecting = false}));
}

// A call's room takes the place of a session waiting to rejoin; sessions in other states are left
// alone here.
QCoro::Task<void> VoiceChannelBloc::onCallRoomJoined() {
  if (state().status != VoiceChannelStatus::lost || !state().isReconnecting) co_return;
  QPointer<VoiceChannelBloc> self(this);
  co_await teardown();
  if (self) put(VoiceChannelState::out());
}

void VoiceChannelBloc::onReconnectingChanged(bool reconnecting) {
  const VoiceChannelState& s = state();
  // While lost, isReconnecting means a wanted rejoin, so the room's reports must not touch it.
  if (s.status != VoiceChannelStatus::connecting && s.status != VoiceChannelStatus::inChannel) return;
  if (s.isReconnecting != reconnecting) put(s.copyWith({.isReconnecting = reconnecting}));
}

void VoiceChannelBloc::closeRejoinWindow() {
  rejoinTimer_.cancel();
  rejoinDeadline_.reset();
  rejoinInFlight_ = false;
}

}  // namespace ravok::voice
