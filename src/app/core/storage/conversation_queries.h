#pragma once
// Queries of the conversations table: creation once, unread counts, the list in display order,
// the user ids the rows name, and the unread window of a notification without blocked senders.
//
// Display order: rows with a last_message_at first, newest first; rows without one last.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <vector>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

// The unread messages a notification shows: how many of the window came from blocked users, and
// the newest of the others, oldest first.
struct UnreadWindow {
  int blocked = 0;
  std::vector<Message> messages;
  bool operator==(const UnreadWindow&) const = default;
};

// True when the row was inserted; an existing row stays untouched.
bool insertConversationIfAbsent(Connection& db, const ConversationsCompanion& conversation);
// Moves the row to `at` (whole seconds) and counts one more unread message when `count`. Runs in
// the caller's transaction; a missing row is not created.
void updateConversationOnNewMessage(Connection& db, const QString& conversationId, const QDateTime& at, bool count);
// unread_count 0 and read_at now (the writer's clock).
void resetUnreadCount(Connection& db, const QString& conversationId);
// One counted message fewer, never below 0; the number of rows updated.
int uncountConversationMessage(Connection& db, const QString& conversationId);

std::vector<Conversation> getConversations(Connection& db);
WatchHandle watchConversations(AppDatabase& database, std::function<void(const std::vector<Conversation>&)> onResult,
                               std::function<void(std::exception_ptr)> onError = {});

// Every trimmed participant id and every non-empty string of a member list.
QSet<QString> conversationUserIds(Connection& db);

// The window is the `windowCount` newest messages of the conversation not deleted and not sent by
// `ownUserId`; blocked senders use up window places.
UnreadWindow unreadFromOthers(Connection& db, const QString& conversationId, const QString& ownUserId, int lineCount,
                              int windowCount);

}  // namespace ravok::storage
