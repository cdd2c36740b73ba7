#pragma once
// The outcome of a jump to one message of a thread, which the chat and channel threads share: the
// message's id as text, and whether it was found among the messages that can be loaded.

#include <QString>

namespace ravok::chats {

struct MessageReveal {
  QString messageId;
  bool found = false;
  bool operator==(const MessageReveal&) const = default;
};

}  // namespace ravok::chats
