#include "core/storage/conversation_queries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/storage/message_queries.h"
#include "core/storage/row_rewrites.h"

namespace ravok::storage {
namespace {

constexpr char kDisplayOrder[] = "ORDER BY (last_message_at IS NULL) ASC, last_message_at DESC";

// What the last walk of a conversation's unread window found while someone was blocked, kept on
// the connection: a stretch of arrivals then reads only the rows that came after it, not the
// whole window per toast. It holds while no message row has been rewritten or removed, the blocked
// list is the same, and the window grew by exactly the rows that arrived above its newest.
struct BlockedWalk {
  QString conversationId;
  QString ownUserId;
  int lineCount = 0;
  int windowCount = 0;
  QString blockedIds;
  RewriteStamp rewrites;
  qint64 lastRowId = 0;          // of the whole table at the walk
  std::optional<qint64> topRow;  // the window's newest row, none when it was empty
  qint64 topAt = 0;
  int blocked = 0;
  std::vector<qint64> newest;  // the others' newest rows, newest first, at most lineCount
};

// Each database worker's own, the most recent last (the stamp tells the connections apart).
constexpr std::size_t kKeptWalks = 8;
thread_local std::vector<BlockedWalk> keptWalks;

// The rows a walk takes: the window's order over the conversation's others' lines, blocked flagged.
QString windowWalkSql(bool above) {
  return QStringLiteral(
             "SELECT rowid, created_at, sender_id IN (SELECT user_id FROM blocked_users) FROM messages WHERE %1 "
             "deleted_by IS NULL AND sender_id <> ? ORDER BY %2 LIMIT ?")
      .arg(above ? QStringLiteral("rowid > ? AND +conversation_id = ? AND") : QStringLiteral("conversation_id = ? AND"),
           threadOrder(true));
}

// The walk over the whole window.
BlockedWalk walkWindow(Connection& db, const QString& conversationId, const QString& ownUserId, int lineCount,
                       int windowCount) {
  BlockedWalk walk;
  db.forEach(
      windowWalkSql(false),
      [&](const Row& r) {
        if (!walk.topRow) {
          walk.topRow = r.value<qint64>(0);
          walk.topAt = r.value<qint64>(1);
        }
        if (r.value<qint64>(2) != 0) {
          ++walk.blocked;
        } else if (static_cast<int>(walk.newest.size()) < lineCount) {
          walk.newest.push_back(r.value<qint64>(0));
        }
      },
      conversationId, ownUserId, windowCount);
  return walk;
}

// The kept walk carried over the rows that arrived since, or none where it no longer holds.
std::optional<BlockedWalk> carriedOver(Connection& db, const BlockedWalk& kept, int windowCount, qint64 lastRowId) {
  if (lastRowId < kept.lastRowId || windowCount < kept.windowCount) return std::nullopt;
  if (kept.topRow) {
    // Still there as it was (a table emptied at once reaches no hook).
    const std::optional<qint64> at = db.selectFirst(
        "SELECT created_at FROM messages WHERE rowid = ? AND conversation_id = ? AND deleted_by IS NULL",
        [](const Row& r) { return r.value<qint64>(0); }, *kept.topRow, kept.conversationId);
    if (at != kept.topAt) return std::nullopt;
  }
  BlockedWalk next = kept;
  std::vector<qint64> arrived;
  int count = 0;
  bool above = true;
  db.forEach(
      windowWalkSql(true),
      [&](const Row& r) {
        const qint64 row = r.value<qint64>(0);
        const qint64 at = r.value<qint64>(1);
        if (count == 0) {
          next.topRow = row;
          next.topAt = at;
        }
        ++count;
        if (kept.topRow && (at < kept.topAt || (at == kept.topAt && row < *kept.topRow))) above = false;
        if (r.value<qint64>(2) != 0) {
          ++next.blocked;
        } else {
          arrived.push_back(row);
        }
      },
      kept.lastRowId, kept.conversationId, kept.ownUserId, windowCount);
  // An older line that arrived late sits inside the window, and a window that grew by more or less
  // than what arrived starts elsewhere: both need the whole walk.
  if (!above || kept.windowCount + count != windowCount) return std::nullopt;
  arrived.insert(arrived.end(), kept.newest.begin(), kept.newest.end());
  if (static_cast<int>(arrived.size()) > kept.lineCount) arrived.resize(std::size_t(kept.lineCount));
  next.newest = std::move(arrived);
  next.windowCount = windowCount;
  next.lastRowId = lastRowId;
  return next;
}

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
  // senders' rows and keeps the row ids of the newest others', without ordering the window again;
  // the walk is kept, and the next read of the same window takes only the rows that came since.
  const QString blockedIds =
      db.selectFirst("SELECT group_concat(user_id, char(31)) FROM (SELECT user_id FROM blocked_users ORDER BY user_id)",
                     [](const Row& r) { return r.value<std::optional<QString>>(0).value_or(QString()); })
          .value_or(QString());
  const qint64 lastRowId = db.selectFirst("SELECT COALESCE(MAX(rowid), 0) FROM messages", [](const Row& r) {
                               return r.value<qint64>(0);
                             }).value_or(0);
  const RewriteStamp rewrites = rewritesOf(db, "messages");
  std::vector<BlockedWalk>& walks = keptWalks;
  const auto keptAt = std::find_if(walks.begin(), walks.end(), [&](const BlockedWalk& w) {
    return w.conversationId == conversationId && w.ownUserId == ownUserId && w.lineCount == lineCount;
  });
  std::optional<BlockedWalk> walk;
  if (keptAt != walks.end()) {
    if (keptAt->rewrites == rewrites && keptAt->blockedIds == blockedIds) {
      walk = carriedOver(db, *keptAt, windowCount, lastRowId);
    }
    walks.erase(keptAt);
  }
  if (!walk) {
    walk = walkWindow(db, conversationId, ownUserId, lineCount, windowCount);
    walk->conversationId = conversationId;
    walk->ownUserId = ownUserId;
    walk->lineCount = lineCount;
    walk->windowCount = windowCount;
    walk->blockedIds = blockedIds;
    walk->lastRowId = lastRowId;
  }
  walk->rewrites = rewrites;
  out.blocked = walk->blocked;
  const std::vector<qint64> newest = walk->newest;
  if (walks.size() >= kKeptWalks) walks.erase(walks.begin());
  walks.push_back(*std::move(walk));
  for (auto it = newest.rbegin(); it != newest.rend(); ++it) {
    auto rows = db.selectRows<Message>("WHERE rowid = ?", *it);
    if (!rows.empty()) out.messages.push_back(std::move(rows.front()));
  }
  return out;
}

}  // namespace ravok::storage
