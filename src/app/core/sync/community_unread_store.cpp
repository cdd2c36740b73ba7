#include "core/sync/community_unread_store.h"

#include <QHashFunctions>
#include <algorithm>

namespace ravok::sync {
namespace {

std::optional<qint64> larger(std::optional<qint64> a, std::optional<qint64> b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

// Only mentions after the read position count.
void dropReadMentions(QSet<qint64>& mentions, std::optional<qint64> lastRead) {
  if (!lastRead) return;
  mentions.removeIf([read = *lastRead](qint64 id) { return id <= read; });
}

}  // namespace

size_t qHash(const CommunityChannelUnread& entry, size_t seed) {
  const size_t mentions = qHashRangeCommutative(entry.mentionIds.cbegin(), entry.mentionIds.cend(), 0);
  return qHashMulti(seed, entry.serverId.value_or(QString()), entry.serverId.has_value(), entry.lastRead.value_or(-1),
                    entry.latest.value_or(-1), mentions);
}

void CommunityUnreadStore::put(const QString& channelId, const CommunityChannelUnread& entry, QSet<QString>& changed) {
  const auto found = channels_.constFind(channelId);
  if (found != channels_.constEnd() ? *found == entry : entry == CommunityChannelUnread{}) return;
  channels_.insert(channelId, entry);
  changed.insert(channelId);
}

void CommunityUnreadStore::publish(const QSet<QString>& changed) {
  if (!changed.isEmpty()) changes_.publish(changed);
}

void CommunityUnreadStore::markRead(const QString& channelId, qint64 messageId) {
  CommunityChannelUnread entry = channel(channelId);
  entry.lastRead = larger(entry.lastRead, messageId);
  dropReadMentions(entry.mentionIds, entry.lastRead);
  QSet<QString> changed;
  put(channelId, entry, changed);
  publish(changed);
}

void CommunityUnreadStore::arrived(const QString& channelId, qint64 messageId, bool mentionsMe) {
  CommunityChannelUnread entry = channel(channelId);
  if (entry.lastRead && *entry.lastRead >= messageId) return;
  entry.latest = larger(entry.latest, messageId);
  if (mentionsMe) entry.mentionIds.insert(messageId);
  QSet<QString> changed;
  put(channelId, entry, changed);
  publish(changed);
}

void CommunityUnreadStore::deleted(const QString& channelId, qint64 messageId) {
  const auto found = channels_.constFind(channelId);
  if (found == channels_.constEnd() || !found->mentionIds.contains(messageId)) return;
  CommunityChannelUnread entry = *found;
  entry.mentionIds.remove(messageId);
  QSet<QString> changed;
  put(channelId, entry, changed);
  publish(changed);
}

void CommunityUnreadStore::reconcileServer(const QString& serverId, const QList<CommunityChannelPull>& pulls) {
  QSet<QString> changed;
  QSet<QString> pulled;
  for (const CommunityChannelPull& pull : pulls) {
    pulled.insert(pull.channelId);
    const CommunityChannelUnread known = channel(pull.channelId);
    CommunityChannelUnread entry;
    entry.serverId = serverId;
    entry.lastRead = larger(known.lastRead, pull.lastRead);
    // A pull that saw as far as the known latest id speaks for the channel; one that stopped
    // short of it missed a later arrival, which stays.
    entry.latest =
        !known.latest || pull.coveredThrough >= *known.latest ? pull.latest : larger(known.latest, pull.latest);
    entry.mentionIds = pull.mentionIds.value_or(QSet<qint64>());
    for (const qint64 id : known.mentionIds) {
      if (!pull.mentionIds || id > pull.scannedThrough) entry.mentionIds.insert(id);
    }
    dropReadMentions(entry.mentionIds, entry.lastRead);
    put(pull.channelId, entry, changed);
  }
  for (auto it = channels_.begin(); it != channels_.end();) {
    if (it->serverId == serverId && !pulled.contains(it.key())) {
      changed.insert(it.key());
      it = channels_.erase(it);
    } else {
      ++it;
    }
  }
  reconciledServers_.publish(serverId);
  publish(changed);
}

void CommunityUnreadStore::retainServers(const QSet<QString>& serverIds) {
  QSet<QString> changed;
  for (auto it = channels_.begin(); it != channels_.end();) {
    if (it->serverId && !serverIds.contains(*it->serverId)) {
      changed.insert(it.key());
      it = channels_.erase(it);
    } else {
      ++it;
    }
  }
  publish(changed);
}

void CommunityUnreadStore::clear() {
  QSet<QString> changed;
  for (auto it = channels_.cbegin(); it != channels_.cend(); ++it) changed.insert(it.key());
  channels_.clear();
  publish(changed);
}

}  // namespace ravok::sync
