// The call's course: placing and ringing, invites and keys, glare, the controls, connecting with
// the room lease, every way a call ends, and the tear-down.

#include "core/base/log.h"
#include "core/base/task.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/calls/calls_log.h"

namespace ravok::callscreens {

using calls::CallState;
using roommedia::CallControlType;

namespace {

// The holder can be closed or destroyed while a coroutine is suspended, so a resumed step asks
// this before it touches a member again. The null QPointer covers destruction, isClosed() a holder
// that still exists.
bool over(const QPointer<CallBloc>& self) { return !self || self->isClosed(); }

bool ringing(CallState s) { return s == CallState::outgoingRinging || s == CallState::incomingRinging; }
bool live(CallState s) { return s == CallState::connecting || s == CallState::active; }
// Both halves are needed: a step that keeps the session as it was may still ask for something to
// be sent, such as a busy answer to another caller.
bool unchanged(const calls::CallSession& before, const calls::CallTransition& step) {
  return step.session == before && std::holds_alternative<calls::NoSideEffect>(step.effect);
}

// Used when teardown is given no cause. hungUp can stand for the local side here because the paths
// where the peer hangs up or leaves the room pass their own cause, remote.
callbridge::CallEndCause causeOf(calls::CallEndReason reason) {
  using callbridge::CallEndCause;
  switch (reason) {
    case calls::CallEndReason::declined:
      return CallEndCause::rejected;
    case calls::CallEndReason::cancelled:
      return CallEndCause::canceled;
    case calls::CallEndReason::hungUp:
      return CallEndCause::local;
    case calls::CallEndReason::ringTimeout:
      return CallEndCause::missed;
    default:
      return CallEndCause::other;
  }
}

// The control a step asks to send, with its addressee.
std::optional<std::pair<calls::CallControlTo, CallControlType>> controlOf(const calls::CallSideEffect& effect) {
  // The addressee comes from the effect itself, while the control's type is told only by which
  // alternative is held. Any other effect gives none, which runEffect counts as nothing left to
  // send.
  if (const auto* e = std::get_if<calls::SendCallAccept>(&effect)) return std::pair{*e, CallControlType::accept};
  if (const auto* e = std::get_if<calls::SendCallDecline>(&effect)) return std::pair{*e, CallControlType::decline};
  if (const auto* e = std::get_if<calls::SendCallBusy>(&effect)) return std::pair{*e, CallControlType::busy};
  if (const auto* e = std::get_if<calls::SendCallCancel>(&effect)) return std::pair{*e, CallControlType::cancel};
  if (const auto* e = std::get_if<calls::SendCallHangup>(&effect)) return std::pair{*e, CallControlType::hangup};
  return std::nullopt;
}

// Only the sender travels on in the event. Call id and conversation are dropped here, so
// onSignalingControl has to compare them before it applies the result.
calls::CallEvent sessionEventOf(const roommedia::CallControlEvent& c) {
  switch (c.type) {
    case CallControlType::accept:
      return calls::CallEventRemoteAccept{c.fromUser};
    case CallControlType::decline:
      return calls::CallEventRemoteDecline{c.fromUser};
    case CallControlType::busy:
      return calls::CallEventRemoteBusy{c.fromUser};
    case CallControlType::cancel:
      return calls::CallEventRemoteCancel{c.fromUser};
    case CallControlType::hangup:
      return calls::CallEventRemoteHangup{c.fromUser};
  }
  // Reached only by a value outside the five types; such a control ends the call like a hangup.
  return calls::CallEventRemoteHangup{c.fromUser};
}

// The signed-in user's id; none when it or the device id is missing, or the store failed.
QCoro::Task<std::optional<QString>> signedInUser(storage::SignedInDevice& signedIn) {
  // The device id is read only to prove that it exists. Catching a store failure here leaves
  // callers a single case to handle, none, which they turn into noIdentity.
  try {
    std::optional<QString> user = co_await signedIn.getUserId();
    const std::optional<qint64> device = co_await signedIn.getDeviceId();
    if (user && device) co_return user;
  } catch (...) {
    // Counts as missing.
  }
  co_return std::nullopt;
}

}  // namespace

// Shows the outgoing ring first and only then reads the identity and sends the invite, so the
// state is checked again after each wait. Failures are queued with their call id instead of ending
// the call here, which lets onMediaError drop one whose call has since been replaced.
QCoro::Task<void> CallBloc::onPlaceCall(CallPlaceCall e) {
  const auto idleOrEnded = [this] { return session().state == CallState::idle || session().state == CallState::ended; };
  if (!idleOrEnded()) co_return;
  if (deps_.frameEncryption && !deps_.frameEncryption()) co_return;
  QPointer<CallBloc> self(this);
  if (!selfUserId_) {
    co_await primeSelfUserId();
    // An invite may have begun to ring while the id was read; placing now would overwrite that
    // call.
    if (over(self) || !idleOrEnded()) co_return;
  }
  // Has to come before callId_ is set, since it empties the id along with the seeds and peer of
  // the call before.
  clearPerCallFields();
  const QString callId = deps_.newCallId();
  callId_ = callId;
  // The own user may still be unknown at this point. The ring is shown all the same, and the read
  // further down ends it with noIdentity if the id stays missing.
  const calls::CallEventPlaceCall place{e.conversationId, e.peerUserId, selfUserId_.value_or(QString()), callId,
                                        e.video};
  const calls::CallTransition step = session().apply(place);
  put(fresh(step.session, e.peerDisplayName));
  // The ring time starts with the shown ring, so reading the identity and sending the invite count
  // towards it.
  startRingTimer();
  bindCameraPause();
  takeSound();
  if (e.video) add(CallCameraToggled{});

  const std::optional<QString> userId = co_await signedInUser(*deps_.signedIn);
  if (over(self)) co_return;
  // Cancelled meanwhile: nothing is sent for it.
  if (!isCurrent(callId) || session().state != CallState::outgoingRinging) co_return;
  if (!userId) {
    add(internal::MediaError{CallFailure::noIdentity, nullptr, callId});
    co_return;
  }
  selfUserId_ = userId;
  ownSeed_ = deps_.newSeed();
  // The invite gets a copy because the same seed is needed again when enterConnecting joins the
  // room; a new one there would not match what the peer was sent.
  crypto::SecretBytes seed = ownSeed_->clone();
  std::exception_ptr failed;
  bool delivered = false;
  try {
    delivered = co_await deps_.signaling->sendInvite(callId, e.conversationId, e.peerUserId, std::move(seed), e.video);
  } catch (...) {
    // Kept for after the block: C++ allows no co_await in a handler, and the holder's existence
    // has to be checked before the failure is queued.
    failed = std::current_exception();
  }
  if (over(self)) co_return;
  if (failed) {
    log::failure(logCategory(), QStringLiteral("call start"), describeException(failed));
    add(internal::MediaError{CallFailure::startFailed, failed, callId});
    co_return;
  }
  // No exception but not delivered means the peer could not be reached, which is an ending of its
  // own and not a failed start.
  if (!delivered) co_await endRingUnsent(calls::CallEventPeerUnreachable{}, CallFailure::unreachable, callId);
}

// A refusal can arrive late. If call A was cancelled and B now rings, a refusal naming A fails
// isCurrent and leaves B alone.
QCoro::Task<void> CallBloc::onRingRefused(QString callId, bool blocked) {
  if (callId.isEmpty() || !isCurrent(callId)) co_return;
  // A block refused the invite: the ring ends as for a peer out of reach, which neither says who
  // blocked whom nor asks for a retry that cannot succeed.
  if (blocked) {
    co_await endRingUnsent(calls::CallEventPeerUnreachable{}, CallFailure::unreachable, callId);
    co_return;
  }
  co_await endRingUnsent(calls::CallEventRingRefused{}, CallFailure::refused, callId);
}

// Ends an outgoing ring that did not get through. The state is tested here because callers arrive
// after a wait: if the user cancelled while the invite was being sent, the session has already
// ended and must not gain a failure.
QCoro::Task<void> CallBloc::endRingUnsent(calls::CallEvent event, CallFailure failure, QString callId) {
  if (session().state != CallState::outgoingRinging || !isCurrent(callId)) co_return;
  const calls::CallTransition step = session().apply(event);
  ringTimer_.cancel();
  runEffect(step.effect);
  put(state().copyWith({.session = step.session, .failure = failure}));
  co_await teardown();
}

QCoro::Task<void> CallBloc::onSignalingInvite(roommedia::CallSignalEvent signal) {
  if (signal.type == roommedia::CallSignalEventType::invite) {
    co_await onInvite(std::move(signal));
  } else {
    co_await onCallKey(std::move(signal));
  }
}

// Applies the invite to a copy of the state and sorts by the outcome: no change is dropped, a step
// from outgoing ring to connecting is glare, a step into incomingRinging sets up a new call, and
// anything else stores the session and runs the effect.
QCoro::Task<void> CallBloc::onInvite(roommedia::CallSignalEvent invite) {
  if (deps_.frameEncryption && !deps_.frameEncryption()) co_return;
  if (invite.callId.isEmpty()) co_return;
  const CallState now = session().state;
  // A repeat of this call.
  if (isCurrent(invite.callId) && (ringing(now) || live(now))) co_return;
  CallBlocState before = state();
  // The session of a holder that has only rung in yet learns the own user here: another device of
  // the own user may settle the ring, and glare compares with it.
  if (!before.session.selfUserId && selfUserId_) before.session.selfUserId = selfUserId_;
  const calls::CallEventIncomingInvite incoming{invite.conversationId, invite.fromUser, invite.fromDevice,
                                                invite.callId, invite.video};
  const calls::CallTransition step = before.session.apply(incoming);
  if (unchanged(before.session, step)) co_return;
  // An invite can take an outgoing ring straight to connecting only when both sides called each
  // other. The session has already chosen the winning call id, and onGlare acts on it.
  if (before.session.state == CallState::outgoingRinging && step.session.state == CallState::connecting) {
    co_await onGlare(std::move(invite), step);
    co_return;
  }
  // An invite that arrives while another one rings must not replace the first call's id, seed or
  // timer, so only the step into incomingRinging counts as new.
  const bool newRing =
      step.session.state == CallState::incomingRinging && before.session.state != CallState::incomingRinging;
  std::optional<roommedia::NativePress> press;
  if (newRing) {
    // Taken out first, because clearPerCallFields empties presses_ and the press for this call
    // would be lost.
    press = presses_.takeFor(invite.callId);
    clearPerCallFields();
    // The call's fields are in place before its first state is announced, so that whoever reacts
    // to the ring (an answer pressed at once) finds them.
    callId_ = invite.callId;
    // Without a seed in the invite peerSeed_ stays empty from the clearing above, until onCallKey
    // brings one.
    if (invite.seed) peerSeed_ = invite.seed->clone();
    peerUser_ = invite.fromUser;
    peerDevice_ = invite.fromDevice;
    peerKeyVersion_ = invite.keyVersion;
    put(fresh(step.session, std::nullopt));
  } else {
    put(before.copyWith({.session = step.session}));
  }
  // A busy answer names the call it refuses.
  runEffect(step.effect, invite.callId);
  if (!newRing) co_return;
  startRingTimer();
  // Comes last, so that a press made before the invite was handled finds the ring in the state,
  // its id set and its timer running.
  if (press) applyNativePress(*press);
}

// Stores the peer's key before trying to install it. With no lease yet that is enough, as
// enterConnecting installs the stored seed after joining; with a lease the key is also handed over
// at once.
QCoro::Task<void> CallBloc::onCallKey(roommedia::CallSignalEvent key) {
  const calls::CallSession& s = session();
  if (!ringing(s.state) && !live(s.state)) co_return;
  if (!s.conversationId || *s.conversationId != key.conversationId || !callId_) co_return;
  // A late key of an earlier call, or anyone's but the peer's, would replace the peer's seed and
  // the peer would go silent.
  if (key.callId != *callId_ || !s.peerUserId || key.fromUser != *s.peerUserId || !key.seed) co_return;
  peerSeed_ = key.seed->clone();
  peerUser_ = key.fromUser;
  peerDevice_ = key.fromDevice;
  peerKeyVersion_ = key.keyVersion;
  if (!lease_) co_return;
  // A local share of the lease keeps it alive during the wait, even if teardown moves lease_ away
  // meanwhile.
  const std::shared_ptr<roommedia::RoomLease> lease = lease_;
  const calls::RoomIdentity who{key.fromUser, key.fromDevice};
  crypto::SecretBytes seed = key.seed->clone();
  try {
    co_await lease->setRemoteKey(who, std::move(seed), key.keyVersion);
  } catch (...) {
    // The lease ended: the next lease installs the kept seed.
  }
}

// Both sides rang each other and one call id survives. Say ours is A and the invite is B: if B
// wins, A's camera is stopped, A is cancelled at the peer and B is answered on the native side; if
// A wins, B's native ring is ended. Either way the surviving call goes on to connect.
QCoro::Task<void> CallBloc::onGlare(roommedia::CallSignalEvent invite, calls::CallTransition step) {
  const std::optional<QString> oldCallId = callId_;
  const QString winning = step.session.callId.value_or(QString());
  const bool ownLost = !oldCallId || winning != *oldCallId;
  ringTimer_.cancel();
  // Set before the state is announced and the effect runs, since runEffect falls back on callId_
  // when it is given no id.
  callId_ = winning;
  if (invite.seed) peerSeed_ = invite.seed->clone();
  peerUser_ = invite.fromUser;
  peerDevice_ = invite.fromDevice;
  peerKeyVersion_ = invite.keyVersion;
  put(state().copyWith({.session = step.session}));
  runEffect(step.effect);
  QPointer<CallBloc> self(this);
  if (ownLost && oldCallId) {
    if (state().camera.on) {
      // The camera moves to the winning call.
      put(state().copyWith({.camera = roommedia::LocalCameraState::off()}));
      // Looked up by the old id, because callId_ already names the winning call.
      const std::shared_ptr<roommedia::CameraVerbs> old = deps_.media->callCamera(*oldCallId);
      try {
        if (old) co_await old->stopCamera();
      } catch (...) {
      }
      if (over(self)) co_return;
      add(CallCameraToggled{});
    }
    try {
      // Sent directly and not through the step's effect, since it names the losing call while the
      // session now describes the winning one.
      deps_.signaling->sendCallControl(*oldCallId, invite.conversationId, invite.fromUser, CallControlType::cancel);
    } catch (...) {
      // The peer answers the winning call; a lost cancel only leaves its ring of ours to time out.
    }
  }
  if (ownLost) {
    co_await native_.answerIncomingCall(invite.callId);
  } else {
    co_await native_.endIncomingCall(invite.callId, callbridge::CallEndCause::other);
  }
  if (over(self)) co_return;
  co_await enterConnecting();
}

QCoro::Task<void> CallBloc::onSignalingControl(roommedia::CallControlEvent control) {
  // Done ahead of the checks that drop the control: a call that is not the current one can still
  // have a press held under its id.
  if (!control.callId.isEmpty() && !isCurrent(control.callId)) presses_.callOver(control.callId);
  // A copy, because s refers into it and is read again after put has replaced the state.
  const CallBlocState before = state();
  const calls::CallSession& s = before.session;
  if (s.conversationId && *s.conversationId != control.conversationId) co_return;
  // A control without a call id passes and is judged by its conversation and sender alone.
  if (!control.callId.isEmpty() && callId_ && *callId_ != control.callId) co_return;
  const calls::CallTransition step = s.apply(sessionEventOf(control));
  if (unchanged(s, step)) co_return;
  // A control that leaves the ring standing must leave its timer running too, or nothing would end
  // the ring when no answer comes.
  if (ringing(s.state) && step.session.state != s.state) ringTimer_.cancel();
  put(before.copyWith({.session = step.session}));
  runEffect(step.effect);
  noticeIfMissed(s.state, step.session);
  if (s.state == CallState::outgoingRinging && step.session.state == CallState::connecting) {
    co_await enterConnecting();
  } else if (step.session.state == CallState::ended) {
    using callbridge::CallEndCause;
    // Given explicitly because the end reason alone cannot tell the sides apart: causeOf would
    // report a hangup by the peer as local.
    const CallEndCause cause = control.type == CallControlType::cancel   ? CallEndCause::canceled
                               : control.type == CallControlType::hangup ? CallEndCause::remote
                                                                         : CallEndCause::other;
    co_await teardown(cause);
  }
}

// Answers on the native side first, then checks that the same call still rings, since the peer may
// have cancelled during that wait. Only after this is the accept sent and the room joined.
QCoro::Task<void> CallBloc::onAcceptIncoming() {
  if (session().state != CallState::incomingRinging) co_return;
  QPointer<CallBloc> self(this);
  if (callId_) {
    const QString callId = *callId_;
    co_await native_.answerIncomingCall(callId);
    if (over(self) || !stillRinging(callId)) co_return;
  }
  const calls::CallTransition step = session().apply(calls::CallEventLocalAccept{});
  ringTimer_.cancel();
  const bool sent = runEffect(step.effect);
  // Stored even when the accept could not be sent, because endAsConnectFailure applies its event
  // to the stored session.
  put(state().copyWith({.session = step.session}));
  if (sent) {
    co_await enterConnecting();
  } else {
    co_await endAsConnectFailure(CallFailure::answerOffline, nullptr);
  }
}

// With alreadySent the decline has gone out by another way, and endLocally then sends no second
// one.
QCoro::Task<void> CallBloc::onDeclineIncoming(bool alreadySent) {
  if (session().state != CallState::incomingRinging) co_return;
  QPointer<CallBloc> self(this);
  if (callId_) {
    const QString callId = *callId_;
    co_await native_.rejectIncomingCall(callId);
    if (over(self) || !stillRinging(callId)) co_return;
  }
  co_await endLocally(calls::CallEventLocalDecline{}, alreadySent);
}

QCoro::Task<void> CallBloc::onCancelOutgoing() {
  const CallState now = session().state;
  // Connecting counts as well, since the peer's accept may arrive just before the user presses
  // cancel.
  if (now != CallState::outgoingRinging && now != CallState::connecting) co_return;
  co_await endLocally(calls::CallEventLocalCancel{});
}

QCoro::Task<void> CallBloc::onHangup() {
  const CallState now = session().state;
  // Hanging up a call that still rings in is a decline, so it takes that path with its native
  // rejection and its own control to the peer.
  if (now == CallState::incomingRinging) {
    co_await onDeclineIncoming(false);
    co_return;
  }
  if (now != CallState::outgoingRinging && !live(now)) co_return;
  co_await endLocally(calls::CallEventLocalHangup{});
}

// Stores the ended session before the tear-down, so the screens see the end at once and do not
// wait for the room and the native side.
QCoro::Task<void> CallBloc::endLocally(calls::CallEvent event, bool alreadySent) {
  const calls::CallTransition step = session().apply(event);
  ringTimer_.cancel();
  // The call ends here all the same; the failure says the peer may not know.
  const bool sent = alreadySent || runEffect(step.effect);
  if (sent) {
    put(state().copyWith({.session = step.session}));
  } else {
    put(state().copyWith({.session = step.session, .failure = CallFailure::endingUnsent}));
  }
  co_await teardown();
}

// Expects the session to be connecting already. In order it reads the identity, starts the timer
// and watchers, asks for the microphone, sends the own key, joins, installs the peer's key and
// waits for the room to be up. Success and failure are queued as events; a refused microphone ends
// the call directly.
QCoro::Task<void> CallBloc::enterConnecting() {
  const calls::CallSession s = session();
  if (!s.conversationId || !s.peerUserId) co_return;
  if (!callId_) callId_ = deps_.newCallId();
  const QString callId = *callId_;
  const QString conversationId = *s.conversationId;
  // Holds the id by value and tests it with the state, so a wait that outlives its call is noticed
  // even when a newer call is connecting by then.
  const auto connectingNow = [this, callId] { return session().state == CallState::connecting && isCurrent(callId); };
  runDetached(QStringLiteral("reading the call's audio routes"), readAudioRoutes(callId));
  QPointer<CallBloc> self(this);
  const std::optional<QString> userId = co_await signedInUser(*deps_.signedIn);
  if (over(self) || !connectingNow()) co_return;
  if (!userId) {
    add(internal::MediaError{CallFailure::noIdentity, nullptr, callId});
    co_return;
  }
  // Started before the permission request, so the time the user takes to answer it counts towards
  // the connect timeout.
  startConnectTimer();
  // Bound before joining, so that the first report of the peer in the room is not missed.
  bindRoomWatchers(callId);
  bindCameraPause();

  std::shared_ptr<roommedia::RoomLease> taken;
  std::exception_ptr failed;
  bool refused = false;
  try {
    const bool allowed = co_await deps_.microphone->requestMicPermission();
    if (over(self) || !connectingNow()) co_return;
    if (!allowed) {
      // Only noted here and handled after the block, so that an error while ending the call is not
      // reported as a failed connection.
      refused = true;
    } else {
      // A call placed here keeps the seed its invite carried; an answered one gets its seed now.
      if (!ownSeed_) ownSeed_ = deps_.newSeed();
      if (peerSeed_ && peerUser_ && peerDevice_) {
        crypto::SecretBytes seed = ownSeed_->clone();
        co_await deps_.signaling->sendOwnKey(callId, conversationId, *peerDevice_, *peerUser_, std::move(seed));
        if (over(self)) co_return;
      }
      // Nothing is awaited between this check and the join, so no room is joined for a call that
      // ended during the waits above.
      if (!connectingNow()) co_return;
      taken = deps_.media->joinCall(callId, conversationId, ownSeed_->clone());
      // Taken before the waits that follow, so that a call ending while the room comes up finds
      // the lease in teardown and releases it.
      takeLease(taken);
      // Tested anew, because a key that arrived while the own one was being sent found no lease
      // and was only stored.
      if (peerSeed_ && peerUser_ && peerDevice_) {
        const calls::RoomIdentity who{*peerUser_, *peerDevice_};
        crypto::SecretBytes seed = peerSeed_->clone();
        co_await taken->setRemoteKey(who, std::move(seed), peerKeyVersion_);
        if (over(self)) co_return;
      }
      co_await taken->up();
      if (over(self)) co_return;
      // False when teardown moved the lease out or a newer call took its own; the connection is
      // then no news for the current call.
      if (lease_ == taken) add(internal::MediaConnected{});
    }
  } catch (const roommedia::LeaseEnded&) {
    // watchLeaseEnd reports a lease's end with its reason, so a connect failure from here would
    // only compete with it.
    co_return;
  } catch (...) {
    failed = std::current_exception();
  }
  if (over(self)) co_return;
  if (refused) {
    co_await endMicDenied();
    co_return;
  }
  if (!failed) co_return;
  // A superseded lease's failure is its own, not this call's.
  if (taken && lease_ != taken) co_return;
  log::failure(logCategory(), QStringLiteral("call connect"), describeException(failed));
  add(internal::MediaError{CallFailure::connectFailed, failed, callId});
}

QCoro::Task<void> CallBloc::endMicDenied() {
  const calls::CallTransition step = session().apply(calls::CallEventMicDenied{});
  put(state().copyWith({.session = step.session, .failure = CallFailure::micDenied}));
  runEffect(step.effect);
  co_await teardown();
}

// The callbacks only queue events, leaving state changes to the handlers. teardown undoes this: it
// moves out the lease and runner and cancels both subscriptions.
void CallBloc::takeLease(std::shared_ptr<roommedia::RoomLease> lease) {
  lease_ = lease;
  shareRunner_ = std::make_shared<roommedia::ShareRunner>(lease, *deps_.clock);
  leaseReconnecting_ = lease->reconnecting().listen([this](const bool& on) { add(internal::ReconnectingChanged{on}); });
  leaseShareEnds_ = lease->listenLocalShareEnds([this] { add(CallShareStopRequested{}); });
  runDetached(QStringLiteral("watching the call's lease"), watchLeaseEnd(std::move(lease)));
}

// A released end is the result of letting the lease go and needs no handling. Other ends carry the
// lease along, so that onLeaseEnded can tell whose end it is.
QCoro::Task<void> CallBloc::watchLeaseEnd(std::shared_ptr<roommedia::RoomLease> lease) {
  QPointer<CallBloc> self(this);
  const roommedia::LeaseEnd end = co_await lease->ended();
  if (over(self) || end.kind == roommedia::LeaseEnd::Kind::released) co_return;
  add(internal::LeaseEnded{std::move(lease), end});
}

// Tells a peer who left from one who has not come. With the reports empty, peer, empty, the first
// is ignored, the second sets peerSeen_ and the third queues PeerLeftRoom.
void CallBloc::bindRoomWatchers(const QString& callId) {
  peerSeen_ = false;
  presence_.cancel();
  roommedia::RoomView& view = deps_.media->view(callId);
  presence_ = view.roomPresenceChanges().listen([this](const calls::RoomPresence& presence) {
    if (!presence.participants.isEmpty()) {
      peerSeen_ = true;
    } else if (peerSeen_) {
      // An empty room before the peer ever came waits for the connect timer.
      add(internal::PeerLeftRoom{});
    }
  });
  // The old volumes are disposed of before new ones are built on this call's view.
  if (volumes_) volumes_->dispose();
  volumes_.reset();
  if (deps_.audioPrefs) {
    volumes_ = std::make_unique<roommedia::ParticipantVolumes>(view, deps_.outputVolume, *deps_.audioPrefs);
  }
}

void CallBloc::unbindRoomWatchers() {
  peerSeen_ = false;
  presence_.cancel();
  if (volumes_) volumes_->dispose();
  volumes_.reset();
}

QCoro::Task<void> CallBloc::onMediaConnected() {
  if (session().state != CallState::connecting) co_return;
  const calls::CallTransition step = session().apply(calls::CallEventConnected{});
  put(state().copyWith({.session = step.session, .activeStartedAt = deps_.clock->nowMs()}));
  runEffect(step.effect);
  QPointer<CallBloc> self(this);
  if (callId_) {
    const QString callId = *callId_;
    // Without a display name the native side is given the peer's user id.
    const std::optional<QString> name = state().peerDisplayName ? state().peerDisplayName : session().peerUserId;
    co_await native_.startInCallService(callId, name);
    if (over(self)) co_return;
    takeSound();
    if (isCurrent(callId)) runDetached(QStringLiteral("reading the call's audio routes"), readAudioRoutes(callId));
  } else {
    takeSound();
  }
}

// One timer guards two waits. Still connecting means the media never came; active with the peer
// unseen means we sit alone in the room. Once the peer has been seen, firing does nothing.
QCoro::Task<void> CallBloc::onConnectTimeoutFired() {
  const CallState now = session().state;
  if (now == CallState::connecting) {
    co_await onMediaLost();
  } else if (now == CallState::active && !peerSeen_) {
    co_await endAsConnectFailure(CallFailure::peerNeverJoined, nullptr);
  }
}

QCoro::Task<void> CallBloc::onMediaError(internal::MediaError error) {
  const CallState now = session().state;
  if (!ringing(now) && !live(now)) co_return;
  // A failure that names a call must be about the current one. One without an id is taken as the
  // current call's.
  if (!error.callId.isEmpty() && !isCurrent(error.callId)) co_return;
  co_await endAsConnectFailure(error.failure, error.error);
}

// A null request is fine: the shown line is then the failure's own text and not that of a server
// request.
QCoro::Task<void> CallBloc::endAsConnectFailure(CallFailure failure, std::exception_ptr request) {
  const calls::CallTransition step = session().apply(calls::CallEventConnectFailed{});
  ringTimer_.cancel();
  connectTimer_.cancel();
  runEffect(step.effect);
  put(state().copyWith({.session = step.session, .failure = failure, .failureRequest = request}));
  co_await teardown();
}

QCoro::Task<void> CallBloc::onMediaLost() {
  if (!live(session().state)) co_return;
  const calls::CallTransition step = session().apply(calls::CallEventMediaLost{});
  put(state().copyWith({.session = step.session, .failure = CallFailure::networkLost}));
  runEffect(step.effect);
  co_await teardown();
}

// Feeds the session the same event as a hangup control from the peer, so the call ends alike when
// that control never arrives.
QCoro::Task<void> CallBloc::onPeerLeftRoom() {
  if (!live(session().state) || !session().peerUserId) co_return;
  const calls::CallTransition step = session().apply(calls::CallEventRemoteHangup{*session().peerUserId});
  put(state().copyWith({.session = step.session}));
  runEffect(step.effect);
  co_await teardown(callbridge::CallEndCause::remote);
}

QCoro::Task<void> CallBloc::onLeaseEnded(internal::LeaseEnded ended) {
  // The event may have waited in the queue while teardown moved the lease out or another call took
  // one; comparing by identity drops it then.
  if (!ended.lease || ended.lease != lease_) co_return;
  if (ended.end.kind == roommedia::LeaseEnd::Kind::closed && ended.end.ending == calls::RoomEnding::ejected) {
    co_await onPeerLeftRoom();
  } else {
    co_await onMediaLost();
  }
}

// Serves both directions, but only an incoming ring leads to a missed call notice. teardown gets
// no cause, so causeOf turns the timeout into missed.
QCoro::Task<void> CallBloc::onRingTimeoutFired() {
  const CallBlocState before = state();
  if (!ringing(before.session.state)) co_return;
  const calls::CallTransition step = before.session.apply(calls::CallEventRingTimeout{});
  put(before.copyWith({.session = step.session}));
  runEffect(step.effect);
  noticeIfMissed(before.session.state, step.session);
  if (step.session.state == CallState::ended) co_await teardown();
}

void CallBloc::onReset() {
  clearPerCallFields();
  put(CallBlocState{});
}

// A ring counts as missed when it came in and ended by timeout or as hungUp; a declined one leaves
// no notice. Runs before teardown, while callId_ still names the call.
void CallBloc::noticeIfMissed(CallState before, const calls::CallSession& after) {
  if (before != CallState::incomingRinging || after.state != CallState::ended) return;
  if (after.endReason != calls::CallEndReason::ringTimeout && after.endReason != calls::CallEndReason::hungUp) return;
  if (!callId_ || !after.conversationId) return;
  runDetached(QStringLiteral("the missed call's notice"),
              native_.missedIncomingCall(*callId_, *after.conversationId, after.video));
}

// Returns false only when sending threw; an effect with nothing to send counts as done. The id can
// be overridden because a busy answer to call B goes out while callId_ is still A.
bool CallBloc::runEffect(const calls::CallSideEffect& effect, const std::optional<QString>& callId) {
  const auto control = controlOf(effect);
  if (!control) return true;
  const QString id = callId ? *callId : callId_.value_or(QString());
  try {
    deps_.signaling->sendCallControl(id, control->first.conversationId, control->first.userId, control->second);
    return true;
  } catch (...) {
    return false;
  }
}

// Expects the ended session to be stored already. Whatever belongs to this call is copied or moved
// into locals before the first wait, because a new call may be placed while the share, camera,
// lease and native side are still being closed.
QCoro::Task<void> CallBloc::teardown(std::optional<callbridge::CallEndCause> cause) {
  const CallBlocState now = state();
  const callbridge::CallEndCause why = cause ? *cause : causeOf(now.session.endReason);
  const std::optional<QString> callId = callId_;
  if (callId) presses_.callOver(*callId);
  connectTimer_.cancel();
  unbindRoomWatchers();
  unbindCameraPause();
  // The lease and its runner are this call's from here on: a call placed while this one still
  // tears down takes its own.
  std::shared_ptr<roommedia::RoomLease> lease = std::move(lease_);
  lease_.reset();
  std::shared_ptr<roommedia::ShareRunner> leaseRunner = std::move(shareRunner_);
  leaseReconnecting_.cancel();
  leaseShareEnds_.cancel();
  // Takes over the duty to stop the sound. If a new call starts during the waits, takeSound sets
  // the flag again, and the last line then leaves the router running for it.
  const bool hadSound = std::exchange(soundTaken_, false);
  QPointer<CallBloc> self(this);
  // The share is stopped before the lease is released, since the runner works on that lease.
  if (now.share.running && leaseRunner) {
    co_await leaseRunner->stop(now.share);
    if (over(self)) co_return;
  }
  if (callId && (now.camera.on || now.camera.pending)) {
    const std::shared_ptr<roommedia::CameraVerbs> cam = deps_.media->callCamera(*callId);
    try {
      if (cam) co_await cam->stopCamera();
    } catch (...) {
    }
    if (over(self)) co_return;
  }
  // An empty callId_ counts as still this call: the fields were cleared but no newer call has
  // begun. With A ending and B placed, it is false and B's state is left untouched.
  const auto stillThisCall = [this, callId] { return !callId_ || callId_ == callId; };
  if (stillThisCall()) {
    const CallBlocState s = state();
    // Announces a new state only when there is something to clear.
    if (!(s.share == roommedia::LocalShareState{}) || s.camera != roommedia::LocalCameraState::off() ||
        s.isReconnecting) {
      put(s.copyWith({.share = roommedia::LocalShareState{},
                      .camera = roommedia::LocalCameraState::off(),
                      .isReconnecting = false}));
    }
  }
  if (lease) {
    try {
      // A failed release is swallowed so that the native call and the sound are still ended.
      co_await lease->release();
    } catch (...) {
    }
    if (over(self)) co_return;
  }
  if (callId) {
    co_await native_.endIncomingCall(*callId, why);
    if (over(self)) co_return;
  }
  // The in-call service is stopped without naming a call, so stopping it after a newer call has
  // begun would take it from that one. The native end above names its call and needs no such
  // check.
  if (stillThisCall()) {
    co_await native_.stopInCallService();
    if (over(self)) co_return;
  }
  if (hadSound && !soundTaken_) router_.stop();
}

// Awaits nothing; the co_return makes it a coroutine, so it can be run detached like the others.
// The routes come back as an event and are dropped if the call has changed.
QCoro::Task<void> CallBloc::readAudioRoutes(QString callId) {
  const std::optional<callbridge::AudioRouteState> routes = router_.read();
  if (routes && isCurrent(callId) && !isClosed()) add(internal::AudioRouteUpdated{*routes});
  co_return;
}

// May be called repeatedly: a placed call takes the sound when it starts ringing, and
// onMediaConnected asks again for calls that have not.
void CallBloc::takeSound() {
  if (soundTaken_) return;
  soundTaken_ = true;
  router_.start();
}

// Readies the fields for another call, so anything still wanted from them must be taken out first.
// The lease, its runner and soundTaken_ are left alone, as teardown owns their ending.
void CallBloc::clearPerCallFields() {
  ringTimer_.cancel();
  connectTimer_.cancel();
  setStackCorner(calls::CallStackCorner::bottomRight);
  callId_.reset();
  ownSeed_.reset();
  peerSeed_.reset();
  peerUser_.reset();
  peerDevice_.reset();
  peerKeyVersion_ = 0;
  presses_.clear();
}

void CallBloc::startRingTimer() {
  // The timer only queues an event, which may still be waiting when the timer is cancelled; the
  // handler therefore checks the state again.
  ringTimer_ = deps_.clock->singleShot(kRingTimeout, [this] { add(internal::RingTimeoutFired{}); });
}

// Not cancelled when the media connects, because it must also end an active call whose peer never
// appears.
void CallBloc::startConnectTimer() {
  connectTimer_ = deps_.clock->singleShot(kConnectTimeout, [this] { add(internal::ConnectTimeoutFired{}); });
}

}  // namespace ravok::callscreens
