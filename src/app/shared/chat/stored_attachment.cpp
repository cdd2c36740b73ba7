/*
 * Parses a stored row's attachment bytes anew on each call, so a caller that needs the result
 * repeatedly should keep it.
 */
#include "shared/chat/stored_attachment.h"

namespace ravok::chats {

std::optional<::chat::v1::Attachment> storedAttachmentOf(const storage::Message& message) {
  if (!message.attachment || message.unreadable) return std::nullopt;
  ::chat::v1::Attachment parsed;
  if (!parsed.ParseFromArray(message.attachment->constData(), int(message.attachment->size()))) return std::nullopt;
  return parsed;
}

}  // namespace ravok::chats
