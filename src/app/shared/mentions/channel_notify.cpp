/*
 * Maps a channel's notification level to a yes or no, and scans the text for mentions only at
 * mentionsOnly, when the message does not quote the user.
 */
#include "shared/mentions/channel_notify.h"

namespace ravok::mentions {

bool channelMessageShouldNotify(const std::optional<MentionIdentity>& me, network::NotificationLevel level,
                                bool quotesMe, const QString& text) {
  switch (level) {
    case network::NotificationLevel::never:
      return false;
    case network::NotificationLevel::mentionsOnly:
      if (quotesMe) return true;
      return me && tokensMentionMe(text, *me);
    case network::NotificationLevel::everyMessage:
    case network::NotificationLevel::inherit:
      return true;
  }
  // Reached only by a value outside the enumerators, which then notifies too.
  return true;
}

}  // namespace ravok::mentions
