#pragma once
// The one-to-one call as the call screens, the strip, the shell and the doorbell read it: the
// call's session as its state machine sees it, the peer's shown name, why it failed (with the
// failed request, whose line then speaks instead), the own microphone, audio route, share and
// camera, whether the room reconnects and the microphone's hold while audio focus is lost. An
// immutable value; the holder makes each next one with copyWith or afresh.
//
// copyWith keeps every field that is not given; a field cannot be set to none through it, except
// that `clearError` empties the failure and its request together, a given failure replaces both
// (a request not given becomes none) and a request given alone is ignored, and `clearMicHold`
// empties the hold. Two states are equal when all twelve fields are, the failure's request by
// identity.
//
// Any thread; pure. Never fails.

#include <QList>
#include <QString>
#include <exception>
#include <optional>

#include "core/callbridge/call_audio_route.h"
#include "core/calls/call_session.h"
#include "core/roommedia/device_picks.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/share_runner.h"
#include "l10n/app_localizations.h"

namespace ravok::callscreens {

using callbridge::CallAudioRoute;

enum class CallFailure {
  noIdentity,
  startFailed,
  connectFailed,
  unreachable,
  refused,
  answerOffline,
  endingUnsent,
  networkLost,
  micDenied,
  peerNeverJoined
};

struct CallBlocState {
  struct Change {
    std::optional<calls::CallSession> session = std::nullopt;
    std::optional<QString> peerDisplayName = std::nullopt;
    std::optional<CallFailure> failure = std::nullopt;
    std::optional<std::exception_ptr> failureRequest = std::nullopt;
    std::optional<bool> isMuted = std::nullopt;
    std::optional<qint64> activeStartedAt = std::nullopt;
    std::optional<CallAudioRoute> currentAudioRoute = std::nullopt;
    std::optional<QList<CallAudioRoute>> availableAudioRoutes = std::nullopt;
    std::optional<roommedia::LocalShareState> share = std::nullopt;
    std::optional<roommedia::LocalCameraState> camera = std::nullopt;
    std::optional<bool> isReconnecting = std::nullopt;
    std::optional<roommedia::MicHold> micHold = std::nullopt;
    bool clearError = false;
    bool clearMicHold = false;
  };

  calls::CallSession session;
  std::optional<QString> peerDisplayName;
  std::optional<CallFailure> failure;
  // The error that came with the failure; a failed server request's line is shown in its place.
  std::exception_ptr failureRequest;
  bool isMuted = false;
  // When the media connected, in ms since the epoch on the holder's clock.
  std::optional<qint64> activeStartedAt;
  CallAudioRoute currentAudioRoute = CallAudioRoute::earpiece;
  QList<CallAudioRoute> availableAudioRoutes{CallAudioRoute::earpiece, CallAudioRoute::speaker};
  roommedia::LocalShareState share;
  roommedia::LocalCameraState camera;
  bool isReconnecting = false;
  std::optional<roommedia::MicHold> micHold;

  CallBlocState copyWith(Change change) const;
  bool operator==(const CallBlocState& other) const;
};

size_t qHash(const CallBlocState& state, size_t seed = 0);

// Ringing either way, connecting or active.
bool onCall(calls::CallState state);

// The line for the state's failure, or none without one: a failed server request's line when the
// failure came with one, else the failure's own text.
std::optional<QString> callFailureText(const l10n::AppLocalizations& texts, const CallBlocState& state);
// "Ravok needs your microphone to make a call".
QString micDeniedLine(const l10n::AppLocalizations& texts);

}  // namespace ravok::callscreens
