/*
 * Answers the chat page's questions by sending small read jobs to the database and awaiting their
 * results. The jobs own copies of their arguments and use just the connection they are given, so
 * they are independent of this object while they run. Nothing is cached and the calls may come in
 * any order.
 */
#include "features/chat/chat_page_reads.h"

#include "core/storage/community_cache.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/device_queries.h"

namespace ravok::chats {

QCoro::Task<std::optional<storage::Conversation>> DatabaseChatPageReads::conversation(QString conversationId) {
  auto read = [conversationId](storage::Connection& db) -> std::optional<storage::Conversation> {
    // Searches the conversation list instead of selecting by id, so a conversation that
    // getConversations leaves out counts as not found. The match is moved out, as the search ends
    // with it.
    for (storage::Conversation& row : storage::getConversations(db)) {
      if (row.id == conversationId) return std::move(row);
    }
    return std::nullopt;
  };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<bool> DatabaseChatPageReads::predatesDevice(QString conversationId) {
  auto read = [conversationId](storage::Connection& db) {
    return storage::conversationPredatesDevice(db, conversationId);
  };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<bool> DatabaseChatPageReads::moderates(QString conversationId, QString userId) {
  auto read = [conversationId, userId](storage::Connection& db) {
    return storage::moderates(db, conversationId, userId);
  };
  co_return co_await database_.run(std::move(read));
}

QCoro::Task<QHash<QString, storage::FaceNames>> DatabaseChatPageReads::userNames(QStringList ids) {
  auto read = [ids](storage::Connection& db) { return storage::faceDirectoryNames(db, QStringLiteral("user"), ids); };
  co_return co_await database_.run(std::move(read));
}

}  // namespace ravok::chats
