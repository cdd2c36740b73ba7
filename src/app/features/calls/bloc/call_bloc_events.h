#pragma once
// The events of the call holder: those the screens, the shell and other rooms add (public), and
// those the holder adds itself from its subscriptions, timers and waits (internal). Each is an
// immutable value.
//
// Any thread; plain values.

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/callbridge/call_audio_route.h"
#include "core/calls/settled_share_size.h"
#include "core/calls/share_publish_settings.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/room_lease.h"
#include "features/calls/bloc/call_bloc_state.h"

namespace ravok::callscreens {

struct CallPlaceCall {
  QString conversationId;
  QString peerUserId;
  std::optional<QString> peerDisplayName;
  bool video = false;
};
struct CallAcceptIncoming {};
struct CallDeclineIncoming {
  // The native call service already sent the decline itself.
  bool alreadySent = false;
};
struct CallCancelOutgoing {};
struct CallHangup {};
struct CallToggleMute {};
struct CallSetAudioRoute {
  CallAudioRoute route = CallAudioRoute::earpiece;
};
struct CallReset {};
struct CallClearError {};
struct CallSetPeerDisplayName {
  QString name;
};
struct CallMonitorsRequested {};
struct CallShareBoxRequested {
  // Opens the share box; called only when nothing refused it.
  std::function<void()> openBox;
};
struct CallShareRequested {
  std::optional<QString> sourceId;  // none: a phone-wide share
  bool sound = false;
  calls::ShareQuality quality = calls::ShareQuality::clear;
};
struct CallShareSoundRequested {
  bool on = false;
};
struct CallShareMonitorRequested {
  QString sourceId;
};
struct CallShareQualityRequested {
  calls::ShareQuality quality = calls::ShareQuality::clear;
};
struct CallShareStopRequested {};
struct CallCameraToggled {};
struct CallCameraFlipped {};
struct CallMicSettingsRequested {};

namespace internal {

struct SignalingControlReceived {
  roommedia::CallControlEvent control;
};
struct SignalingInviteReceived {
  roommedia::CallSignalEvent signal;
};
struct RingRefused {
  QString callId;
  // "PEER_BLOCKED": one of the two blocked the other.
  bool blocked = false;
};
struct RingTimeoutFired {};
struct ConnectTimeoutFired {};
struct MediaConnected {};
struct MediaError {
  CallFailure failure = CallFailure::connectFailed;
  std::exception_ptr error;
  // The call that failed: a failure of an earlier call must not end the next one.
  QString callId;
};
struct MediaLost {};
struct LeaseEnded {
  std::shared_ptr<roommedia::RoomLease> lease;
  roommedia::LeaseEnd end;
};
struct PeerLeftRoom {};
struct ReconnectingChanged {
  bool reconnecting = false;
};
struct ScreenLockChanged {
  bool locked = false;
};
struct AudioFocusChanged {
  bool lost = false;
};
struct AudioRouteUpdated {
  callbridge::AudioRouteState routes;
};
struct ShareResized {
  calls::ShareFrameSize size;
};

}  // namespace internal

using CallBlocEvent =
    std::variant<CallPlaceCall, CallAcceptIncoming, CallDeclineIncoming, CallCancelOutgoing, CallHangup, CallToggleMute,
                 CallSetAudioRoute, internal::AudioRouteUpdated, CallReset, CallClearError, CallSetPeerDisplayName,
                 CallMonitorsRequested, CallShareBoxRequested, CallShareRequested, CallShareSoundRequested,
                 CallShareMonitorRequested, CallShareQualityRequested, CallShareStopRequested, internal::ShareResized,
                 CallCameraToggled, CallCameraFlipped, CallMicSettingsRequested, internal::SignalingControlReceived,
                 internal::SignalingInviteReceived, internal::RingRefused, internal::MediaConnected,
                 internal::MediaError, internal::MediaLost, internal::LeaseEnded, internal::PeerLeftRoom,
                 internal::ConnectTimeoutFired, internal::ReconnectingChanged, internal::ScreenLockChanged,
                 internal::AudioFocusChanged, internal::RingTimeoutFired>;

}  // namespace ravok::callscreens
