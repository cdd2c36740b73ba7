#pragma once
// A one-to-one call as one immutable value, changed only by the pure function CallSession::apply:
// an event in, the next session and at most one call control to send out. No input or output, no
// clock, no state of its own; the call state holder feeds it every event and sends the effect.
//
// Received controls name their sender. Only the peer may change the call with them; while this
// device is still ringing in, the own user (another of its devices answering the same call) may
// also settle it. A control from anybody else leaves the session unchanged.
//
// Threads: any; pure. Never fails.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

namespace ravok::calls {

enum class CallState { idle, outgoingRinging, incomingRinging, connecting, active, ended };

enum class CallEndReason {
  none,
  connectFailed,
  refused,
  unreachable,
  micDenied,
  ringTimeout,
  hungUp,
  busy,
  declined,
  cancelled,
  networkLost
};

struct CallEventPlaceCall {
  QString conversationId;
  QString peerUserId;
  QString selfUserId;
  QString callId;
  bool video = false;
};
struct CallEventIncomingInvite {
  QString conversationId;
  QString fromUser;
  qint64 fromDevice = 0;
  QString callId;
  bool video = false;
};
struct CallEventLocalAccept {};
struct CallEventLocalDecline {};
struct CallEventLocalCancel {};
struct CallEventLocalHangup {};
// Received controls, with the user that sent them.
struct CallEventRemoteAccept {
  QString fromUser;
};
struct CallEventRemoteDecline {
  QString fromUser;
};
struct CallEventRemoteBusy {
  QString fromUser;
};
struct CallEventRemoteCancel {
  QString fromUser;
};
struct CallEventRemoteHangup {
  QString fromUser;
};
struct CallEventRingTimeout {};
struct CallEventRingRefused {};
struct CallEventPeerUnreachable {};
struct CallEventMicDenied {};
struct CallEventConnectFailed {};
struct CallEventConnected {};
struct CallEventMediaLost {};

using CallEvent =
    std::variant<CallEventPlaceCall, CallEventIncomingInvite, CallEventLocalAccept, CallEventLocalDecline,
                 CallEventLocalCancel, CallEventLocalHangup, CallEventRemoteAccept, CallEventRemoteDecline,
                 CallEventRemoteBusy, CallEventRemoteCancel, CallEventRemoteHangup, CallEventRingTimeout,
                 CallEventRingRefused, CallEventPeerUnreachable, CallEventMicDenied, CallEventConnectFailed,
                 CallEventConnected, CallEventMediaLost>;

// A call control for the peer, sent under the holder's current call id.
struct CallControlTo {
  QString conversationId;
  QString userId;
  bool operator==(const CallControlTo&) const = default;
};
struct NoSideEffect {
  bool operator==(const NoSideEffect&) const = default;
};
struct SendCallAccept : CallControlTo {};
struct SendCallDecline : CallControlTo {};
struct SendCallBusy : CallControlTo {};
struct SendCallCancel : CallControlTo {};
struct SendCallHangup : CallControlTo {};
using CallSideEffect =
    std::variant<NoSideEffect, SendCallAccept, SendCallDecline, SendCallBusy, SendCallCancel, SendCallHangup>;

struct CallTransition;

struct CallSession {
  CallState state = CallState::idle;
  std::optional<QString> conversationId;
  std::optional<QString> callId;
  std::optional<QString> selfUserId;
  std::optional<QString> peerUserId;
  std::optional<qint64> peerDeviceId;
  CallEndReason endReason = CallEndReason::none;
  bool video = false;

  CallTransition apply(const CallEvent& event) const;

  bool operator==(const CallSession&) const = default;
};

struct CallTransition {
  CallSession session;
  CallSideEffect effect;
  bool operator==(const CallTransition&) const = default;
};

}  // namespace ravok::calls
