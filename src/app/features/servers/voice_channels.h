#pragma once
// What the server screens read of the voice channel holder and send it: the session's status and
// channel with the last refused join, a join request from a voice row, leaving from one's own user
// card, and the names of a server's channels after each read of its list (so a room whose channel
// went ends), and the live room of the channel the user is in, which the rosters under its row
// read for mute, deafen and speaking. The voice screens' holder serves it.
//
// Main thread. Values, and one port.

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/lifecycle/app_quit.h"
#include "core/roommedia/room_view.h"
#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"
#include "shared/voice/voice_lines.h"

namespace ravok::servers {

using voice::VoiceJoinRefusal;

struct VoiceChannelView {
  lifecycle::VoiceStatus status = lifecycle::VoiceStatus::out;
  std::optional<QString> channelId = {};
  std::optional<VoiceJoinRefusal> refusal = {};
  std::optional<QString> refusedChannelId = {};
  bool muted = false;
  bool deafened = false;
  // The signed-in user's id the holder joined with; none while out.
  std::optional<QString> selfUserId = {};

  // Connecting to, in, or lost from that channel.
  bool isIn(const QString& id) const;
  bool connecting() const { return status == lifecycle::VoiceStatus::connecting; }
  bool operator==(const VoiceChannelView&) const = default;
};

struct VoiceChannelJoinRequested {
  QString channelId = {};
  QString serverId;
  QString channelName;
  std::optional<QString> serverName = {};
  bool muted = false;
  bool deafened = false;
  bool operator==(const VoiceChannelJoinRequested&) const = default;
};

// The room of a selected voice channel as the voice screens make it: their view (a QML file) and
// a model for the channel, owned by `parent`. None: the workspace shows a stand-in.
struct VoicePanes {
  QUrl view;
  std::function<QObject*(const QString& channelId, const QString& channelName, const QString& serverId,
                         QObject* parent)>
      make;
  // The voice bar at the foot of a server's channel column: its view (a QML file taking the model
  // as `viewModel`) and a model for the server, owned by `parent`, that opens its channel through
  // `select` (the channel's id and the bar's title). None: the column has no bar.
  QUrl barView = {};
  std::function<QObject*(const QString& serverId,
                         std::function<void(const QString& channelId, const QString& title)> select, QObject* parent)>
      makeBar = {};
};

class VoiceChannels {
 public:
  virtual ~VoiceChannels() = default;
  virtual VoiceChannelView voiceState() const = 0;
  virtual void join(const VoiceChannelJoinRequested& request) = 0;
  virtual void leave() = 0;
  // The channels a ready list of the server holds, by id.
  virtual void channelsNarrowed(const QString& serverId, const QHash<QString, QString>& names) = 0;
  // The live room's view of that channel while the user is in it (connecting, in or lost); null
  // otherwise. A view lives as long as the holder.
  virtual roommedia::RoomView* roomOf(const QString& channelId) = 0;
  [[nodiscard]] virtual Subscription changes(std::function<void()> listener) = 0;
};

// The line of a refused join, and the one sharer by name or how many share.
using voice::sharingByOthersLine;
using voice::voiceRefusalLabel;

}  // namespace ravok::servers
