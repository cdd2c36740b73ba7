#pragma once
// Where the user stands in the voice channels: the one state value of the voice channel's holder,
// replaced by changed copies and compared field by field. A new channel always gets a newly built
// value; a copy keeps the channel, the server and a refusal shown for a join (only a newly built
// value drops them).
//
// Pure values; any thread.

#include <QString>
#include <optional>

#include "core/roommedia/device_picks.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/share_runner.h"
#include "shared/voice/voice_lines.h"

namespace ravok::voice {

// closed: the channel was deleted while the user was in it.
enum class VoiceChannelStatus { out, connecting, inChannel, lost, closed };

// What a copy changes; a field left out keeps its value. `clearMicHold` drops the hold;
// `isSharePending` and `clearShareRefusal` apply to the share after `share`.
struct VoiceChannelChange {
  std::optional<roommedia::LocalCameraState> camera = {};
  std::optional<QString> channelName = {};
  bool clearMicHold = false;
  bool clearShareRefusal = false;
  std::optional<bool> isDeafened = {};
  std::optional<bool> isMuted = {};
  std::optional<bool> isReconnecting = {};
  std::optional<bool> isServerMuted = {};
  std::optional<bool> isSharePending = {};
  std::optional<roommedia::MicHold> micHold = {};
  std::optional<VoiceJoinRefusal> refusal = {};
  std::optional<QString> refusedChannelId = {};
  std::optional<roommedia::LocalShareState> share = {};
  std::optional<VoiceChannelStatus> status = {};
};

struct VoiceChannelState {
  VoiceChannelStatus status = VoiceChannelStatus::out;
  std::optional<QString> channelId;
  std::optional<QString> channelName;
  std::optional<QString> serverId;
  std::optional<QString> serverName;
  bool isMuted = false;
  // While connecting or in the channel: the room reconnects; while lost: a rejoin is still wanted.
  bool isReconnecting = false;
  std::optional<VoiceJoinRefusal> refusal;
  std::optional<QString> refusedChannelId;
  roommedia::LocalShareState share;
  roommedia::LocalCameraState camera;
  std::optional<roommedia::MicHold> micHold;
  bool isServerMuted = false;
  bool isDeafened = false;

  // The out state, also the initial one.
  static VoiceChannelState out() { return {}; }
  // Connecting to a channel: everything else as in the out state.
  static VoiceChannelState connectingTo(QString channelId, std::optional<QString> channelName,
                                        std::optional<QString> serverId, std::optional<QString> serverName, bool muted,
                                        bool deafened);

  VoiceChannelState copyWith(const VoiceChannelChange& change) const;
  // `status` with this channel and server (ids and names), everything else as in the out state.
  VoiceChannelState keepingChannelAs(VoiceChannelStatus status) const;

  // Connecting to, in or lost from that channel.
  bool isIn(const QString& id) const;
  // Connecting, in the channel, lost or closed.
  bool showsBar() const;
  // Connecting or in the channel; while lost, whether a rejoin is still wanted.
  bool isSessionUp() const;
  bool isSharing() const { return share.running.has_value(); }
  // Connecting, in the channel or lost.
  bool isActive() const;

  bool operator==(const VoiceChannelState&) const = default;
};

}  // namespace ravok::voice
