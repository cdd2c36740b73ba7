#pragma once
// What a chat thread's state holder needs besides the local store, as ports that the composition
// fills: the send pipeline's verbs, the screen (is the window focused, is this conversation the one
// on screen), the socket's "read" frame and the read-receipt setting. Tests give fakes; the
// adapters over the real services are in chat_port_adapters.h.
//
// Main thread only. A port's subscription stops its listener when it is cancelled or destroyed.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/storage/tables.h"
#include "core/sync/message_send_result.h"
#include "shared/chat/chat_sends.h"

namespace ravok::chats {

// Whether the user sees a conversation: the window's focus and the conversation on screen.
class ChatScreen {
 public:
  virtual ~ChatScreen() = default;
  virtual bool windowFocused() const = 0;
  // Every report of a focused window, repeats included.
  [[nodiscard]] virtual Subscription onWindowFocused(std::function<void()> listener) = 0;
  virtual bool isViewingConversation(const QString& conversationId) const = 0;
  // Every change of what the screens show.
  [[nodiscard]] virtual Subscription onScreenChanges(std::function<void()> listener) = 0;
};

// Which conversation the screens show (the notification router's view of the screens).
class ConversationOnScreen {
 public:
  virtual ~ConversationOnScreen() = default;
  virtual bool isViewingConversation(const QString& conversationId) const = 0;
  [[nodiscard]] virtual Subscription onScreenChanges(std::function<void()> listener) = 0;
};

// The socket's "read" frame; throws when it cannot be written (the socket is down).
class ReadFrames {
 public:
  virtual ~ReadFrames() = default;
  virtual void sendRead(const QString& conversationId, qint64 readUpToMs) = 0;
};

class ReadReceiptsSetting {
 public:
  virtual ~ReadReceiptsSetting() = default;
  virtual bool enabled() const = 0;
  // Every published value.
  [[nodiscard]] virtual Subscription watch(std::function<void(bool)> listener) = 0;
};

}  // namespace ravok::chats
