// The voice holder's controls of the session (mute, deafen, a moderator's mute, the mic hold, the
// camera and the screen share) and the moderators' orders it obeys.

#include "core/base/log.h"
#include "core/base/task.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/voice_log.h"

namespace ravok::voice {

using roommedia::LocalCameraState;
using roommedia::LocalShareState;

// The answer is the lease's, which the callers store as isMuted in place of what they asked for.
// With no lease held, the wish itself comes back, so the state can still follow it.
QCoro::Task<bool> VoiceChannelBloc::setMuted(bool muted) {
  if (!lease_) co_return muted;
  // The copy keeps this lease alive through the wait, even if lease_ is replaced or dropped by
  // another handler meanwhile.
  const std::shared_ptr<roommedia::RoomLease> lease = lease_;
  co_return co_await lease->setMuted(muted);
}

// ---- mute and deafen ----

QCoro::Task<void> VoiceChannelBloc::onMuteToggled() {
  // The cases are tried in order of precedence: a server mute blocks the toggle, a running rejoin
  // changes only the state, deafen is lifted before mute is looked at, and a mic hold takes the
  // flip for later. Only the last case reaches the microphone directly.
  const VoiceChannelState s = state();
  if (s.isServerMuted) co_return;
  if (s.status == VoiceChannelStatus::lost && s.isReconnecting) {
    // Only what the rejoin will ask for changes.
    if (s.isDeafened) {
      // Unmuting while deafened ends both at once, as undeafen(true) does in the channel.
      put(s.copyWith({.isDeafened = false, .isMuted = false}));
    } else {
      put(s.copyWith({.isMuted = !s.isMuted}));
    }
    co_return;
  }
  if (s.status != VoiceChannelStatus::inChannel) co_return;
  if (s.isDeafened) {
    co_await undeafen(true);
    co_return;
  }
  if (s.micHold) {
    // The microphone stays muted while the hold lasts; what comes back after it flips.
    put(s.copyWith({.micHold = s.micHold->toggled()}));
    co_return;
  }
  // The holder may be destroyed while the lease answers. The guarded pointer turns null then, and
  // no member may be touched before it is tested.
  QPointer<VoiceChannelBloc> self(this);
  const bool muted = co_await setMuted(!s.isMuted);
  // The copy starts from state() and not from s, since s dates from before the wait and would undo
  // what other handlers put meanwhile.
  if (self && state().status == VoiceChannelStatus::inChannel) put(state().copyWith({.isMuted = muted}));
}

QCoro::Task<void> VoiceChannelBloc::onDeafenToggled() {
  // Deafening also mutes, and muteToRestore_ remembers the mute from before. A user with an open
  // microphone (isMuted false) becomes deafened and muted, and the next toggle brings back false;
  // one who was muted already stays muted after it.
  const VoiceChannelState s = state();
  if (s.status == VoiceChannelStatus::lost && s.isReconnecting) {
    if (s.isDeafened) {
      // A server mute outranks the remembered value, so the rejoin doesn't ask for an open
      // microphone.
      put(s.copyWith({.isDeafened = false, .isMuted = s.isServerMuted ? true : muteToRestore_}));
    } else {
      muteToRestore_ = s.isMuted;
      put(s.copyWith({.isDeafened = true, .isMuted = true}));
    }
    co_return;
  }
  // The state shows the new deafen only after the waits, so a second toggle in between would still
  // read the old one. The flag drops it.
  if (s.status != VoiceChannelStatus::inChannel || deafenInFlight_) co_return;
  if (s.isDeafened) {
    co_await undeafen(false);
    co_return;
  }
  QPointer<VoiceChannelBloc> self(this);
  deafenInFlight_ = true;
  // During a mic hold the user's own wish is in restoreMuted, while isMuted tells of the
  // microphone the hold keeps muted. Saving isMuted here would leave the user muted after
  // undeafening.
  muteToRestore_ = s.micHold ? s.micHold->restoreMuted : s.isMuted;
  try {
    if (lease_) {
      const std::shared_ptr<roommedia::RoomLease> lease = lease_;
      co_await lease->setDeafened(true);
    }
    if (self) co_await settleDeafen(true, true);
  } catch (...) {
    // The flag must fall on the failing path too, or later deafen toggles in the channel would be
    // dropped.
    if (self) deafenInFlight_ = false;
    throw;
  }
  if (self) deafenInFlight_ = false;
}

// Shared by the deafen toggle, which restores the earlier mute, and by the mute toggle, which
// passes unmute to open the microphone whatever was remembered.
QCoro::Task<void> VoiceChannelBloc::undeafen(bool unmute) {
  if (deafenInFlight_) co_return;
  QPointer<VoiceChannelBloc> self(this);
  deafenInFlight_ = true;
  try {
    if (lease_) {
      const std::shared_ptr<roommedia::RoomLease> lease = lease_;
      co_await lease->setDeafened(false);
    }
    if (self) {
      // Chosen after the wait, so a server mute that arrived meanwhile counts. With muteToRestore_
      // true, the mute toggle gives false and the deafen toggle gives true; under a server mute
      // both give true.
      const bool mute = state().isServerMuted ? true : (unmute ? false : muteToRestore_);
      co_await settleDeafen(false, mute);
    }
  } catch (...) {
    if (self) deafenInFlight_ = false;
    throw;
  }
  if (self) deafenInFlight_ = false;
}

// Second half of deafen and undeafen, run once the lease has switched the sound: it settles the
// microphone and puts both flags in one state.
QCoro::Task<void> VoiceChannelBloc::settleDeafen(bool deafened, bool mute) {
  if (state().status != VoiceChannelStatus::inChannel) co_return;
  if (state().micHold) {
    // The microphone isn't touched during a hold; the wish goes into the hold for later. Deafening
    // with restoreMuted false makes the hold {true}, and undeafening makes it {false} again from
    // muteToRestore_.
    put(state().copyWith({.isDeafened = deafened, .micHold = roommedia::MicHold{mute}}));
    co_return;
  }
  QPointer<VoiceChannelBloc> self(this);
  const bool muted = co_await setMuted(mute);
  if (self && state().status == VoiceChannelStatus::inChannel) {
    put(state().copyWith({.isDeafened = deafened, .isMuted = muted}));
  }
}

QCoro::Task<void> VoiceChannelBloc::applyOwnServerMute(bool serverMuted) {
  // Only a change acts, so the same value seen again neither mutes anew nor puts a state.
  if (serverMuted == state().isServerMuted) co_return;
  if (!serverMuted) {
    // The microphone stays muted until the user unmutes.
    put(state().copyWith({.isServerMuted = false}));
    co_return;
  }
  QPointer<VoiceChannelBloc> self(this);
  const bool muted = co_await setMuted(true);
  if (self && state().status == VoiceChannelStatus::inChannel) {
    // Both flags change together after the lease answered. From then on onMuteToggled refuses to
    // unmute until the server mute is lifted.
    put(state().copyWith({.isMuted = muted, .isServerMuted = true}));
  }
}

QCoro::Task<void> VoiceChannelBloc::onAudioFocusChanged(bool lost) {
  const VoiceChannelState s = state();
  if (s.status != VoiceChannelStatus::inChannel) co_return;
  // The decision is made by micHoldOnFocus from the present hold, the mute and the focus; this
  // handler only carries it out. An outcome without changes ends here, with the microphone
  // untouched.
  const roommedia::MicHoldOutcome outcome = roommedia::micHoldOnFocus(s.micHold, s.isMuted, lost);
  if (!outcome.changes) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const bool muted = co_await setMuted(outcome.muted);
  if (!self || state().status != VoiceChannelStatus::inChannel) co_return;
  if (outcome.hold) {
    put(state().copyWith({.isMuted = muted, .micHold = *outcome.hold}));
  } else {
    // An outcome without a hold ends the present one, which needs the explicit clear flag next to
    // the microphone's new mute.
    put(state().copyWith({.clearMicHold = true, .isMuted = muted}));
  }
}

// ---- camera ----

QCoro::Task<void> VoiceChannelBloc::onCameraToggled() {
  const VoiceChannelState s = state();
  // While a start is pending a further toggle is ignored, so two starts can't overlap.
  if (s.status != VoiceChannelStatus::inChannel || s.camera.pending) co_return;
  const std::shared_ptr<roommedia::RoomLease> lease = lease_;
  if (s.camera.on) {
    // Shown as off before the lease is asked, so a slow or failing stop doesn't keep the tile lit.
    put(s.copyWith({.camera = LocalCameraState::off()}));
    if (!lease) co_return;
    try {
      co_await lease->stopCamera();
    } catch (...) {
      // The camera goes with the room anyway.
    }
    co_return;
  }
  const QString channel = s.channelId.value_or(QString());
  LocalCameraState pending = s.camera;
  pending.pending = true;
  put(s.copyWith({.camera = pending}));
  QPointer<VoiceChannelBloc> self(this);
  LocalCameraState next;
  try {
    // Thrown inside the try so that a missing room ends as a refusal in the state, by the same
    // path as a failed start.
    if (!lease) throw std::runtime_error("no room to show the camera in");
    co_await lease->startCamera();
    next.on = true;
    next.facing = roommedia::CameraFacing::front;
  } catch (...) {
    next.refusal = roommedia::cameraRefusalOf(std::current_exception());
  }
  // The channel is compared as well as the status: after a move the user can be inChannel again,
  // but elsewhere, and this camera result belongs to the former room.
  if (self && state().status == VoiceChannelStatus::inChannel && state().channelId == channel) {
    put(state().copyWith({.camera = next}));
  }
}

QCoro::Task<void> VoiceChannelBloc::onCameraFlipped() {
  const VoiceChannelState s = state();
  if (s.status != VoiceChannelStatus::inChannel || !s.camera.on || !s.camera.facing || !lease_) co_return;
  // Read before the wait, because the new side is worked out as its opposite: front gives back,
  // back gives front. A failed switch leaves the state as it was.
  const roommedia::CameraFacing before = *s.camera.facing;
  QPointer<VoiceChannelBloc> self(this);
  const std::shared_ptr<roommedia::RoomLease> lease = lease_;
  try {
    co_await lease->switchCamera();
  } catch (...) {
    co_return;
  }
  if (!self || state().status != VoiceChannelStatus::inChannel || !state().camera.on) co_return;
  const auto other =
      before == roommedia::CameraFacing::front ? roommedia::CameraFacing::back : roommedia::CameraFacing::front;
  put(state().copyWith({.camera = state().camera.copyWith(other)}));
}

// ---- screen share ----

QCoro::Task<void> VoiceChannelBloc::onMonitorsRequested() {
  if (state().status != VoiceChannelStatus::inChannel) co_return;
  QPointer<VoiceChannelBloc> self(this);
  // Two steps: the list is shown as soon as it is there, and the pictures follow through the
  // callback.
  LocalShareState listed = co_await runner().enumerateMonitors(state().share);
  if (!self || state().status != VoiceChannelStatus::inChannel) co_return;
  listed.refusal.reset();
  put(state().copyWith({.share = listed}));
  const auto onPictures = [self](QHash<QString, QByteArray> pictures) {
    if (!self || self->state().status != VoiceChannelStatus::inChannel) return;
    // Pictures are merged into the share as it is when they arrive, so one started or changed
    // since the listing isn't overwritten.
    self->put(self->state().copyWith({.share = roommedia::withPictures(self->state().share, pictures)}));
  };
  co_await runner().screenPictures(state().share, onPictures);
}

QCoro::Task<void> VoiceChannelBloc::onShareBoxRequested(VoiceChannelShareBoxRequested event) {
  if (state().status != VoiceChannelStatus::inChannel) co_return;
  // A timer left from an earlier refusal would otherwise clear the one this request may bring.
  shareRefusalTimer_.cancel();
  QPointer<VoiceChannelBloc> self(this);
  LocalShareState result = co_await runner().askForBox(state().share);
  if (!self || state().status != VoiceChannelStatus::inChannel) co_return;
  if (!result.refusal) {
    put(state().copyWith({.share = result}));
    // Called only without a refusal and after the state was put, so the box opens on the new share
    // state.
    if (event.onReady) event.onReady();
    co_return;
  }
  result.refusalHome = event.refusalHome;
  put(state().copyWith({.share = result}));
  holdOnBar(result);
}

QCoro::Task<void> VoiceChannelBloc::onShareRequested(VoiceChannelShareRequested event) {
  if (state().status != VoiceChannelStatus::inChannel || state().isSharing()) co_return;
  shareRefusalTimer_.cancel();
  // Put before the wait, so the views show the start under way and an old refusal disappears.
  put(state().copyWith({.clearShareRefusal = true, .isSharePending = true}));
  QPointer<VoiceChannelBloc> self(this);
  LocalShareState result;
  if (event.sourceId) {
    result = co_await runner().start(state().share, event.quality, event.withSound, *event.sourceId);
  } else {
    // No source id means the phone's own capture, which takes no sound choice from the event.
    result = co_await runner().startPhoneShare(state().share, event.quality);
  }
  if (!self || state().status != VoiceChannelStatus::inChannel) co_return;
  if (result.refusal) result.refusalHome = event.refusalHome;
  put(state().copyWith({.share = result}));
  holdOnBar(result);
}

QCoro::Task<void> VoiceChannelBloc::onShareMonitorRequested(QString sourceId) {
  if (!state().isSharing()) co_return;
  put(state().copyWith({.clearShareRefusal = true, .isSharePending = true}));
  QPointer<VoiceChannelBloc> self(this);
  const LocalShareState result = co_await runner().switchMonitor(state().share, sourceId);
  if (self && state().isActive()) put(state().copyWith({.share = result}));
}

QCoro::Task<void> VoiceChannelBloc::onShareQualityRequested(calls::ShareQuality quality) {
  // Asking for the quality already running does nothing, so the stream isn't disturbed.
  if (!state().isSharing() || state().share.running->quality == quality) co_return;
  put(state().copyWith({.clearShareRefusal = true, .isSharePending = true}));
  QPointer<VoiceChannelBloc> self(this);
  const LocalShareState result = co_await runner().changeQuality(state().share, quality);
  if (self && state().isActive()) put(state().copyWith({.share = result}));
}

QCoro::Task<void> VoiceChannelBloc::onShareSoundRequested(bool withSound) {
  if (!state().isSharing()) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const LocalShareState result = co_await runner().setSound(state().share, withSound);
  if (self && state().isActive()) put(state().copyWith({.share = result}));
}

QCoro::Task<void> VoiceChannelBloc::onShareStopRequested() {
  if (!state().isSharing()) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const LocalShareState result = co_await runner().stop(state().share);
  if (self && state().isActive()) put(state().copyWith({.share = result}));
}

void VoiceChannelBloc::holdOnBar(const LocalShareState& share) {
  // Only refusals on the bar expire by themselves: after 10 s for a missing screen recording
  // permission, after 4 s for the others.
  if (!share.refusal || share.refusalHome != roommedia::ShareRefusalHome::bar) return;
  const Millis hold =
      *share.refusal == roommedia::ShareRefusal::screenRecordingMissing ? kBarRecordingRefusal : kBarRefusal;
  QPointer<VoiceChannelBloc> self(this);
  shareRefusalTimer_ = deps_.clock->singleShot(hold, [self] {
    if (self) self->add(internal::ShareRefusalExpired{});
  });
}

void VoiceChannelBloc::onShareRefusalExpired() {
  if (state().share.refusal) put(state().copyWith({.clearShareRefusal = true}));
}

void VoiceChannelBloc::followShareSize() {
  const std::optional<QString> key =
      state().share.running ? roommedia::frameSizeKeyOf(state().share.running->source) : std::nullopt;
  // put() leads here on every state change; the subscription is renewed only when the followed
  // source changes.
  if (key == followedShareKey_) return;
  shareSizes_.cancel();
  followedShareKey_ = key;
  if (!key || !lease_) return;
  QPointer<VoiceChannelBloc> self(this);
  shareSizes_ = lease_->listenLocalShareSizes([self](const calls::ShareFrameSize& size) {
    if (self) self->add(internal::ShareResized{size});
  });
}

QCoro::Task<void> VoiceChannelBloc::onShareResized(calls::ShareFrameSize size) {
  if (!state().isSharing()) co_return;
  QPointer<VoiceChannelBloc> self(this);
  const LocalShareState result = co_await runner().resize(state().share, size.width, size.height);
  if (!self || !state().isSharing() || !result.running) co_return;
  // The monitor may have been switched during the wait, and a size measured for the old one must
  // not land on the new.
  if (result.running->source.id != state().share.running->source.id) co_return;
  LocalShareState share = state().share;
  // Only the source is taken over; quality or sound changed meanwhile stay as they are.
  share.running->source = result.running->source;
  put(state().copyWith({.share = share}));
}

QCoro::Task<void> VoiceChannelBloc::onScreenLockChanged(bool locked) {
  co_await runner().setLocalPaused(state().share, locked);
}

// ---- moderators' orders ----

QCoro::Task<void> VoiceChannelBloc::onDisconnectedByModerator(roommedia::VoiceDisconnectOrder order) {
  // An order for a channel the user is no longer in is ignored.
  if (!state().isActive() || state().channelId != order.channelId) co_return;
  QPointer<VoiceChannelBloc> self(this);
  co_await teardown();
  if (!self) co_return;
  put(VoiceChannelState::out());
  // Published last, so listeners already find the state out of the channel.
  notices_.publish(VoiceModerationNotice{order, std::nullopt});
}

QCoro::Task<void> VoiceChannelBloc::onMovedByModerator(roommedia::VoiceMoveOrder order) {
  const VoiceChannelState s = state();
  if (!s.isActive() || s.channelId != order.fromChannelId || !s.serverId) co_return;
  QPointer<VoiceChannelBloc> self(this);
  std::optional<QString> name;
  if (deps_.directory) {
    try {
      const QList<roommedia::VoiceChannelEntry> channels = co_await deps_.directory->voiceChannelsOf(*s.serverId);
      for (const roommedia::VoiceChannelEntry& entry : channels) {
        if (entry.id == order.toChannelId) name = entry.name;
      }
    } catch (...) {
      // Only the name is missing.
    }
  }
  // The name lookup may take a while. If the user left or went elsewhere meanwhile, the order is
  // dropped without a notice.
  if (!self || !state().isActive() || state().channelId != order.fromChannelId) co_return;
  notices_.publish(VoiceModerationNotice{order, name});
  // The move runs as an ordinary join event, with the target's name if the lookup found it.
  add(VoiceChannelJoinRequested{order.toChannelId, *s.serverId, false, false, name, state().serverName});
}

}  // namespace ravok::voice
