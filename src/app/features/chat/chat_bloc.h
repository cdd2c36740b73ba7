#pragma once
// The state holder of one direct or group conversation while it is on screen. It mirrors the
// newest messages of the thread and their reactions from the local store (a ThreadWindow), hands
// every user action to the send pipeline and reports its refusals once, brings an older message
// into the window on a jump, and keeps the conversation read while it is seen in a focused window:
// the unread count goes to zero and, in a direct conversation with read receipts on, a "read"
// frame names the peer's newest message, never one already reported.
//
// Main thread. Every event's handler starts when the event arrives and handlers overlap while they
// wait; each checks after every wait that the holder still exists and is open, so closing while a
// handler waits changes nothing more. Errors thrown by the pipeline complete a composer's
// completer with false and are then logged at the handler boundary; the state stays. States have
// identity equality: every emission is new, and listeners compare the fields they use.

#include <QSet>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "core/base/clock.h"
#include "core/base/completer.h"
#include "core/base/state_holder.h"
#include "core/storage/app_database.h"
#include "core/storage/reaction_queries.h"
#include "features/chat/chat_ports.h"
#include "shared/chat/thread_window.h"

namespace ravok::chats {

struct ChatInitial {};

struct ChatReady {
  QString conversationId;
  std::vector<storage::Message> messages;  // oldest first
  bool readReceipts = true;
  storage::ReactionsByMessage reactions;
  std::optional<sync::MessageSendFailure> failure;
  std::optional<MessageReveal> reveal;
};

struct ChatState {
  quint64 serial = 0;  // every emission has its own
  std::variant<ChatInitial, ChatReady> value;
  const ChatReady* ready() const { return std::get_if<ChatReady>(&value); }
  bool operator==(const ChatState& other) const { return serial == other.serial; }
};

struct LoadMessages {};
struct SendMessage {
  QString text;
  std::optional<storage::Message> replyTo;
  std::optional<Completer<bool>> done;
};
struct EditMessage {
  storage::Message message;
  QString text;
  std::optional<Completer<bool>> done;
};
struct DeleteMessage {
  storage::Message message;
};
struct ReactToMessage {
  storage::Message message;
  QString emoji;
  bool on = true;
};
struct SendAttachment {
  QByteArray bytes;
  QString fileName;
  QString caption;
};
struct RetryMessage {
  QString messageId;
};
struct RetryAttachment {
  QString messageId;
};
struct CancelAttachment {
  QString messageId;
};
struct RevealMessage {
  QString messageId;
};
struct MessagesSnapshot {
  std::vector<storage::Message> messages;
};
struct ReactionsSnapshot {
  storage::ReactionsByMessage reactions;
};
struct ReadReceiptsToggled {
  bool enabled = true;
};
struct ReconcileRead {};

using ChatEvent = std::variant<LoadMessages, SendMessage, EditMessage, DeleteMessage, ReactToMessage, SendAttachment,
                               RetryMessage, RetryAttachment, CancelAttachment, RevealMessage, MessagesSnapshot,
                               ReactionsSnapshot, ReadReceiptsToggled, ReconcileRead>;

struct ChatBlocPorts {
  storage::AppDatabase& database;
  ChatSends& sends;
  ChatScreen& screen;
  ReadFrames& frames;
  ReadReceiptsSetting& receipts;
  Clock& clock = Clock::system();
};

class ChatBloc final : public Bloc<ChatState, ChatEvent> {
 public:
  static constexpr Millis kReconcileDelay{400};

  ChatBloc(ChatBlocPorts ports, QString conversationId, QObject* parent = nullptr);
  ~ChatBloc() override;

  const QString& conversationId() const { return conversationId_; }
  // Reconcile timer, subscriptions of the window and the setting, then window state, then screen.
  void close() override;

  // The last "read" time that went out (0: none yet); for tests and diagnostics.
  qint64 readSentUpTo() const { return readSentUpTo_; }

 protected:
  QCoro::Task<void> handle(ChatEvent event) override;
  EventMode modeOf(const ChatEvent&) const override { return EventMode::Concurrent; }

 private:
  struct Facts {
    bool direct = false;
    std::optional<QString> peer;
  };

  QCoro::Task<void> onLoadMessages();
  QCoro::Task<void> onSendMessage(SendMessage event);
  QCoro::Task<void> onEditMessage(EditMessage event);
  QCoro::Task<void> onDeleteMessage(DeleteMessage event);
  QCoro::Task<void> onReactToMessage(ReactToMessage event);
  QCoro::Task<void> onSendAttachment(SendAttachment event);
  QCoro::Task<void> onRetryMessage(RetryMessage event);
  QCoro::Task<void> onRetryAttachment(RetryAttachment event);
  QCoro::Task<void> onRevealMessage(RevealMessage event);
  void onMessagesSnapshot(MessagesSnapshot event);
  void onReactionsSnapshot(ReactionsSnapshot event);
  void onReadReceiptsToggled(ReadReceiptsToggled event);

  QCoro::Task<sync::MessageSendResult> send(QString text, std::optional<storage::Message> replyTo,
                                            std::optional<Completer<bool>> done);
  QCoro::Task<void> reconcileRead();
  QCoro::Task<void> loadFacts();
  QCoro::Task<void> resetUnread();
  void watch();
  void unwatch();
  void scheduleReconcileIfAdvanced(const std::vector<storage::Message>& messages);
  void emitReady(ChatReady ready);
  void emitFailure(const sync::MessageSendFailure& failure);
  // The current messages, empty while not ready.
  std::vector<storage::Message> currentMessages() const;
  bool open() const { return !isClosed(); }
  ThreadWindow& window();

  ChatBlocPorts ports_;
  QString conversationId_;
  std::optional<ThreadWindow> window_;
  storage::ReactionsByMessage reactions_;
  qint64 newestSeen_ = 0;
  qint64 readSentUpTo_ = 0;
  FailedTextResends resends_;
  std::optional<Facts> facts_;
  storage::WatchHandle messagesWatch_;
  storage::WatchHandle reactionsWatch_;
  Subscription receiptsWatch_;
  Subscription focusWatch_;
  Subscription screenWatch_;
  bool viewing_ = false;
  TimerHandle reconcileTimer_;
  quint64 serial_ = 0;
};

}  // namespace ravok::chats
