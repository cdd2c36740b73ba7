#pragma once
// Queries of the messages table and of the consumed-message memory. Each is a synchronous
// function of the worker's connection (see app_database.h); the watch functions run on the main
// thread and keep their query alive through the returned handle.
//
// Thread order: the messages of one conversation are ordered by created_at, ties broken by the
// rowid, so two messages with the same time keep the order in which they were stored.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::storage {

// Delivery status of a message row.
enum DeliveryStatus : int {
  kStatusQueued = 0,
  kStatusSent = 1,
  kStatusDelivered = 2,
  kStatusRead = 3,
  kStatusFailed = 4
};

// The monotonic rule: the greater of the two when both lie in 0..3, else the stored status.
int advanceDeliveryStatus(int stored, int offered);

// The order of a conversation's thread, the one place it is spelled: by creation time, ties by
// insertion. "created_at ASC, rowid ASC", or both descending; `table` qualifies the columns, and
// `rowid` names the row id where a sub-select gave it another name.
QString threadOrder(bool newestFirst = false, const QString& table = {},
                    const QString& rowid = QStringLiteral("rowid"));

// A sub-select of the ids of a conversation's messages: with a limit, the newest `limit` of them
// (two parameters: conversation id, limit); without, all of them (one parameter).
QString idsInSql(bool withLimit);

// The new row's rowid; an existing id fails with the primary-key constraint error.
qint64 insertMessage(Connection& db, const MessagesCompanion& message);
std::optional<Message> messageById(Connection& db, const QString& id);
int deleteMessage(Connection& db, const QString& id);
// Writes the status whatever is stored (a retry's return to queued, a failure).
void setMessageDeliveryStatus(Connection& db, const QString& id, int status);
// Raises the status by the monotonic rule, in a transaction of its own (or the caller's).
void advanceMessageDeliveryStatus(Connection& db, const QString& id, int offered);
// Writes created_at with the service's time stamp; the number of rows updated.
int setMessageServerStamp(Connection& db, const QString& id, const QDateTime& at);

// The own messages of a conversation up to `at` reach delivered (2) or read (3) by the rule.
void applyDeliveredWatermark(Connection& db, const QString& conversationId, const QString& senderId,
                             const QDateTime& at);
void applyReadWatermark(Connection& db, const QString& conversationId, const QString& senderId, const QDateTime& at);

// The newest `count` rows of a conversation, oldest first.
std::vector<Message> messageWindow(Connection& db, const QString& conversationId, int count);
// messageWindow now and after every change of messages.
WatchHandle watchMessagesByConversation(AppDatabase& database, QString conversationId, int count,
                                        std::function<void(const std::vector<Message>&)> onResult,
                                        std::function<void(std::exception_ptr)> onError = {});

// 1 for the newest message; none when the message is not in that conversation.
std::optional<int> threadDepthOf(Connection& db, const QString& conversationId, const QString& messageId);
std::optional<QDateTime> latestMessageCreatedAt(Connection& db, const QString& conversationId);
// The newest message of every conversation row that has one.
QHash<QString, Message> latestMessages(Connection& db);
// At most one: the newest message not deleted and, with an own id, not sent by that user.
std::vector<Message> recentIncomingMessages(Connection& db, const QString& conversationId, const QString& ownUserId);
// Up to `count` messages before the message, oldest first, then the message; none when absent.
std::optional<std::vector<Message>> messageWithRowsBefore(Connection& db, const QString& conversationId,
                                                          const QString& messageId, int count);

// True when the messages table holds any row (one probe, not a read of the table).
bool anyMessageStored(Connection& db);

// Remembers an opened message id (the first time stays) and forgets marks older than 60 days.
void markMessageConsumed(Connection& db, const QString& messageId, qint64 atMs);
bool isMessageConsumed(Connection& db, const QString& messageId);

// Makes every watch over messages or conversations run again.
void notifyMessagesChanged(AppDatabase& database);

}  // namespace ravok::storage
