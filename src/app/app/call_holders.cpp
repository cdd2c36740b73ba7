#include "app/call_holders.h"

#include "core/navigation/router.h"

namespace ravok::app {

void CallStateHolder::setSession(calls::CallSession session) {
  if (session == session_) return;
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
  if (router_) router_->push(kActiveCall);
}

void CallStateHolder::requestHangUp() {
  // Ringing in is declined, ringing out cancelled, a connecting or running call hung up.
  switch (session_.state) {
    case calls::CallState::incomingRinging:
      setSession(session_.apply(calls::CallEventLocalDecline{}).session);
      return;
    case calls::CallState::outgoingRinging:
      setSession(session_.apply(calls::CallEventLocalCancel{}).session);
      return;
    case calls::CallState::connecting:
    case calls::CallState::active:
      setSession(session_.apply(calls::CallEventLocalHangup{}).session);
      return;
    case calls::CallState::idle:
    case calls::CallState::ended:
      return;
  }
}

}  // namespace ravok::app
