/*
 * Passes a thread's sends, edits, deletions, reactions and attachments on to the send pipeline,
 * and sends failed texts again. `failedRowOf` reads a row from the store and gives it only while
 * it is failed. `FailedTextResends::resend` admits one resend per row at a time and leaves the
 * work to `resendFailedText`, which reads the quote, asks whether sending is still allowed, sends,
 * and only then deletes the old row.
 */
#include "shared/chat/chat_sends.h"

#include "core/storage/message_queries.h"

namespace ravok::chats {

QCoro::Task<sync::MessageSendResult> PipelineChatSends::send(QString conversationId, QString text,
                                                             std::optional<storage::Message> replyTo) {
  return pipeline_.send(std::move(conversationId), std::move(text), std::move(replyTo));
}
QCoro::Task<sync::MessageSendResult> PipelineChatSends::sendEdit(storage::Message message, QString text) {
  return pipeline_.sendEdit(std::move(message), std::move(text));
}
QCoro::Task<sync::MessageSendResult> PipelineChatSends::sendDelete(storage::Message message) {
  return pipeline_.sendDelete(std::move(message));
}
QCoro::Task<sync::MessageSendResult> PipelineChatSends::sendReaction(storage::Message message, QString emoji, bool on) {
  return pipeline_.sendReaction(std::move(message), std::move(emoji), on);
}
QCoro::Task<sync::MessageSendResult> PipelineChatSends::sendAttachment(QString conversationId, QString caption,
                                                                       QString fileName, QByteArray bytes) {
  return pipeline_.sendAttachment(std::move(conversationId), std::move(caption), std::move(fileName), std::move(bytes));
}
QCoro::Task<sync::MessageSendResult> PipelineChatSends::retryAttachment(QString messageId) {
  return pipeline_.retryAttachment(std::move(messageId));
}
QCoro::Task<bool> PipelineChatSends::cancelAttachment(QString messageId) {
  return pipeline_.cancelAttachment(std::move(messageId));
}

QCoro::Task<void> resendFailedText(storage::AppDatabase& database, storage::Message row,
                                   std::function<bool()> mayStillSend, ThreadTextSend send) {
  std::optional<storage::Message> replyTarget;
  // When the lookup finds no quoted message, the text still goes out, without a quote.
  if (row.replyTo) {
    const QString replyId = *row.replyTo;
    auto readReply = [replyId](storage::Connection& c) { return storage::messageById(c, replyId); };
    replyTarget = co_await database.run(std::move(readReply));
  }
  if (!mayStillSend()) co_return;
  // A refusal or a throw here leaves the failed row stored, so it can be sent again later.
  const sync::MessageSendResult result = co_await send(row.content, std::move(replyTarget));
  // The resend is a new message; the failed row would otherwise stand beside it.
  if (!sync::succeeded(result)) co_return;
  const QString id = row.id;
  auto drop = [id](storage::Connection& c) { storage::deleteMessage(c, id); };
  co_await database.run(std::move(drop));
}

QCoro::Task<void> FailedTextResends::resend(storage::AppDatabase& database, storage::Message row,
                                            std::function<bool()> mayStillSend, ThreadTextSend send) {
  // The coroutine's own share of the set: `this` may be gone after the wait, so nothing below it
  // touches `ids_`.
  const std::shared_ptr<QSet<QString>> ids = ids_;
  const QString id = row.id;
  // No wait separates this check from the insert, so of two quick calls for one row the second
  // returns here and the text goes out once.
  if (ids->contains(id)) co_return;
  ids->insert(id);
  try {
    co_await resendFailedText(database, std::move(row), std::move(mayStillSend), std::move(send));
  } catch (...) {
    // Without this, a resend that threw would leave its id behind and block later tries for that
    // row.
    ids->remove(id);
    throw;
  }
  ids->remove(id);
}

QCoro::Task<std::optional<storage::Message>> failedRowOf(storage::AppDatabase& database, QString messageId) {
  auto readRow = [messageId](storage::Connection& c) { return storage::messageById(c, messageId); };
  std::optional<storage::Message> row = co_await database.run(std::move(readRow));
  // A row that is missing, or whose status has changed since the caller saw it, gives none.
  if (!row || row->status != storage::kStatusFailed) co_return std::optional<storage::Message>();
  co_return std::optional<storage::Message>(std::move(row));
}

}  // namespace ravok::chats
