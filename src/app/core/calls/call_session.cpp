/*
 * Decides the next step of a call from its current state and one event. CallSession::apply settles
 * invites and placed calls first, because they bring their own ids and can start a call from an
 * empty session. Other events need a known conversation and peer, and are then dispatched by type
 * to a handler that tests the state. An event that does not fit the state gives back the same
 * session with no effect. The helpers work on copies, so an ended session keeps its ids until the
 * next call replaces it.
 */
#include "core/calls/call_session.h"

namespace ravok::calls {

namespace {

// Joins the call operators of several lambdas into one overload set, so std::visit picks the
// handler by event type. An event type without a handler does not compile.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

CallTransition unchanged(const CallSession& s) { return {s, NoSideEffect{}}; }

CallSession endedWith(CallSession s, CallEndReason reason) {
  s.state = CallState::ended;
  s.endReason = reason;
  return s;
}

// Clears the end reason as well, so a session that has not ended carries none.
CallSession movedTo(CallSession s, CallState state) {
  s.state = state;
  s.endReason = CallEndReason::none;
  return s;
}

// A new call's session, before the users are known.
CallSession ringing(CallState state, const QString& conversationId, const QString& callId, bool video) {
  // Starts from a default session rather than the previous one, so the old peer device and end
  // reason cannot carry over into the new call.
  CallSession next;
  next.state = state;
  next.conversationId = conversationId;
  next.callId = callId;
  next.video = video;
  return next;
}

CallTransition onInvite(const CallSession& s, const CallEventIncomingInvite& invite) {
  if (s.state == CallState::idle || s.state == CallState::ended) {
    CallSession next = ringing(CallState::incomingRinging, invite.conversationId, invite.callId, invite.video);
    // The invite does not say who the own user is, so this is carried over from the old session;
    // mayControl and the glare check need it.
    next.selfUserId = s.selfUserId;
    next.peerUserId = invite.fromUser;
    next.peerDeviceId = invite.fromDevice;
    return {next, NoSideEffect{}};
  }
  // Glare: both sides called each other. The lower user id keeps its call; both meet in it.
  const bool glare = s.state == CallState::outgoingRinging && s.conversationId && s.selfUserId &&
                     invite.conversationId == *s.conversationId && s.peerUserId && invite.fromUser == *s.peerUserId &&
                     *s.selfUserId != invite.fromUser;
  if (glare) {
    CallSession next = movedTo(s, CallState::connecting);
    next.peerDeviceId = invite.fromDevice;
    // Both sides must reach the same call id without another message. If "bob" called and gets an
    // invite from "alice", the comparison is positive and he takes her call id and video flag; on
    // her side it is negative and she keeps her own.
    if (QString::compare(*s.selfUserId, invite.fromUser, Qt::CaseSensitive) > 0) {
      next.callId = invite.callId;
      next.video = invite.video;
    }
    // Both sides accept at once. The peer's accept then finds this session already connecting and
    // changes nothing.
    return {next, SendCallAccept{{*s.conversationId, *s.peerUserId}}};
  }
  // The running call stays as it is; the busy answer goes to the conversation and user of the new
  // invite, not to the current peer.
  return {s, SendCallBusy{{invite.conversationId, invite.fromUser}}};
}

CallTransition onPlaceCall(const CallSession& s, const CallEventPlaceCall& place) {
  if (s.state != CallState::idle && s.state != CallState::ended) return unchanged(s);
  CallSession next = ringing(CallState::outgoingRinging, place.conversationId, place.callId, place.video);
  next.selfUserId = place.selfUserId;
  next.peerUserId = place.peerUserId;
  return {next, NoSideEffect{}};
}

// A received control counts only from the peer, or, while ringing in, from the own user.
bool mayControl(const CallSession& s, const QString& fromUser) {
  // Reads the peer without a check, so it may be called only after apply has made sure there is
  // one.
  if (fromUser == *s.peerUserId) return true;
  return s.state == CallState::incomingRinging && s.selfUserId && fromUser == *s.selfUserId;
}

}  // namespace

CallTransition CallSession::apply(const CallEvent& event) const {
  if (const auto* invite = std::get_if<CallEventIncomingInvite>(&event)) return onInvite(*this, *invite);
  // Placing a call brings its own conversation and peer, so it is decided before the check below.
  if (const auto* place = std::get_if<CallEventPlaceCall>(&event)) return onPlaceCall(*this, *place);
  // From here on the conversation and peer can be read without further checks, here and in
  // mayControl.
  if (!conversationId || !peerUserId) return unchanged(*this);

  const CallSession& s = *this;
  const CallControlTo peer{*conversationId, *peerUserId};
  const auto end = [&](CallEndReason reason) { return CallTransition{endedWith(s, reason), NoSideEffect{}}; };
  const auto endSending = [&](CallEndReason reason, CallSideEffect effect) {
    return CallTransition{endedWith(s, reason), std::move(effect)};
  };
  // Runs the handler's decision only when the sender may control the call; otherwise the session
  // stays as it is.
  const auto remote = [&](const QString& fromUser, auto then) {
    return mayControl(s, fromUser) ? then() : unchanged(s);
  };
  const bool outgoing = state == CallState::outgoingRinging;
  const bool incoming = state == CallState::incomingRinging;
  const bool connecting = state == CallState::connecting;
  const bool live = connecting || state == CallState::active;

  // The first two handlers are not reached, as both events returned above, but std::visit needs
  // one for every alternative.
  return std::visit(
      Overloaded{
          [&](const CallEventPlaceCall&) { return unchanged(s); },
          [&](const CallEventIncomingInvite&) { return unchanged(s); },
          [&](const CallEventLocalAccept&) {
            return incoming ? CallTransition{movedTo(s, CallState::connecting), SendCallAccept{peer}} : unchanged(s);
          },
          [&](const CallEventLocalDecline&) {
            return incoming ? endSending(CallEndReason::declined, SendCallDecline{peer}) : unchanged(s);
          },
          [&](const CallEventLocalCancel&) {
            // Before the peer has accepted, this is a cancel; while connecting it becomes a
            // hangup. An active call ignores it and ends only through the local hangup below, as
            // far as the user's own actions go.
            if (outgoing) return endSending(CallEndReason::cancelled, SendCallCancel{peer});
            if (connecting) return endSending(CallEndReason::hungUp, SendCallHangup{peer});
            return unchanged(s);
          },
          [&](const CallEventLocalHangup&) {
            if (outgoing) return endSending(CallEndReason::cancelled, SendCallCancel{peer});
            if (live) return endSending(CallEndReason::hungUp, SendCallHangup{peer});
            return unchanged(s);
          },
          [&](const CallEventRemoteAccept& e) {
            return remote(e.fromUser, [&] {
              if (outgoing) return CallTransition{movedTo(s, CallState::connecting), NoSideEffect{}};
              // Typically another device of the own user took the call, so this one stops ringing
              // with no reason and sends nothing. The same holds for decline and busy below.
              if (incoming) return end(CallEndReason::none);
              return unchanged(s);
            });
          },
          [&](const CallEventRemoteDecline& e) {
            return remote(e.fromUser, [&] {
              if (outgoing) return end(CallEndReason::declined);
              if (incoming) return end(CallEndReason::none);
              return unchanged(s);
            });
          },
          [&](const CallEventRemoteBusy& e) {
            return remote(e.fromUser, [&] {
              if (outgoing) return end(CallEndReason::busy);
              if (incoming) return end(CallEndReason::none);
              return unchanged(s);
            });
          },
          [&](const CallEventRemoteCancel& e) {
            // Connecting counts too: a cancel can cross this device's accept on its way and must
            // still end the call.
            return remote(e.fromUser,
                          [&] { return incoming || connecting ? end(CallEndReason::hungUp) : unchanged(s); });
          },
          [&](const CallEventRemoteHangup& e) {
            return remote(e.fromUser,
                          [&] { return outgoing || incoming || live ? end(CallEndReason::hungUp) : unchanged(s); });
          },
          [&](const CallEventRingTimeout&) {
            // Only the calling side tells the peer; the ringing side just stops.
            if (outgoing) return endSending(CallEndReason::ringTimeout, SendCallCancel{peer});
            if (incoming) return end(CallEndReason::ringTimeout);
            return unchanged(s);
          },
          [&](const CallEventRingRefused&) { return outgoing ? end(CallEndReason::refused) : unchanged(s); },
          [&](const CallEventPeerUnreachable&) { return outgoing ? end(CallEndReason::unreachable) : unchanged(s); },
          [&](const CallEventMicDenied&) {
            // The control sent follows the phase: cancel for an unanswered own call, decline for
            // an unanswered incoming one, hangup once accepted. An active call is left alone here,
            // while a connect failure below ends that too.
            if (outgoing) return endSending(CallEndReason::micDenied, SendCallCancel{peer});
            if (incoming) return endSending(CallEndReason::micDenied, SendCallDecline{peer});
            if (connecting) return endSending(CallEndReason::micDenied, SendCallHangup{peer});
            return unchanged(s);
          },
          [&](const CallEventConnectFailed&) {
            if (outgoing) return endSending(CallEndReason::connectFailed, SendCallCancel{peer});
            if (incoming) return endSending(CallEndReason::connectFailed, SendCallDecline{peer});
            if (live) return endSending(CallEndReason::connectFailed, SendCallHangup{peer});
            return unchanged(s);
          },
          [&](const CallEventConnected&) {
            // Accepted only while connecting, so a late report cannot revive an ended call.
            return connecting ? CallTransition{movedTo(s, CallState::active), NoSideEffect{}} : unchanged(s);
          },
          [&](const CallEventMediaLost&) {
            return live ? endSending(CallEndReason::networkLost, SendCallHangup{peer}) : unchanged(s);
          },
      },
      event);
}

}  // namespace ravok::calls
