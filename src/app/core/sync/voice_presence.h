#pragma once
// Who is in each voice channel right now ("voice_presence" events, fed by the router), and the
// nudge that tells the server screens a server's permissions may have changed
// ("server_permissions_changed", and every reconnection of the socket, which stands for any
// server). Rosters live until the service reports an empty one; a sign-out does not reset them.
//
// Main thread. Listeners are called after the change, with the new roster readable. Malformed
// payloads change nothing.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/base/broadcast.h"

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::sync {

struct VoiceOccupant {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  bool isSharing = false;
  bool cameraOn = false;
  bool serverMuted = false;
  bool isBot = false;
  bool operator==(const VoiceOccupant&) const = default;
  // The display name, else the username (each trimmed, when not blank), else "Someone".
  QString nameIn(const l10n::AppLocalizations& texts) const;
};
size_t qHash(const VoiceOccupant& occupant, size_t seed = 0);

// The channel and its occupants; none without a non-empty "channel_id".
std::optional<std::pair<QString, QList<VoiceOccupant>>> parseVoicePresence(const QJsonObject& payload);

class VoicePresenceStore {
 public:
  // The occupants parsed (also when the roster is unchanged); empty when nothing was applied.
  QList<VoiceOccupant> apply(const QJsonObject& payload);
  QList<VoiceOccupant> occupantsOf(const QString& channelId) const { return rosters_.value(channelId); }
  int occupantCountOf(const QString& channelId) const { return int(rosters_.value(channelId).size()); }
  [[nodiscard]] Subscription rosterChanges(std::function<void(const QString&)> listener) {
    return changes_.listen(std::move(listener));
  }

 private:
  QHash<QString, QList<VoiceOccupant>> rosters_;
  Broadcast<QString> changes_;
};

class ServerPermissionsNudge {
 public:
  // Emits "server_id" when it is a non-empty text.
  void apply(const QJsonObject& payload);
  // Emits none: any server.
  void reconnected() { nudges_.publish(std::nullopt); }
  // Real server ids only.
  [[nodiscard]] Subscription changes(std::function<void(const QString&)> listener);
  // That server's ids and every none.
  [[nodiscard]] Subscription about(const QString& serverId, std::function<void()> listener);
  // The nones only: the socket came back.
  [[nodiscard]] Subscription reconnects(std::function<void()> listener);

 private:
  Broadcast<std::optional<QString>> nudges_;
};

}  // namespace ravok::sync
