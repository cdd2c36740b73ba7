#pragma once
// What the server screens read of the voice channel holder and send it: the session's status and
// channel with the last refused join, a join request from a voice row, leaving from one's own user
// card, and the names of a server's channels after each read of its list (so a room whose channel
// went ends). The voice screens'
// holder serves it; until they land, the app's stand-in holder does.
//
// Main thread. Values, and one port.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "core/lifecycle/app_quit.h"
#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

enum class VoiceJoinRefusal { onCall, full, gone, failed, noFrameEncryption, microphoneBlocked };

struct VoiceChannelView {
  lifecycle::VoiceStatus status = lifecycle::VoiceStatus::out;
  std::optional<QString> channelId = {};
  std::optional<VoiceJoinRefusal> refusal = {};
  std::optional<QString> refusedChannelId = {};
  bool muted = false;
  bool deafened = false;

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

class VoiceChannels {
 public:
  virtual ~VoiceChannels() = default;
  virtual VoiceChannelView voiceState() const = 0;
  virtual void join(const VoiceChannelJoinRequested& request) = 0;
  virtual void leave() = 0;
  // The channels a ready list of the server holds, by id.
  virtual void channelsNarrowed(const QString& serverId, const QHash<QString, QString>& names) = 0;
  [[nodiscard]] virtual Subscription changes(std::function<void()> listener) = 0;
};

// The line of a refused join.
QString voiceRefusalLabel(const l10n::AppLocalizations& texts, VoiceJoinRefusal refusal);
// The one sharer by name, or how many share; none when nobody does.
std::optional<QString> sharingByOthersLine(const l10n::AppLocalizations& texts,
                                           const QList<sync::VoiceOccupant>& occupants);

}  // namespace ravok::servers
