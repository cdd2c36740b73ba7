#include "shared/chat/chat_sends.h"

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

}  // namespace ravok::chats
