#pragma once
// The badge rules of channels and servers: a voice channel never shows one; mentions show as a
// count, silenced or not; an unread channel that is not silenced shows a dot. A server's badge is
// the count of its channels' mentions when there are any, else a dot when one of its channels is
// unread and not silenced. `ServerBadges` is what the rail, the server list and the shell's tab
// read: the badge of each server that has one. Pure values; any thread.

#include <QHash>
#include <QList>
#include <QString>

#include "core/values/channel_badge.h"
#include "core/values/channel_kind.h"

namespace ravok::servers {

// One channel's part in its server's badge.
struct ChannelUnread {
  ChannelKind kind = ChannelKind::text;
  bool unread = false;
  int mentions = 0;
  bool silenced = false;  // the channel's level is "never"
  bool operator==(const ChannelUnread&) const = default;
};

ChannelBadge channelBadge(ChannelKind kind, int mentions, bool silenced, bool unread);
// The mentions of every channel but voice ones.
int serverMentionTotal(const QList<ChannelUnread>& channels);
// Some channel but a voice one is unread and not silenced.
bool serverHasUnread(const QList<ChannelUnread>& channels);
int tabMentionTotal(const QList<int>& counts);

struct ServerBadges {
  // Dots and counts only: a server without a badge has no entry.
  QHash<QString, ChannelBadge> byServer;

  // None for a server without an entry.
  ChannelBadge of(const QString& serverId) const { return byServer.value(serverId); }
  // The counts of every count badge; dots add nothing.
  int mentionTotal() const;
  bool operator==(const ServerBadges&) const = default;
};

// Over the entries, whatever their order.
size_t qHash(const ServerBadges& badges, size_t seed = 0);

}  // namespace ravok::servers
