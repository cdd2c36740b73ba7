#pragma once
// Which server channels hold unread messages and which of those mention the user, in memory only
// (every sign-in starts empty). The service keeps a read position per channel but counts nothing,
// so CommunityUnreadSync fills this store from pulls and from the socket; the server badges read
// it, the channel chat marks channels read in it, the server list drops servers the user left.
//
// Message ids are the service's integer ids of channel messages: within a channel a larger id is
// a later message, and every rule below relies on that. An entry is replaced only by one that
// differs; the ids of the channels that really changed go out together on `changes`.
//
// Main thread only. Nothing here fails.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/base/broadcast.h"

namespace ravok::sync {

// One channel's state; the default value stands in for a channel the store has never seen.
struct CommunityChannelUnread {
  // Absent while the channel is known only from arrivals or reads, before a pull of its server.
  std::optional<QString> serverId;
  std::optional<qint64> lastRead;
  std::optional<qint64> latest;
  // Messages after `lastRead` that mention the user.
  QSet<qint64> mentionIds;

  qsizetype mentionCount() const { return mentionIds.size(); }
  // A message newer than the read position is known.
  bool isUnread() const { return latest && (!lastRead || *lastRead < *latest); }
  bool operator==(const CommunityChannelUnread&) const = default;
};
size_t qHash(const CommunityChannelUnread& entry, size_t seed = 0);

// What a pull learned of one channel.
struct CommunityChannelPull {
  QString channelId;
  std::optional<qint64> lastRead;
  std::optional<qint64> latest;
  // Absent when they could not be determined (the history read failed).
  std::optional<QSet<qint64>> mentionIds;
  // The highest message id the pull knows of (at least `latest`; 0 when nothing is known).
  qint64 coveredThrough = 0;
  // The highest message id whose mentions the pull looked at.
  qint64 scannedThrough = 0;
  bool operator==(const CommunityChannelPull&) const = default;
};

class CommunityUnreadStore {
 public:
  const QHash<QString, CommunityChannelUnread>& channels() const { return channels_; }
  // The channel's entry, or the empty one.
  CommunityChannelUnread channel(const QString& channelId) const { return channels_.value(channelId); }

  // The user has read up to `messageId` (a lower id than the known position changes nothing).
  void markRead(const QString& channelId, qint64 messageId);
  // A message arrived; one at or below the read position is already read.
  void arrived(const QString& channelId, qint64 messageId, bool mentionsMe);
  // A message went: it no longer mentions anyone, but the latest id is not lowered.
  void deleted(const QString& channelId, qint64 messageId);
  // Takes a pull of one server's channels; that server's channels the pull did not list go.
  void reconcileServer(const QString& serverId, const QList<CommunityChannelPull>& pulls);
  // Forgets the channels of every other server; channels with no known server stay.
  void retainServers(const QSet<QString>& serverIds);
  void clear();

  // The ids of channels whose entry changed or went.
  Broadcast<QSet<QString>>& changes() { return changes_; }
  // A server whose channels were just reconciled with a pull (before its `changes`).
  Broadcast<QString>& reconciledServers() { return reconciledServers_; }

 private:
  // Sets the entry (the empty one removes it) and notes the channel when it changed.
  void put(const QString& channelId, const CommunityChannelUnread& entry, QSet<QString>& changed);
  void publish(const QSet<QString>& changed);

  QHash<QString, CommunityChannelUnread> channels_;
  Broadcast<QSet<QString>> changes_;
  Broadcast<QString> reconciledServers_;
};

}  // namespace ravok::sync
