#include "core/storage/conversation_queries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/storage/message_queries.h"

namespace ravok::storage {
namespace {

constexpr char kDisplayOrder[] = "ORDER BY (last_message_at IS NULL) ASC, last_message_at DESC";

}  // namespace

bool insertConversationIfAbsent(Connection& db, const ConversationsCompanion& conversation) {
  if (!conversation.id.present()) throw InvalidDataError(QStringLiteral("conversations: id is required"));
  return db.transaction([&](Connection& c) {
    const bool exists =
        c.selectFirst(
             "SELECT 1 FROM conversations WHERE id = ?", [](const Row&) { return true; }, *conversation.id)
            .has_value();
    if (exists) return false;
    c.insert(conversation);
    return true;
  });
}

void updateConversationOnNewMessage(Connection& db, const QString& conversationId, const QDateTime& at, bool count) {
  const auto stored = db.selectFirst(
      "SELECT unread_count FROM conversations WHERE id = ?", [](const Row& r) { return r.value<qint64>(0); },
      conversationId);
  if (!stored) return;
  ConversationsCompanion change;
  change.lastMessageAt = std::optional<QDateTime>(at);
  change.unreadCount = count ? *stored + 1 : *stored;
  db.update(change, "id = ?", conversationId);
}

void resetUnreadCount(Connection& db, const QString& conversationId) {
  ConversationsCompanion change;
  change.unreadCount = qint64(0);
  change.readAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(db.nowMs()));
  db.update(change, "id = ?", conversationId);
}

int uncountConversationMessage(Connection& db, const QString& conversationId) {
  db.execute("UPDATE conversations SET unread_count = MAX(unread_count - 1, 0) WHERE id = ?", conversationId);
  const int changed = static_cast<int>(db.changes());
  db.notify(QStringLiteral("conversations"), UpdateKind::Update);
  return changed;
}

std::vector<Conversation> getConversations(Connection& db) { return db.selectRows<Conversation>(kDisplayOrder); }

WatchHandle watchConversations(AppDatabase& database, std::function<void(const std::vector<Conversation>&)> onResult,
                               std::function<void(std::exception_ptr)> onError) {
  auto query = [](Connection& c) { return getConversations(c); };
  return database.watch({QStringLiteral("conversations")}, std::move(query), std::move(onResult), std::move(onError));
}

QSet<QString> conversationUserIds(Connection& db) {
  QSet<QString> ids;
  db.forEach("SELECT participant_id, member_ids_json FROM conversations", [&](const Row& r) {
    const QString participant = r.value<QString>(0).trimmed();
    if (!participant.isEmpty()) ids.insert(participant);
    const auto members = r.value<std::optional<QString>>(1);
    if (!members || members->isEmpty()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(members->toUtf8());
    if (!doc.isArray()) return;
    for (const auto& item : doc.array()) {
      if (item.isString() && !item.toString().isEmpty()) ids.insert(item.toString());
    }
  });
  return ids;
}

UnreadWindow unreadFromOthers(Connection& db, const QString& conversationId, const QString& ownUserId, int lineCount,
                              int windowCount) {
  UnreadWindow out;
  if (windowCount <= 0) return out;
  // With nobody blocked the window's newest lines are the conversation's newest lines of others:
  // read just those through the thread's index instead of ordering the whole window, which costs
  // every toast of a long unread stretch as much as the stretch is long.
  const bool anyBlocked = db.selectFirst("SELECT EXISTS (SELECT 1 FROM blocked_users)", [](const Row& r) {
                              return r.value<int>(0) != 0;
                            }).value_or(true);
  if (!anyBlocked) {
    if (lineCount <= 0) return out;
    out.messages = db.select(
        QStringLiteral("SELECT * FROM messages WHERE conversation_id = ? AND deleted_by IS NULL AND sender_id <> ? "
                       "ORDER BY %1 LIMIT ?")
            .arg(threadOrder(true)),
        [](const Row& r) { return Message::fromRow(r); }, conversationId, ownUserId, std::min(lineCount, windowCount));
    std::reverse(out.messages.begin(), out.messages.end());
    return out;
  }
  // Someone is blocked: one walk of the window in the thread's index order counts the blocked
  // senders' rows and keeps the row ids of the newest others', without ordering the window again.
  std::vector<qint64> newest;
  db.forEach(
      QStringLiteral("SELECT rowid, sender_id IN (SELECT user_id FROM blocked_users) FROM messages "
                     "WHERE conversation_id = ? AND deleted_by IS NULL AND sender_id <> ? ORDER BY %1 LIMIT ?")
          .arg(threadOrder(true)),
      [&](const Row& r) {
        if (r.value<qint64>(1) != 0) {
          ++out.blocked;
        } else if (static_cast<int>(newest.size()) < lineCount) {
          newest.push_back(r.value<qint64>(0));
        }
      },
      conversationId, ownUserId, windowCount);
  for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
    auto rows = db.selectRows<Message>("WHERE rowid = ?", *it);
    if (!rows.empty()) out.messages.push_back(std::move(rows.front()));
  }
  return out;
}

}  // namespace ravok::storage
