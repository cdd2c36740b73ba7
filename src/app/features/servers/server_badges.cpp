/*
 * Turns a channel's unread state into a badge, adds up mentions, and hashes a whole set of badges.
 * The functions hold no state and work only on the values they are given.
 */
#include "features/servers/server_badges.h"

#include <QHashFunctions>

namespace ravok::servers {

ChannelBadge channelBadge(ChannelKind kind, int mentions, bool silenced, bool unread) {
  if (kind == ChannelKind::voice) return ChannelBadge::none();
  // Mentions are tested before silencing: a silenced channel with 3 mentions shows the count 3,
  // and with 0 mentions it shows nothing even when unread.
  if (mentions > 0) return ChannelBadge{ChannelBadgeKind::count, mentions};
  if (unread && !silenced) return ChannelBadge::dot();
  return ChannelBadge::none();
}

int serverMentionTotal(const QList<ChannelUnread>& channels) {
  int total = 0;
  for (const ChannelUnread& channel : channels) {
    if (channel.kind != ChannelKind::voice) total += channel.mentions;
  }
  return total;
}

bool serverHasUnread(const QList<ChannelUnread>& channels) {
  for (const ChannelUnread& channel : channels) {
    if (channel.kind != ChannelKind::voice && channel.unread && !channel.silenced) return true;
  }
  return false;
}

int tabMentionTotal(const QList<int>& counts) {
  int total = 0;
  for (const int count : counts) total += count;
  return total;
}

int ServerBadges::mentionTotal() const {
  QList<int> counts;
  for (const ChannelBadge& badge : byServer) {
    if (badge.kind == ChannelBadgeKind::count) counts.append(badge.count);
  }
  return tabMentionTotal(counts);
}

size_t qHash(const ServerBadges& badges, size_t seed) {
  size_t sum = 0;
  for (auto it = badges.byServer.cbegin(); it != badges.byServer.cend(); ++it) {
    // Adding the entry hashes makes the result independent of iteration order, so equal maps hash
    // alike; the seed is mixed in once, at the end.
    sum += qHashMulti(0, it.key(), it.value());
  }
  return qHashMulti(seed, sum);
}

}  // namespace ravok::servers
