#pragma once
// The attachment a stored message carries, as the threads that draw stored messages read it.
// Pure; any thread.

#include <optional>

#include "core/storage/tables.h"
#include "proto/chat/v1/envelope.pb.h"

namespace ravok::chats {

// None without its bytes, for an unreadable message, or when the bytes do not parse (a damaged
// record shows the message without its file).
std::optional<::chat::v1::Attachment> storedAttachmentOf(const storage::Message& message);

}  // namespace ravok::chats
