/*
 * Keeps a copy of the call session and the peer's name, and translates the session's state for
 * three kinds of reader. With a bloc, its state changes are copied in and requests go to it as
 * events, so the copy moves once the bloc reports back. Without one, a request applies its event
 * to the copy directly. Readers hear through the changed signal for a session or name, through
 * state listeners for a new state, and through the toggle stream, which is fed while a bloc is
 * followed.
 */
#include "app/call_holders.h"

#include "core/navigation/router.h"
#include "features/calls/bloc/call_bloc.h"

namespace ravok::app {

CallStateHolder::CallStateHolder(navigation::Router& router, std::shared_ptr<callscreens::CallBloc> bloc)
    : router_(&router), bloc_(std::move(bloc)) {
  if (!bloc_) return;
  QObject::connect(bloc_.get(), &callscreens::CallBloc::stateChanged, this, &CallStateHolder::follow);
  // The signal reports later changes only, so the bloc's present state is copied in here.
  follow();
}

CallStateHolder::~CallStateHolder() = default;

void CallStateHolder::stopFollowing() {
  if (!bloc_) return;
  // The bloc may have other owners and go on emitting after the reset, and follow() reads bloc_
  // without a check, so the connection must go first. The last session and name stay.
  QObject::disconnect(bloc_.get(), nullptr, this, nullptr);
  bloc_.reset();
}

void CallStateHolder::follow() {
  const callscreens::CallBlocState& s = bloc_->state();
  // The name first, so that followers told of the new session read the peer it belongs to.
  setPeerName(s.peerDisplayName.value_or(QString()));
  setSession(s.session);
  // Taken after setSession(), since the status comes from the stored session while mute and hold
  // come from the bloc. A mute with an unchanged session passes setSession() silently but is still
  // published below.
  const roommedia::CallToggleState toggle = toggleState();
  if (toggle == lastToggle_) return;
  lastToggle_ = toggle;
  toggles_.publish(toggle);
}

roommedia::CallToggleState CallStateHolder::toggleState() const {
  roommedia::CallToggleState toggle;
  switch (session_.state) {
    case calls::CallState::idle:
      toggle.status = roommedia::CallToggleStatus::idle;
      break;
    case calls::CallState::outgoingRinging:
      toggle.status = roommedia::CallToggleStatus::outgoingRinging;
      break;
    case calls::CallState::incomingRinging:
      toggle.status = roommedia::CallToggleStatus::incomingRinging;
      break;
    case calls::CallState::connecting:
      toggle.status = roommedia::CallToggleStatus::connecting;
      break;
    case calls::CallState::active:
      toggle.status = roommedia::CallToggleStatus::active;
      break;
    case calls::CallState::ended:
      toggle.status = roommedia::CallToggleStatus::ended;
      break;
  }
  // Without a bloc, mute and hold keep their default values.
  if (bloc_) {
    toggle.muted = bloc_->state().isMuted;
    toggle.micHold = bloc_->state().micHold;
  }
  return toggle;
}

void CallStateHolder::toggleMute() {
  if (bloc_) bloc_->add(callscreens::CallToggleMute{});
}

void CallStateHolder::setSession(calls::CallSession session) {
  if (session == session_) return;
  // Compared before the move overwrites the old session. Going from connecting to active reaches
  // both the signal and the state listeners; a session that differs elsewhere while active reaches
  // the signal alone.
  const bool stateChanged = session.state != session_.state;
  session_ = std::move(session);
  emit changed();
  if (stateChanged) states_.notify(callState());
}

void CallStateHolder::setPeerName(QString name) {
  if (name == peerName_) return;
  peerName_ = std::move(name);
  emit changed();
}

home::CallSource::State CallStateHolder::state() const {
  switch (session_.state) {
    case calls::CallState::idle:
      return State::idle;
    case calls::CallState::incomingRinging:
      return State::incomingRinging;
    case calls::CallState::outgoingRinging:
      return State::outgoingRinging;
    case calls::CallState::connecting:
      return State::connecting;
    case calls::CallState::active:
      return State::active;
    case calls::CallState::ended:
      return State::ended;
  }
  // Reached only by a value outside the enumeration, which then reads as no call.
  return State::idle;
}

lifecycle::CallSessionState CallStateHolder::callState() const {
  switch (session_.state) {
    case calls::CallState::idle:
      return lifecycle::CallSessionState::idle;
    case calls::CallState::incomingRinging:
      return lifecycle::CallSessionState::incomingRinging;
    case calls::CallState::outgoingRinging:
      return lifecycle::CallSessionState::outgoingRinging;
    case calls::CallState::connecting:
      return lifecycle::CallSessionState::connecting;
    case calls::CallState::active:
      return lifecycle::CallSessionState::active;
    case calls::CallState::ended:
      return lifecycle::CallSessionState::ended;
  }
  return lifecycle::CallSessionState::idle;
}

void CallStateHolder::returnToCall() {
  // The router is held by a weak pointer, so once it is destroyed this does nothing.
  if (router_) router_->push(kActiveCall);
}

void CallStateHolder::requestHangUp() {
  // Ringing in is declined, ringing out cancelled, a connecting or running call hung up.
  if (bloc_) {
    bloc_->add(callscreens::CallHangup{});
    return;
  }
  // From here on there is no bloc, so the calls below take their local branch. A call that is idle
  // or already ended is left alone.
  switch (session_.state) {
    case calls::CallState::incomingRinging:
      declineIncoming();
      return;
    case calls::CallState::outgoingRinging:
      cancelOutgoing();
      return;
    case calls::CallState::connecting:
    case calls::CallState::active:
      hangUp();
      return;
    case calls::CallState::idle:
    case calls::CallState::ended:
      return;
  }
}

void CallStateHolder::cancelOutgoing() {
  if (bloc_) {
    bloc_->add(callscreens::CallCancelOutgoing{});
  } else {
    // apply() returns a result from which only the session is used. If the event leaves the
    // session equal, setSession() tells no one.
    setSession(session_.apply(calls::CallEventLocalCancel{}).session);
  }
}

void CallStateHolder::declineIncoming() {
  if (bloc_) {
    bloc_->add(callscreens::CallDeclineIncoming{});
  } else {
    setSession(session_.apply(calls::CallEventLocalDecline{}).session);
  }
}

void CallStateHolder::hangUp() {
  // A block calls this directly, without passing through requestHangUp(), so the choice between
  // bloc and local session is made here as well.
  if (bloc_) {
    bloc_->add(callscreens::CallHangup{});
  } else {
    setSession(session_.apply(calls::CallEventLocalHangup{}).session);
  }
}

}  // namespace ravok::app
