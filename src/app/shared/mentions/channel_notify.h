#pragma once
// Whether one arriving channel message raises a desktop notification at the channel's level: the
// channel notification listener asks this with the effective level the service reports (the
// server's when the channel follows it), and reads the user's mention identity only when that
// level is "only mentions". Pure; any thread.

#include <QString>
#include <optional>

#include "core/network/server_invite_api.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::mentions {

// Every message (and an inherited level) notifies, never nothing; at "only mentions" a message
// that quotes one of the user's messages notifies, else one whose text mentions the user, one of
// the user's roles or everyone, and nothing without a mention identity.
bool channelMessageShouldNotify(const std::optional<MentionIdentity>& me, network::NotificationLevel level,
                                bool quotesMe, const QString& text);

}  // namespace ravok::mentions
