// The call's media: mute and the microphone's hold, the audio route, reconnecting, the camera and
// its pause, and the own screen share. None of these changes the session.

#include <stdexcept>

#include "core/base/task.h"
#include "features/calls/bloc/call_bloc.h"

namespace ravok::callscreens {

using calls::CallState;

namespace {

// Turns the user's and the platform's media requests during a call into work on the room lease,
// the audio router, the camera verbs or a share runner, then publishes the outcome through put().
// Handlers that wait keep a QPointer to the bloc and a copy of the lease, conversation or call id,
// because the bloc may be closed or hold another call when the wait ends; over() and a comparison
// with that copy decide whether the result may still be written. Most share requests are wrapped
// as a ShareStep and go through runShare, which does this bookkeeping for them.
bool over(const QPointer<CallBloc>& self) { return !self || self->isClosed(); }
// Ringing is not live, so mute, audio focus and route requests are ignored until the call
// connects.
bool live(CallState s) { return s == CallState::connecting || s == CallState::active; }

// The camera verbs while no call is current.
class NoCallCamera final : public roommedia::CameraVerbs {
 public:
  QCoro::Task<void> startCamera() override {
    throw std::logic_error("no call to start a camera for");
    // Unreachable, but it makes the function a coroutine: the exception is then kept in the task
    // and rises where the task is awaited, inside the caller's try block.
    co_return;
  }
  QCoro::Task<void> stopCamera() override { co_return; }
  QCoro::Task<void> switchCamera() override { co_return; }
  QCoro::Task<void> setLocalCameraPaused(bool) override { co_return; }
};

// The pause reaches the camera of whatever call is current when it acts.
class ThisCallsCamera final : public roommedia::CameraVerbs {
 public:
  // Holds a lookup instead of a camera, so one pause object can outlast a change of call. Only the
  // pause is forwarded; start, stop and switch do nothing here.
  explicit ThisCallsCamera(std::function<std::shared_ptr<roommedia::CameraVerbs>()> current)
      : current_(std::move(current)) {}
  QCoro::Task<void> startCamera() override { co_return; }
  QCoro::Task<void> stopCamera() override { co_return; }
  QCoro::Task<void> switchCamera() override { co_return; }
  QCoro::Task<void> setLocalCameraPaused(bool paused) override {
    const std::shared_ptr<roommedia::CameraVerbs> camera = current_();
    if (camera) co_await camera->setLocalCameraPaused(paused);
  }

