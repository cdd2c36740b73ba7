/*
 * Turns rows of message_reactions into per-message tallies and finds the reactions that still wait
 * for the user. Both the single lookup and the conversation stream select standing reactions in
 * time order and group them with the same helper, so emoji order and reactor order agree between
 * them. The waiting query joins each reaction to the message it answers and compares its waiting
 * time with the conversation's last read; markReactionWaiting writes that waiting time.
 */
#include "core/storage/reaction_queries.h"

#include <algorithm>

#include "core/storage/message_queries.h"

namespace ravok::storage {
namespace {

// Standing rows under `condition`, oldest change first, ties in the order they were written.
QString standingReactions(const QString& condition) {
  // The parentheses keep an OR inside `condition` from escaping the test on reacted.
  return QStringLiteral("SELECT * FROM message_reactions WHERE (%1) AND reacted = 1 ORDER BY server_ts ASC, rowid ASC")
      .arg(condition);
}

// Grouping keeps the order of the rows. For one message, rows (x, A), (y, B), (x, C) give the
// tallies x with A and C, then y with B.
ReactionsByMessage talliesByMessage(const std::vector<MessageReaction>& rows) {
  std::vector<std::pair<QString, ReactionTallies>> ordered;
  for (const auto& row : rows) {
    auto entry = std::find_if(ordered.begin(), ordered.end(), [&](const auto& e) { return e.first == row.messageId; });
    // The iterator is taken again from insert, because growing the vector may move its elements.
    if (entry == ordered.end()) entry = ordered.insert(ordered.end(), {row.messageId, {}});
    auto& tallies = entry->second;
    auto tally = std::find_if(tallies.begin(), tallies.end(), [&](const auto& t) { return t.emoji == row.emoji; });
    if (tally == tallies.end()) tally = tallies.insert(tallies.end(), ReactionTally{row.emoji, {}, {}, {}});
    tally->reactorIds << row.reactorId;
  }
  ReactionsByMessage out;
  for (auto& [messageId, tallies] : ordered) out.insert(messageId, std::move(tallies));
  return out;
}

std::vector<MessageReaction> selectReactions(Connection& db, const QString& sql, const QString& id,
                                             std::optional<int> limit = std::nullopt) {
  const auto map = [](const Row& r) { return MessageReaction::fromRow(r); };
  // A given limit is bound after the id, so the statement needs a second placeholder exactly when
  // `limit` is set.
  return limit ? db.select(sql, map, id, *limit) : db.select(sql, map, id);
}

// The message columns under names "m.<column>", so that they read apart from the reaction's.
QString aliasedMessageColumns() {
  QStringList columns;
  for (const char* column : Message::table().columns) {
    // Both %1 take the same name: the column status becomes m."status" AS "m.status".
    columns << QStringLiteral("m.\"%1\" AS \"m.%1\"").arg(QString::fromUtf8(column));
  }
  return columns.join(QStringLiteral(", "));
}

}  // namespace

QString ReactionTally::toString() const {
  QString text = QStringLiteral("ReactionTally(") + emoji + QStringLiteral(", ");
  // Without a count the reactors are listed, as in "ReactionTally(x, [A, B])"; with one, only the
  // number and the user's own mark appear, as in "ReactionTally(x, 3, mine)".
  if (!count) {
    text += QLatin1Char('[') + reactorIds.join(QStringLiteral(", ")) + QLatin1Char(']');
  } else {
    text += QString::number(*count);
    if (mine.value_or(false)) text += QStringLiteral(", mine");
  }
  return text + QLatin1Char(')');
}

size_t qHash(const ReactionTally& tally, size_t seed) {
  size_t h = ::qHash(tally.emoji, seed);
  h ^= tally.count ? ::qHash(*tally.count, seed) : 0x9e3779b9;
  // An absent `mine` gives 3, false 1 and true 2, so absent and false hash differently, just as
  // they compare unequal.
  h ^= (tally.mine ? (*tally.mine ? 2u : 1u) : 3u) << 7;
  for (const auto& id : tally.reactorIds) h = h * 31 + ::qHash(id, seed);
  return h;
}

ReactionTallies reactionsOf(Connection& db, const QString& messageId) {
  const auto rows = selectReactions(db, standingReactions(QStringLiteral("message_id = ?")), messageId);
  // A message without standing reactions is not in the hash, and value() then returns an empty
  // list.
  return talliesByMessage(rows).value(messageId);
}

WatchHandle watchReactions(AppDatabase& database, QString conversationId, int windowSize,
                           std::function<void(const ReactionsByMessage&)> onResult,
                           std::function<void(std::exception_ptr)> onError) {
  const QString sql = standingReactions(QStringLiteral("message_id IN (%1)").arg(idsInSql(true)));
  // The captures are copies because the query runs again after this function has returned.
  auto query = [sql, conversationId, windowSize](Connection& c) {
    return talliesByMessage(selectReactions(c, sql, conversationId, windowSize));
  };
  // messages is watched too, since a new or removed message shifts which ones fall into the
  // window.
  return database.watch({QStringLiteral("message_reactions"), QStringLiteral("messages")}, std::move(query),
                        std::move(onResult), std::move(onError));
}

std::vector<WaitingReaction> waitingReactions(Connection& db, const QString& conversationId, const QString& userId,
                                              int limit, bool fromBlockedOnly) {
  // SQLite takes a negative LIMIT as no limit at all, so it must not reach the statement.
  if (limit <= 0) return {};
  // From the reactions waiting since the conversation was last read, through their index, to the
  // messages they answer (the join's order is fixed): starting from the conversation's messages
  // would read every one of them to find the own few, on each toast of a long unread stretch.
  const QString sql =
      QStringLiteral(
          "SELECT r.server_ts AS r_server_ts, r.emoji AS r_emoji, r.reactor_id AS r_reactor_id, %1 "
          "FROM message_reactions r CROSS JOIN messages m ON m.id = r.message_id "
          "WHERE r.waiting_since IS NOT NULL AND r.waiting_since > "
          "COALESCE((SELECT read_at FROM conversations WHERE id = ?), -9223372036854775808) "
          "AND r.reacted = 1 AND r.reactor_id <> ? AND m.conversation_id = ? AND m.sender_id = ? "
          "AND m.deleted_by IS NULL AND r.reactor_id %2 (SELECT user_id FROM blocked_users) "
          "ORDER BY r.server_ts DESC, r.rowid DESC LIMIT ?")
          .arg(aliasedMessageColumns(), fromBlockedOnly ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
  // The values follow the placeholders: the conversation for its read time, the user as excluded
  // reactor, the conversation and the user as the message's sender, then the limit. A conversation
  // without a read time falls back to the smallest 64-bit integer, so its waiting reactions all
  // count as unread.
  auto rows = db.select(
      sql,
      [](const Row& r) {
        return WaitingReaction{MillisCol::read(r, r.requireIndex(QStringLiteral("r_server_ts"))),
                               r.value<QString>(QStringLiteral("r_emoji")),
                               r.value<QString>(QStringLiteral("r_reactor_id")),
                               Message::fromRow(r, QStringLiteral("m"))};
      },
      conversationId, userId, conversationId, userId, limit);
  // The query sorts newest first so that LIMIT keeps the newest. With times 1 to 4 and a limit of
  // 2 it yields 4, 3, which is returned as 3, 4.
  std::reverse(rows.begin(), rows.end());
  return rows;
}

void markReactionWaiting(Connection& db, const QString& messageId, const QString& reactorId, const QString& emoji) {
  MessageReactionsCompanion change;
  change.waitingSince = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(db.nowMs()));
  db.update(change, "message_id = ? AND reactor_id = ? AND emoji = ?", messageId, reactorId, emoji);
}

}  // namespace ravok::storage
