/*
 * Defines the messages that drive the voice holder, gathered in one variant that its handler
 * takes. Requests from outside carry just what the holder can't read from its own state, such as a
 * channel, a source or a quality. Results don't come back through the events: they show in the
 * holder's state, apart from the callback of the share box. The internal ones bring timer, socket
 * and lease signals into the same stream, so they are handled like requests and may find the state
 * changed since they were sent.
 */
#pragma once
// The events of the voice channel's holder: those the views, the voice bar and the holder's
// sources send, and (in `internal`) those the holder sends itself from its timers and the held
// lease. Pure values; main thread.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/calls/room_presence.h"
#include "core/calls/settled_share_size.h"
#include "core/calls/share_publish_settings.h"
#include "core/network/ws_manager.h"
#include "core/roommedia/room_lease.h"
#include "core/roommedia/share_runner.h"
#include "core/roommedia/voice_channel_signaling_service.h"

namespace ravok::voice {

struct VoiceChannelJoinRequested {
  // The ids name the target; the names below are optional, and a moderator's move leaves the
  // channel's out when its lookup fails.
  QString channelId;
  QString serverId;
  bool muted = false;
  bool deafened = false;
  std::optional<QString> channelName = {};
  std::optional<QString> serverName = {};
};
struct VoiceChannelLeaveRequested {};
struct VoiceChannelMuteToggled {};
struct VoiceChannelDeafenToggled {};
struct VoiceChannelCameraToggled {};
struct VoiceChannelCameraFlipped {};
struct VoiceChannelRosterObserved {
  // Only the channel is named; the occupants aren't carried along.
  QString channelId;
};
struct VoiceChannelKeyReceived {
  roommedia::VoiceKeyEvent key;
};
struct VoiceChannelConnectionLost {};
struct VoiceChannelDisconnectedByModerator {
  roommedia::VoiceDisconnectOrder order;
};
struct VoiceChannelMovedByModerator {
  roommedia::VoiceMoveOrder order;
};
struct VoiceChannelMonitorsRequested {};
// Mobile builds only: the box opens (`onReady`) once the platform allows capturing.
struct VoiceChannelShareBoxRequested {
  // May be empty. It is called after the share state was put, and not at all when capturing is
  // refused.
  std::function<void()> onReady;
  roommedia::ShareRefusalHome refusalHome = roommedia::ShareRefusalHome::surface;
};
struct VoiceChannelShareRequested {
  // None starts the phone share, and withSound is then not read.
  std::optional<QString> sourceId = {};
  bool withSound = false;
  calls::ShareQuality quality = calls::ShareQuality::clear;
  // Copied onto a refused result. One at home on the bar clears itself after a few seconds, one on
  // the surface has no such timer.
  roommedia::ShareRefusalHome refusalHome = roommedia::ShareRefusalHome::surface;
};
struct VoiceChannelShareMonitorRequested {
  QString sourceId;
};
struct VoiceChannelShareQualityRequested {
  calls::ShareQuality quality = calls::ShareQuality::clear;
};
struct VoiceChannelShareSoundRequested {
  bool withSound = false;
};
struct VoiceChannelShareStopRequested {};
struct VoiceChannelClosedByServer {
  QString channelId;
};
// Whenever a server's channel list arrives: every channel of it by id, of every kind.
struct VoiceChannelChannelsNarrowed {
  QString serverId;
  QHash<QString, QString> names;
};

// Sent by the holder alone.
namespace internal {
struct RoomRestarted {
  // Names the lease the signal came from, so that one from an earlier lease can be told from the
  // held one.
  std::shared_ptr<roommedia::RoomLease> lease;
};
struct RotateNow {};
struct RotationApply {};
struct SocketStateChanged {
  network::WsConnectionState state = network::WsConnectionState::Disconnected;
};
struct RejoinWindowEnded {};
struct CallRoomJoined {};
struct ReconnectingChanged {
  bool reconnecting = false;
};
// Can arrive after the refusal is already gone, in which case nothing is put.
struct ShareRefusalExpired {};
struct ShareResized {
  // Measured before the event is handled, so the share may have stopped by then; the handler
  // checks that first.
  calls::ShareFrameSize size;
};
struct ScreenLockChanged {
  bool locked = false;
};
struct AudioFocusChanged {
  bool lost = false;
};
struct LeaseEnded {
  // Holding the lease here keeps it alive until the event was handled, so comparing it with the
  // held one stays meaningful.
  std::shared_ptr<roommedia::RoomLease> lease;
  roommedia::LeaseEnd end;
};
struct RoomEnded {
  calls::RoomEnding ending = calls::RoomEnding::ejected;
};
}  // namespace internal

using VoiceChannelEvent = std::variant<
    VoiceChannelJoinRequested, VoiceChannelLeaveRequested, VoiceChannelMuteToggled, VoiceChannelDeafenToggled,
    VoiceChannelCameraToggled, VoiceChannelCameraFlipped, VoiceChannelRosterObserved, VoiceChannelKeyReceived,
    VoiceChannelConnectionLost, VoiceChannelDisconnectedByModerator, VoiceChannelMovedByModerator,
    VoiceChannelMonitorsRequested, VoiceChannelShareBoxRequested, VoiceChannelShareRequested,
    VoiceChannelShareMonitorRequested, VoiceChannelShareQualityRequested, VoiceChannelShareSoundRequested,
    VoiceChannelShareStopRequested, VoiceChannelClosedByServer, VoiceChannelChannelsNarrowed, internal::RoomRestarted,
    internal::RotateNow, internal::RotationApply, internal::SocketStateChanged, internal::RejoinWindowEnded,
    internal::CallRoomJoined, internal::ReconnectingChanged, internal::ShareRefusalExpired, internal::ShareResized,
    internal::ScreenLockChanged, internal::AudioFocusChanged, internal::LeaseEnded, internal::RoomEnded>;

}  // namespace ravok::voice
