/*
 * Turns voice and permission events into stored rosters and change signals. A presence payload is
 * parsed into a channel and its occupants, compared with the stored roster and published only when
 * something differs. A permission payload becomes a server id, and a reconnection an empty
 * optional, on one shared broadcast. The three subscription methods of the nudge filter that
 * broadcast, each for its own kind of listener.
 */
#include "core/sync/voice_presence.h"

#include <QHashFunctions>
#include <QJsonArray>

#include "l10n/app_localizations.h"

namespace ravok::sync {
namespace {

std::optional<QString> textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// Only a JSON true counts: a missing member, a null, the number 1 and the text "true" all give
// false.
bool exactlyTrue(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}

}  // namespace

QString VoiceOccupant::nameIn(const l10n::AppLocalizations& texts) const {
  if (displayName && !displayName->trimmed().isEmpty()) return displayName->trimmed();
  if (username && !username->trimmed().isEmpty()) return username->trimmed();
  return texts.text("voiceOccupantSomeone");
}

// Mixes in the same fields that the defaulted operator== compares. The has_value() parts tell an
// absent name from an empty one, which value_or alone would hash alike.
size_t qHash(const VoiceOccupant& o, size_t seed) {
  return qHashMulti(seed, o.userId, o.username.value_or(QString()), o.username.has_value(),
                    o.displayName.value_or(QString()), o.displayName.has_value(), o.isSharing, o.cameraOn,
                    o.serverMuted, o.isBot);
}

std::optional<std::pair<QString, QList<VoiceOccupant>>> parseVoicePresence(const QJsonObject& payload) {
  const std::optional<QString> channel = textOf(payload, "channel_id");
  if (!channel || channel->isEmpty()) return std::nullopt;
  QList<VoiceOccupant> occupants;
  const QJsonValue list = payload.value(QLatin1String("occupants"));
  if (list.isArray()) {
    for (const QJsonValue& entry : list.toArray()) {
      if (!entry.isObject()) continue;
      const QJsonObject o = entry.toObject();
      const std::optional<QString> user = textOf(o, "user_id");
      // A bad entry is dropped alone: three entries of which one lacks "user_id" give two
      // occupants, still in payload order.
      if (!user || user->isEmpty()) continue;
      occupants << VoiceOccupant{*user,
                                 textOf(o, "username"),
                                 textOf(o, "display_name"),
                                 exactlyTrue(o, "is_sharing"),
                                 exactlyTrue(o, "is_camera_on"),
                                 exactlyTrue(o, "is_server_muted"),
                                 exactlyTrue(o, "is_bot")};
    }
  }
  return std::make_pair(*channel, occupants);
}

QList<VoiceOccupant> VoicePresenceStore::apply(const QJsonObject& payload) {
  auto parsed = parseVoicePresence(payload);
  if (!parsed) return {};
  auto& [channel, occupants] = *parsed;
  if (!occupants.isEmpty()) {
    const auto found = rosters_.constFind(channel);
    // List equality includes the order, so the same occupants in another order count as a change.
    if (found != rosters_.constEnd() && *found == occupants) return occupants;
    rosters_.insert(channel, occupants);
  } else if (rosters_.remove(channel) == 0) {
    // Nothing was stored for this channel, so there is no change to publish. Empty rosters are
    // erased rather than kept, hence the hash holds occupied channels only.
    return {};
  }
  // Comes after the insert or removal, because listeners may read the roster back through
  // `occupantsOf`.
  changes_.publish(channel);
  return occupants;
}

void ServerPermissionsNudge::apply(const QJsonObject& payload) {
  const std::optional<QString> server = textOf(payload, "server_id");
  if (server && !server->isEmpty()) nudges_.publish(server);
}

Subscription ServerPermissionsNudge::changes(std::function<void(const QString&)> listener) {
  return nudges_.listen([listener = std::move(listener)](const std::optional<QString>& server) {
    if (server) listener(*server);
  });
}

Subscription ServerPermissionsNudge::about(const QString& serverId, std::function<void()> listener) {
  return nudges_.listen([serverId, listener = std::move(listener)](const std::optional<QString>& server) {
    // With a `serverId` of "a", the listener runs for "a" and for an empty optional, but not for
    // "b".
    if (!server || *server == serverId) listener();
  });
}

Subscription ServerPermissionsNudge::reconnects(std::function<void()> listener) {
  return nudges_.listen([listener = std::move(listener)](const std::optional<QString>& server) {
    if (!server) listener();
  });
}

}  // namespace ravok::sync