 private:
  std::function<std::shared_ptr<roommedia::CameraVerbs>()> current_;
};

roommedia::CameraFacing opposite(roommedia::CameraFacing facing) {
  return facing == roommedia::CameraFacing::front ? roommedia::CameraFacing::back : roommedia::CameraFacing::front;
}

}  // namespace

// --- microphone ---

QCoro::Task<void> CallBloc::onToggleMute() {
  if (!live(session().state)) co_return;
  // Under a hold the lease is not touched. A toggle only flips the remembered choice, which
  // onAudioFocusChanged applies when focus returns.
  if (const std::optional<roommedia::MicHold> hold = state().micHold) {
    // Focus is lost: the microphone stays muted, only what comes back changes.
    put(state().copyWith({.micHold = hold->toggled()}));
    co_return;
  }
  if (!lease_) co_return;
  const std::shared_ptr<roommedia::RoomLease> lease = lease_;
  QPointer<CallBloc> self(this);
  // The value the lease reports back is stored, not the one asked for, so the state shows what the
  // lease says took effect.
  const bool muted = co_await lease->setMuted(!lease->isMuted());
  // A different or dropped lease means the answer belongs to a room this call no longer uses.
  if (over(self) || lease_ != lease) co_return;
  put(state().copyWith({.isMuted = muted}));
}

// micHoldOnFocus works out the next mute and hold from the present ones. With a lease, the lease's
// answer replaces the computed mute; without one, the computed value is published as it is.
QCoro::Task<void> CallBloc::onAudioFocusChanged(bool lost) {
  if (!live(session().state)) co_return;
  const roommedia::MicHoldOutcome next = roommedia::micHoldOnFocus(state().micHold, state().isMuted, lost);
  if (!next.changes) co_return;
  bool muted = next.muted;
  if (lease_) {
    const std::shared_ptr<roommedia::RoomLease> lease = lease_;
    QPointer<CallBloc> self(this);
    muted = co_await lease->setMuted(next.muted);
    if (over(self) || lease_ != lease) co_return;
  }
  if (next.hold) {
    put(state().copyWith({.isMuted = muted, .micHold = next.hold}));
  } else {
    // The hold is removed through its own flag, not by passing an empty micHold.
    put(state().copyWith({.isMuted = muted, .clearMicHold = true}));
  }
}

// --- audio route and reconnecting ---

QCoro::Task<void> CallBloc::onSetAudioRoute(CallAudioRoute route) {
  if (!live(session().state)) co_return;
  put(state().copyWith({.currentAudioRoute = router_.setRoute(route)}));
}

void CallBloc::onAudioRouteUpdated(const callbridge::AudioRouteState& routes) {
  put(state().copyWith({.currentAudioRoute = routes.current, .availableAudioRoutes = routes.available}));
}

void CallBloc::onReconnectingChanged(bool reconnecting) {
  // A report that arrives outside a live call counts as false, so a late "reconnecting" cannot
  // mark a call that has ended.
  const bool value = live(session().state) && reconnecting;
  if (value != state().isReconnecting) put(state().copyWith({.isReconnecting = value}));
}

// --- camera ---

bool CallBloc::cameraCanRun() const {
  // Wider than live(): the caller may already run the camera while the other side is still being
  // rung.
  const CallState s = session().state;
  return s == CallState::outgoingRinging || live(s);
}

std::shared_ptr<roommedia::CameraVerbs> CallBloc::camera() {
  std::shared_ptr<roommedia::CameraVerbs> verbs = callId_ ? deps_.media->callCamera(*callId_) : nullptr;
  if (!verbs) verbs = std::make_shared<NoCallCamera>();
  return verbs;
}

QCoro::Task<void> CallBloc::onCameraToggled() {
  if (!cameraCanRun() || state().camera.pending) co_return;
  QPointer<CallBloc> self(this);
  const std::shared_ptr<roommedia::CameraVerbs> cam = camera();
  if (state().camera.on) {
    // Off is shown before the camera has stopped, and a failure to stop is swallowed, so the
    // button does not wait for the device.
    put(state().copyWith({.camera = roommedia::LocalCameraState::off()}));
    try {
      co_await cam->stopCamera();
    } catch (...) {
    }
    co_return;
  }
  // Kept to recognise the call after the wait: a start that finishes once another conversation's
  // call is current must not change that call's camera state.
  const std::optional<QString> conversationId = session().conversationId;
  roommedia::LocalCameraState pending;
  pending.pending = true;
  // While pending is set, further toggles return at the top of this handler, so two starts cannot
  // overlap.
  put(state().copyWith({.camera = pending}));
  roommedia::LocalCameraState result;
  try {
    co_await cam->startCamera();
    result.on = true;
    result.facing = roommedia::CameraFacing::front;
  } catch (...) {
    result.refusal = roommedia::cameraRefusalOf(std::current_exception());
  }
  if (over(self)) co_return;
  if (cameraCanRun() && session().conversationId == conversationId) put(state().copyWith({.camera = result}));
}

QCoro::Task<void> CallBloc::onCameraFlipped() {
  const roommedia::LocalCameraState now = state().camera;
  // Flipping needs a known facing, since the new one is derived from it.
  if (!cameraCanRun() || !now.on || !now.facing) co_return;
  QPointer<CallBloc> self(this);
  const std::shared_ptr<roommedia::CameraVerbs> cam = camera();
  try {
    // If the switch fails, the state is left alone and goes on showing the old facing.
    co_await cam->switchCamera();
  } catch (...) {
    co_return;
  }
  // The camera may have been turned off during the switch; writing a facing then would describe a
  // camera that is not on.
  if (over(self) || !cameraCanRun() || !state().camera.on) co_return;
  // The facing read before the wait is inverted: front at the start gives back here.
  put(state().copyWith({.camera = state().camera.copyWith(opposite(*now.facing))}));
}

void CallBloc::bindCameraPause() {
  if (cameraPause_) return;
  QPointer<CallBloc> self(this);
  // Yields null once the bloc is gone, and ThisCallsCamera then skips the pause.
  auto current = [self]() -> std::shared_ptr<roommedia::CameraVerbs> { return self ? self->camera() : nullptr; };
  cameraPause_ = std::make_unique<roommedia::CameraPause>(std::make_shared<ThisCallsCamera>(std::move(current)),
                                                          deps_.windowHidden);
}

void CallBloc::unbindCameraPause() {
  if (!cameraPause_) return;
  cameraPause_->dispose();
  cameraPause_.reset();
}

// --- screen share ---

std::shared_ptr<roommedia::ShareRunner> CallBloc::runner() {
  if (shareRunner_) return shareRunner_;
  if (!noRoomRunner_) noRoomRunner_ = std::make_shared<roommedia::ShareRunner>(nullptr, *deps_.clock);
  return noRoomRunner_;
}

// Runs one share step and publishes its result if the call is still the same. markPending shows
// the share as busy and clears an old refusal first; stopOrphan ends a share that came out running
// after its call had gone. The step is taken by value, so its captures live in this frame across
// the wait.
QCoro::Task<void> CallBloc::runShare(ShareStep step, bool markPending, bool stopOrphan) {
  const std::optional<QString> callId = callId_;
  const std::shared_ptr<roommedia::ShareRunner> share = runner();
  if (markPending) {
    roommedia::LocalShareState pending = state().share;
    pending.isPending = true;
    pending.refusal.reset();
    put(state().copyWith({.share = pending}));
  }
  QPointer<CallBloc> self(this);
  // The state is read after the pending mark was put, so the step starts from what is now shown.
  roommedia::LocalShareState result = co_await step(*share, state().share);
  if (over(self)) co_return;
  if (shareStillBelongs(callId)) {
    put(state().copyWith({.share = std::move(result)}));
    co_return;
  }
  // The call it was made for has gone: a share left running would publish into nothing.
  if (stopOrphan && result.running) co_await share->stop(std::move(result));
}

QCoro::Task<void> CallBloc::onShareBoxRequested(CallShareBoxRequested event) {
  if (session().state != CallState::active) co_return;
  const std::optional<QString> callId = callId_;
  const std::shared_ptr<roommedia::ShareRunner> share = runner();
  QPointer<CallBloc> self(this);
  // The box opens only if this returns without a refusal and the same call is still current; the
  // state is published before the box opens.
  const roommedia::LocalShareState result = co_await share->askForBox(state().share);
  if (over(self) || !shareStillBelongs(callId)) co_return;
  put(state().copyWith({.share = result}));
  if (!result.refusal && event.openBox) event.openBox();
}

// Works in two stages: the list of monitors is published at once, and the pictures are merged in
// when the runner delivers them.
QCoro::Task<void> CallBloc::onMonitorsRequested() {
  if (session().state != CallState::active) co_return;
  const std::optional<QString> callId = callId_;
  const std::shared_ptr<roommedia::ShareRunner> share = runner();
  QPointer<CallBloc> self(this);
  const roommedia::LocalShareState listed = co_await share->enumerateMonitors(state().share);
  if (over(self) || !shareStillBelongs(callId)) co_return;
  put(state().copyWith({.share = listed}));
  // Named first: a capturing lambda among an awaited call's arguments is destroyed twice by g++ 12.
  const auto onPictures = [this, self, callId](QHash<QString, QByteArray> pictures) {
    if (over(self) || !shareStillBelongs(callId)) return;
    // Merged into the present state, not into the list captured earlier, so share changes made
    // while the pictures were being taken survive.
    put(state().copyWith({.share = roommedia::withPictures(state().share, pictures)}));
  };
  co_await share->screenPictures(listed, onPictures);
}

QCoro::Task<void> CallBloc::onShareRequested(CallShareRequested event) {
  if (session().state != CallState::active || state().share.running) co_return;
  // A source id starts a share of that source with the chosen sound; without one the phone's share
  // starts, which takes only the quality.
  const ShareStep step = [event](roommedia::ShareRunner& share, roommedia::LocalShareState now) {
    return event.sourceId ? share.start(std::move(now), event.quality, event.sound, *event.sourceId)
                          : share.startPhoneShare(std::move(now), event.quality);
  };
  co_await runShare(step, true, true);
}

QCoro::Task<void> CallBloc::onShareSoundRequested(bool on) {
  if (!state().share.running) co_return;
  const ShareStep step = [on](roommedia::ShareRunner& share, roommedia::LocalShareState now) {
    return share.setSound(std::move(now), on);
  };
  // No pending mark for a sound change, and no orphan stop: this step is not meant to start a
  // share.
  co_await runShare(step, false, false);
}

QCoro::Task<void> CallBloc::onShareMonitorRequested(QString sourceId) {
  if (!state().share.running) co_return;
  const ShareStep step = [sourceId](roommedia::ShareRunner& share, roommedia::LocalShareState now) {
    return share.switchMonitor(std::move(now), sourceId);
  };
  co_await runShare(step, true, true);
}

QCoro::Task<void> CallBloc::onShareQualityRequested(calls::ShareQuality quality) {
  // Choosing the quality already in use ends here, without a pending mark or a call to the runner.
  if (!state().share.running || state().share.running->quality == quality) co_return;
  const ShareStep step = [quality](roommedia::ShareRunner& share, roommedia::LocalShareState now) {
    return share.changeQuality(std::move(now), quality);
  };
  co_await runShare(step, true, true);
}

QCoro::Task<void> CallBloc::onShareStopRequested() {
  if (!state().share.running) co_return;
  const ShareStep step = [](roommedia::ShareRunner& share, roommedia::LocalShareState now) {
    return share.stop(std::move(now));
  };
  co_await runShare(step, false, false);
}

QCoro::Task<void> CallBloc::onShareResized(calls::ShareFrameSize size) {
  if (!state().share.running) co_return;
  const std::optional<QString> callId = callId_;
  const std::shared_ptr<roommedia::ShareRunner> share = runner();
  // Identifies the source the new size belongs to. If the user moves from monitor A to B during
  // the wait, A's result is dropped below.
  const std::optional<QString> resizedId = state().share.running->source.id;
  QPointer<CallBloc> self(this);
  const roommedia::LocalShareState result = co_await share->resize(state().share, size.width, size.height);
  if (over(self) || !shareStillBelongs(callId) || !result.running) co_return;
  const roommedia::LocalShareState now = state().share;
  if (!now.running || now.running->source.id != resizedId) co_return;
  roommedia::LocalShareState next = now;
  // Only the source is taken from the result; the other fields come from the present state, so a
  // sound or quality change made during the wait is not undone.
  next.running->source = result.running->source;
  put(state().copyWith({.share = next}));
}

QCoro::Task<void> CallBloc::onScreenLockChanged(bool locked) {
  const std::shared_ptr<roommedia::ShareRunner> share = runner();
  // The runner's pause leaves the published share state as it is; nothing is put here.
  co_await share->setLocalPaused(state().share, locked);
}

}  // namespace ravok::callscreens
