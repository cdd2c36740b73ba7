/*
 * Reads and changes message rows through SQL on the connection the caller passes in. The sort
 * order comes from threadOrder, so the window reads, the newest-message reads and the id
 * sub-select agree on which row is newest. Windows are taken newest first under a LIMIT and then
 * reversed in memory, which hands callers the oldest row first. A single status is raised by a
 * read and a write in one transaction, a watermark by one UPDATE over many rows. Consumed message
 * ids live in a table of their own, pruned whenever an id is marked.
 */
#include "core/storage/message_queries.h"

#include <algorithm>

namespace ravok::storage {
namespace {

// 60 * 86,400,000 ms. The value exceeds a 32-bit int, hence qint64.
constexpr qint64 kConsumedKeepMs = 5'184'000'000;  // 60 days

void updateStatus(Connection& db, const QString& id, int status) {
  MessagesCompanion change;
  change.status = qint64(status);
  db.update(change, "id = ?", id);
}

void applyWatermark(Connection& db, const QString& conversationId, const QString& senderId, const QDateTime& at,
                    int offered) {
  // Every row the rule raises (0 <= status < offered) reaches `offered`, so one statement does it.
  // The "+status < 3" term is the receipt index's own: with it SQLite reaches only the own rows
  // below the offered status instead of reading back the whole history of the conversation.
  MessagesCompanion change;
  change.status = qint64(offered);
  // With delivered (2) offered, rows at 0 and 1 become 2, while rows at 2, 3 or failed (4) stay.
  // For the offered values used here, 2 and 3, "status < ?" already implies "+status < 3", so that
  // term never changes which rows match.
  db.update(change,
            "conversation_id = ? AND sender_id = ? AND +status < 3 AND status >= 0 AND status < ? "
            "AND created_at <= ?",
            conversationId, senderId, qint64(offered), at.toMSecsSinceEpoch());
}

}  // namespace

// Stored 1 and offered 3 give 3; stored 3 and offered 2 stay 3. Failed (4) lies outside the range
// on either side: stored 4 with offered 3 stays 4, and stored 1 with offered 4 stays 1.
int advanceDeliveryStatus(int stored, int offered) {
  const auto inRange = [](int s) { return s >= kStatusQueued && s <= kStatusRead; };
  return inRange(stored) && inRange(offered) ? std::max(stored, offered) : stored;
}

QString threadOrder(bool newestFirst, const QString& table, const QString& rowid) {
  const QString prefix = table.isEmpty() ? QString() : table + QLatin1Char('.');
  const QString direction = newestFirst ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
  return prefix + QStringLiteral("created_at") + direction + QStringLiteral(", ") + prefix + rowid + direction;
}

QString idsInSql(bool withLimit) {
  // Built once, at the first call; arg fills %1 and leaves the question marks for binding.
  static const QString limited =
      QStringLiteral("SELECT id FROM messages WHERE conversation_id = ? ORDER BY %1 LIMIT ?").arg(threadOrder(true));
  return withLimit ? limited : QStringLiteral("SELECT id FROM messages WHERE conversation_id = ?");
}

qint64 insertMessage(Connection& db, const MessagesCompanion& message) {
  db.insert(message);
  // Must directly follow the insert on the same connection, since a later insert would replace the
  // value.
  return db.lastInsertRowId();
}

std::optional<Message> messageById(Connection& db, const QString& id) {
  auto rows = db.selectRows<Message>("WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

int deleteMessage(Connection& db, const QString& id) { return db.deleteWhere<Message>("id = ?", id); }

void setMessageDeliveryStatus(Connection& db, const QString& id, int status) { updateStatus(db, id, status); }

void advanceMessageDeliveryStatus(Connection& db, const QString& id, int offered) {
  // The read and the write share one transaction, so no other write can change the status between
  // them.
  db.transaction([&](Connection& c) {
    const auto stored = c.selectFirst(
        "SELECT status FROM messages WHERE id = ?", [](const Row& r) { return r.value<int>(0); }, id);
    // An unknown id ends the transaction without a write.
    if (!stored) return;
    const int next = advanceDeliveryStatus(*stored, offered);
    if (next != *stored) updateStatus(c, id, next);
  });
}

int setMessageServerStamp(Connection& db, const QString& id, const QDateTime& at) {
  MessagesCompanion change;
  change.createdAt = at;
  return db.update(change, "id = ?", id);
}

void applyDeliveredWatermark(Connection& db, const QString& conversationId, const QString& senderId,
                             const QDateTime& at) {
  applyWatermark(db, conversationId, senderId, at, kStatusDelivered);
}

void applyReadWatermark(Connection& db, const QString& conversationId, const QString& senderId, const QDateTime& at) {
  applyWatermark(db, conversationId, senderId, at, kStatusRead);
}

std::vector<Message> messageWindow(Connection& db, const QString& conversationId, int count) {
  // The order must be descending for LIMIT to keep the newest rows: with messages 1 to 5 and count
  // 2 it returns 5, 4, reversed below to 4, 5. SQLite takes a negative limit as no limit.
  static const QString window = QStringLiteral("WHERE conversation_id = ? ORDER BY %1 LIMIT ?").arg(threadOrder(true));
  auto rows = db.selectRows<Message>(window, conversationId, count);
  std::reverse(rows.begin(), rows.end());
  return rows;
}

WatchHandle watchMessagesByConversation(AppDatabase& database, QString conversationId, int count,
                                        std::function<void(const std::vector<Message>&)> onResult,
                                        std::function<void(std::exception_ptr)> onError) {
  // Captures by value, because the query runs again long after this call has returned.
  auto query = [conversationId, count](Connection& c) { return messageWindow(c, conversationId, count); };
  return database.watch({QStringLiteral("messages")}, std::move(query), std::move(onResult), std::move(onError));
}

std::optional<int> threadDepthOf(Connection& db, const QString& conversationId, const QString& messageId) {
  // Counts the target and every row after it in thread order, so the third newest message gives 3
  // and messageWindow with count 3 starts at it. The rowid comparison must match the tie rule of
  // threadOrder.
  const auto depth = db.selectFirst(
      "SELECT COUNT(*) AS depth FROM messages m, (SELECT created_at, rowid AS r FROM messages WHERE id = ? AND "
      "conversation_id = ?) t WHERE m.conversation_id = ? AND (m.created_at > t.created_at OR "
      "(m.created_at = t.created_at AND m.rowid >= t.r))",
      [](const Row& r) { return r.value<int>(0); }, messageId, conversationId, conversationId);
  // COUNT returns a row even when the sub-select finds no target, so a missing message shows as 0.
  if (!depth || *depth == 0) return std::nullopt;
  return depth;
}

std::optional<QDateTime> latestMessageCreatedAt(Connection& db, const QString& conversationId) {
  static const QString latest =
      QStringLiteral("SELECT created_at FROM messages WHERE conversation_id = ? ORDER BY %1 LIMIT 1")
          .arg(threadOrder(true));
  return db.selectFirst(
      latest, [](const Row& r) { return MillisCol::read(r, 0); }, conversationId);
}

QHash<QString, Message> latestMessages(Connection& db) {
  static const QString latest = QStringLiteral("WHERE conversation_id = ? ORDER BY %1 LIMIT 1").arg(threadOrder(true));
  const auto ids = db.select("SELECT id FROM conversations", [](const Row& r) { return r.value<QString>(0); });
  QHash<QString, Message> out;
  // One LIMIT 1 query per conversation row; a conversation without messages gets no entry in the
  // hash.
  for (const QString& id : ids) {
    auto rows = db.selectRows<Message>(latest, id);
    if (!rows.empty()) out.insert(id, std::move(rows.front()));
  }
  return out;
}

std::vector<Message> recentIncomingMessages(Connection& db, const QString& conversationId, const QString& ownUserId) {
  static const QString anyone =
      QStringLiteral("WHERE conversation_id = ? AND deleted_by IS NULL ORDER BY %1 LIMIT 1").arg(threadOrder(true));
  // IS NOT also keeps rows whose sender_id is NULL, which <> would drop.
  static const QString others =
      QStringLiteral("WHERE conversation_id = ? AND deleted_by IS NULL AND sender_id IS NOT ? ORDER BY %1 LIMIT 1")
          .arg(threadOrder(true));
  if (ownUserId.isEmpty()) return db.selectRows<Message>(anyone, conversationId);
  return db.selectRows<Message>(others, conversationId, ownUserId);
}

std::optional<std::vector<Message>> messageWithRowsBefore(Connection& db, const QString& conversationId,
                                                          const QString& messageId, int count) {
  auto target = db.selectRows<Message>("WHERE id = ? AND conversation_id = ?", messageId, conversationId);
  if (target.empty()) return std::nullopt;
  // The rows themselves in one statement: the same window as their ids, without an id list.
  static const QString before =
      QStringLiteral(
          "SELECT m.* FROM messages m, (SELECT created_at, rowid AS r FROM messages WHERE id = ? AND "
          "conversation_id = ?) t WHERE m.conversation_id = ? AND (m.created_at < t.created_at OR "
          "(m.created_at = t.created_at AND m.rowid < t.r)) ORDER BY %1 LIMIT ?")
          .arg(threadOrder(true, QStringLiteral("m")));
  // The strict comparison leaves the target out. For thread A, B, C, D with target C and count 2
  // this yields B, A; reversed and with C appended, the result is A, B, C, up to count + 1 rows.
  auto rows = db.select(
      before, [](const Row& r) { return Message::fromRow(r); }, messageId, conversationId, conversationId, count);
  std::reverse(rows.begin(), rows.end());
  rows.push_back(std::move(target.front()));
  return rows;
}

void markMessageConsumed(Connection& db, const QString& messageId, qint64 atMs) {
  db.execute("INSERT OR IGNORE INTO consumed_messages (message_id, consumed_at) VALUES (?, ?)", messageId, atMs);
  // The cutoff counts back from the atMs passed in, not from the clock. Pruning happens only here,
  // so an older mark still counts in isMessageConsumed until the next id is marked.
  db.execute("DELETE FROM consumed_messages WHERE consumed_at < ?", atMs - kConsumedKeepMs);
}

bool anyMessageStored(Connection& db) {
  return db.selectFirst("SELECT EXISTS (SELECT 1 FROM messages)", [](const Row& r) { return r.value<qint64>(0) != 0; })
      .value_or(false);
}

bool isMessageConsumed(Connection& db, const QString& messageId) {
  return db
      .selectFirst(
          "SELECT 1 FROM consumed_messages WHERE message_id = ?", [](const Row&) { return true; }, messageId)
      .has_value();
}

void notifyMessagesChanged(AppDatabase& database) {
  TableUpdates updates;
  updates.insert(TableUpdate{QStringLiteral("messages"), UpdateKind::Insert});
  updates.insert(TableUpdate{QStringLiteral("conversations"), UpdateKind::Update});
  emit database.tablesUpdated(updates);
}

}  // namespace ravok::storage
