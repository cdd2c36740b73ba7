#pragma once
// Reactions of the end-to-end encrypted threads: tallies per message and emoji, the window
// stream of a conversation, and the reactions waiting for the user's attention.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

// The reactions of one emoji on one message.
struct ReactionTally {
  QString emoji;
  // Who reacted, in the order of their reactions.
  QStringList reactorIds;
  // Channel messages only: the service's count and whether the user is among them.
  std::optional<qint64> count;
  std::optional<bool> mine;

  // Every reactor is listed by id.
  bool named() const { return !count || *count == reactorIds.size(); }
  bool isMine(const QString& userId) const { return mine ? *mine : reactorIds.contains(userId); }
  QString toString() const;
  bool operator==(const ReactionTally&) const = default;
};
size_t qHash(const ReactionTally& tally, size_t seed = 0);

using ReactionTallies = std::vector<ReactionTally>;
// Message id to its tallies, ordered by the first standing reaction of each emoji.
using ReactionsByMessage = QHash<QString, ReactionTallies>;

// A reaction to one of the user's messages that waits for the user's attention.
struct WaitingReaction {
  QDateTime at;
  QString emoji;
  QString reactorId;
  Message target;
  bool operator==(const WaitingReaction&) const = default;
};

ReactionTallies reactionsOf(Connection& db, const QString& messageId);
// The tallies of the conversation's newest `windowSize` messages, now and after every change of
// message_reactions or messages; equal results are emitted again.
WatchHandle watchReactions(AppDatabase& database, QString conversationId, int windowSize,
                           std::function<void(const ReactionsByMessage&)> onResult,
                           std::function<void(std::exception_ptr)> onError = {});
// The `limit` newest waiting reactions, oldest of them first; only reactors who are blocked when
// `fromBlockedOnly`, else only those who are not.
std::vector<WaitingReaction> waitingReactions(Connection& db, const QString& conversationId, const QString& userId,
                                              int limit, bool fromBlockedOnly = false);
// Marks the reaction as waiting since now (the writer's clock); an unknown key changes nothing.
void markReactionWaiting(Connection& db, const QString& messageId, const QString& reactorId, const QString& emoji);

}  // namespace ravok::storage
