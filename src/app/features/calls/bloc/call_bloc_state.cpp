/*
 * Holds the value logic of the call state: building a changed copy, comparing, hashing and
 * choosing the failure line to show. The holder makes its next state with copyWith and drops it
 * when operator== finds it equal to the current one, so a field left out of the comparison would
 * change without being announced. The hash uses fewer fields than the comparison, and the text
 * functions only read the state.
 */
#include "features/calls/bloc/call_bloc_state.h"

#include <QHash>

#include "core/network/api_exception.h"

namespace ravok::callscreens {

// An absent field in the change means "keep", so it cannot also mean "empty"; that is why the
// failure and the mic hold have clear flags, which win when a new value is given too. A name or
// start time can be replaced here but not removed.
CallBlocState CallBlocState::copyWith(Change c) const {
  CallBlocState next = *this;
  if (c.session) next.session = std::move(*c.session);
  if (c.peerDisplayName) next.peerDisplayName = std::move(c.peerDisplayName);
  if (c.clearError) {
    next.failure.reset();
    next.failureRequest = nullptr;
  } else if (c.failure) {
    next.failure = c.failure;
    // The request always follows the failure. If connectFailed had one and micDenied is then set
    // without one, the old request is dropped, so its text cannot appear under the new failure.
    next.failureRequest = c.failureRequest.value_or(nullptr);
  }
  if (c.isMuted) next.isMuted = *c.isMuted;
  if (c.activeStartedAt) next.activeStartedAt = c.activeStartedAt;
  if (c.currentAudioRoute) next.currentAudioRoute = *c.currentAudioRoute;
  if (c.availableAudioRoutes) next.availableAudioRoutes = std::move(*c.availableAudioRoutes);
  if (c.share) next.share = std::move(*c.share);
  if (c.camera) next.camera = *c.camera;
  if (c.isReconnecting) next.isReconnecting = *c.isReconnecting;
  if (c.clearMicHold) {
    next.micHold.reset();
  } else if (c.micHold) {
    next.micHold = c.micHold;
  }
  return next;
}

bool CallBlocState::operator==(const CallBlocState& o) const {
  // The route lists compare element by element, in order.
  return session == o.session && peerDisplayName == o.peerDisplayName && failure == o.failure &&
         failureRequest == o.failureRequest && isMuted == o.isMuted && activeStartedAt == o.activeStartedAt &&
         currentAudioRoute == o.currentAudioRoute && availableAudioRoutes == o.availableAudioRoutes &&
         share == o.share && camera == o.camera && isReconnecting == o.isReconnecting && micHold == o.micHold;
}

// Equal states must hash equally, so a field may be added here only if operator== compares it too.
// The reverse is not needed: states that differ only in failureRequest, or in which share is
// running, hash alike and are told apart by the comparison.
size_t qHash(const CallBlocState& s, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, int(s.session.state));
  seed = combine(seed, s.session.conversationId.value_or(QString()));
  seed = combine(seed, s.session.callId.value_or(QString()));
  seed = combine(seed, s.session.selfUserId.value_or(QString()));
  seed = combine(seed, s.session.peerUserId.value_or(QString()));
  seed = combine(seed, s.session.peerDeviceId.value_or(-1));
  seed = combine(seed, int(s.session.endReason));
  seed = combine(seed, s.session.video);
  seed = combine(seed, s.peerDisplayName.value_or(QString()));
  seed = combine(seed, s.failure ? int(*s.failure) : -1);
  seed = combine(seed, s.isMuted);
  seed = combine(seed, s.activeStartedAt.value_or(-1));
  seed = combine(seed, int(s.currentAudioRoute));
  // The routes are mixed in list order, matching the ordered comparison above.
  for (CallAudioRoute route : s.availableAudioRoutes) seed = combine(seed, int(route));
  seed = combine(seed, s.share.running.has_value());
  seed = combine(seed, s.share.isPending);
  seed = combine(seed, s.camera.on);
  seed = combine(seed, s.camera.pending);
  seed = combine(seed, s.isReconnecting);
  seed = combine(seed, s.micHold ? int(s.micHold->restoreMuted) : -1);
  return seed;
}

// Ringing counts in both directions, so a device is on a call before anyone has answered.
bool onCall(calls::CallState state) {
  using calls::CallState;
  return state == CallState::outgoingRinging || state == CallState::incomingRinging || state == CallState::connecting ||
         state == CallState::active;
}

QString micDeniedLine(const l10n::AppLocalizations& texts) { return texts.text("callMicDeniedLine"); }

std::optional<QString> callFailureText(const l10n::AppLocalizations& texts, const CallBlocState& state) {
  if (!state.failure) return std::nullopt;
  // The request's own line is more exact and goes first; when it yields none, the text falls back
  // to the kind of failure.
  if (state.failureRequest) {
    if (std::optional<QString> line = network::requestFailureLine(texts, state.failureRequest)) return line;
  }
  switch (*state.failure) {
    case CallFailure::noIdentity:
      return texts.text("callFailureNoIdentity");
    case CallFailure::startFailed:
      return texts.text("callFailureStartFailed");
    case CallFailure::connectFailed:
      return texts.text("callFailureConnectFailed");
    case CallFailure::unreachable:
      return texts.text("callFailureUnreachable");
    case CallFailure::refused:
      return texts.text("callFailureRefused");
    case CallFailure::answerOffline:
      return texts.text("callFailureAnswerOffline");
    case CallFailure::endingUnsent:
      return texts.text("callFailureEndingUnsent");
    case CallFailure::networkLost:
      return texts.text("callFailureNetworkLost");
    case CallFailure::micDenied:
      return micDeniedLine(texts);
    case CallFailure::peerNeverJoined:
      return texts.text("callFailurePeerNeverJoined");
  }
  // Reached only by a value without a case above, which then shows no text.
  return std::nullopt;
}

}  // namespace ravok::callscreens
