/*
 * Turns user actions, store snapshots and changes of setting, focus and screen into events, and
 * the events into new chat states. The constructor subscribes to setting, focus and screen;
 * LoadMessages starts the store watches, whose snapshots come back as events and build the first
 * ready state. Actions go to the send port, and a refusal is emitted on top of the messages held
 * at that moment. Reading runs beside this: snapshots, focus and screen changes all lead to
 * reconcileRead. Handlers overlap, so the shared members may have changed after any co_await and
 * are read again there.
 */
#include "features/chat/chat_bloc.h"

#include <QPointer>
#include <algorithm>

#include "core/storage/conversation_queries.h"
#include "core/storage/message_queries.h"

namespace ravok::chats {

using storage::Connection;
using storage::Message;
using sync::MessageSendFailure;
using sync::MessageSendFailureReason;
using sync::MessageSendResult;

ChatBloc::ChatBloc(ChatBlocPorts ports, QString conversationId, QObject* parent)
    : Bloc(QStringLiteral("ChatBloc"), ChatState{}, parent), ports_(ports), conversationId_(std::move(conversationId)) {
  // The listeners hold a bare this, so these subscriptions must not outlive the holder; close()
  // cancels them.
  receiptsWatch_ = ports_.receipts.watch([this](bool enabled) { add(ReadReceiptsToggled{enabled}); });
  focusWatch_ = ports_.screen.onWindowFocused([this] {
    if (!isClosed()) add(ReconcileRead{});
  });
  // Only a change to "this conversation is on screen" counts; repeats of a value are dropped.
  screenWatch_ = ports_.screen.onScreenChanges([this] {
    // viewing_ starts false, so a conversation already on screen is noticed at the first screen
    // change; until then onLoadMessages reconciles by itself.
    const bool viewing = ports_.screen.isViewingConversation(conversationId_);
    if (viewing == viewing_) return;
    viewing_ = viewing;
    if (viewing && !isClosed()) add(ReconcileRead{});
  });
}

// Closes while the members still exist, so no listener can reach a half-destroyed holder.
ChatBloc::~ChatBloc() { close(); }

// The sources stop before the base closes, because the setting and window callbacks add their
// events without asking isClosed().
void ChatBloc::close() {
  reconcileTimer_.cancel();
  messagesWatch_.cancel();
  reactionsWatch_.cancel();
  receiptsWatch_.cancel();
  focusWatch_.cancel();
  screenWatch_.cancel();
  Bloc::close();
}

// Built at first use and then kept, so cancelling and renewing the watches goes on with the same
// window and what it holds.
ThreadWindow& ChatBloc::window() {
  if (!window_) window_.emplace(ports_.database, conversationId_);
  return *window_;
}

// The event lives in this coroutine's frame until the handler ends, so the pointers into it stay
// valid across the waits. A cancelled attachment needs no check afterwards because nothing of the
// holder is touched after that wait.
QCoro::Task<void> ChatBloc::handle(ChatEvent event) {
  if (std::holds_alternative<LoadMessages>(event)) co_return co_await onLoadMessages();
  if (auto* e = std::get_if<SendMessage>(&event)) {
    co_await send(e->text, e->replyTo, e->done);
    co_return;
  }
  if (auto* e = std::get_if<EditMessage>(&event)) co_return co_await onEditMessage(std::move(*e));
  if (auto* e = std::get_if<DeleteMessage>(&event)) co_return co_await onDeleteMessage(std::move(*e));
  if (auto* e = std::get_if<ReactToMessage>(&event)) co_return co_await onReactToMessage(std::move(*e));
  if (auto* e = std::get_if<SendAttachment>(&event)) co_return co_await onSendAttachment(std::move(*e));
  if (auto* e = std::get_if<RetryMessage>(&event)) co_return co_await onRetryMessage(std::move(*e));
  if (auto* e = std::get_if<RetryAttachment>(&event)) co_return co_await onRetryAttachment(std::move(*e));
  if (auto* e = std::get_if<CancelAttachment>(&event)) {
    co_await ports_.sends.cancelAttachment(e->messageId);
    co_return;
  }
  if (auto* e = std::get_if<RevealMessage>(&event)) co_return co_await onRevealMessage(std::move(*e));
  if (auto* e = std::get_if<MessagesSnapshot>(&event)) co_return onMessagesSnapshot(std::move(*e));
  if (auto* e = std::get_if<ReactionsSnapshot>(&event)) co_return onReactionsSnapshot(std::move(*e));
  if (auto* e = std::get_if<ReadReceiptsToggled>(&event)) co_return onReadReceiptsToggled(*e);
  if (std::holds_alternative<ReconcileRead>(event)) co_return co_await reconcileRead();
}

// --- loading and watching ---

QCoro::Task<void> ChatBloc::onLoadMessages() {
  // A QPointer turns null when the holder is destroyed, so self must be tested before open(),
  // which reads a member through this.
  QPointer<ChatBloc> self(this);
  // The old watches end first, so a second load does not take snapshots from them while it waits.
  unwatch();
  co_await resetUnread();
  if (!self || !open()) co_return;
  // Facts come before the watches: without them scheduleReconcileIfAdvanced ignores a snapshot.
  co_await loadFacts();
  if (!self || !open()) co_return;
  watch();
  // Must follow watch(), so that the new subscriptions are already in place when the change is
  // announced.
  storage::notifyMessagesChanged(ports_.database);
  co_await reconcileRead();
}

void ChatBloc::watch() {
  // The callback just queues the rows as an event, so state changes stay in the handlers.
  messagesWatch_ = window().watch([this](const std::vector<Message>& rows) { add(MessagesSnapshot{rows}); });
  reactionsWatch_ =
      window().watchReactions([this](const storage::ReactionsByMessage& map) { add(ReactionsSnapshot{map}); });
}

void ChatBloc::unwatch() {
  messagesWatch_.cancel();
  reactionsWatch_.cancel();
}

QCoro::Task<void> ChatBloc::resetUnread() {
  // The id is copied into the job, which runs on the database's side and must not reach into the
  // holder.
  const QString id = conversationId_;
  auto reset = [id](Connection& c) { storage::resetUnreadCount(c, id); };
  co_await ports_.database.run(std::move(reset));
}

QCoro::Task<void> ChatBloc::loadFacts() {
  QPointer<ChatBloc> self(this);
  const QString id = conversationId_;
  auto read = [id](Connection& c) -> std::optional<Facts> {
    // A conversation that is not stored yet leaves facts_ as it was, and reconcileRead tries again
    // later. Only a direct conversation gets a peer.
    const auto rows = c.selectRows<storage::Conversation>(QStringLiteral("WHERE id = ?"), id);
    if (rows.empty()) return std::nullopt;
    const bool direct = rows.front().convType == QLatin1String("direct");
    return Facts{direct, direct ? std::optional<QString>(rows.front().participantId) : std::nullopt};
  };
  std::optional<Facts> facts = co_await ports_.database.run(std::move(read));
  if (self && facts) facts_ = std::move(facts);
}

void ChatBloc::onMessagesSnapshot(MessagesSnapshot event) {
  // Asked before the rows are moved into the state below. This is also where a jump that had to
  // renew the watches gets its reveal.
  std::optional<MessageReveal> reveal = window().revealIn(event.messages);
  ChatReady ready{conversationId_, std::move(event.messages), ports_.receipts.enabled(), reactions_,
                  std::nullopt,    std::move(reveal)};
  // A copy, because emitReady takes the state away and the rows are still needed after it.
  const std::vector<Message> rows = ready.messages;
  emitReady(std::move(ready));
  scheduleReconcileIfAdvanced(rows);
}

void ChatBloc::onReactionsSnapshot(ReactionsSnapshot event) {
  // An equal map causes no emission. A changed one is stored even before the state is ready, so
  // the first message snapshot carries it.
  if (sameReactions(event.reactions, reactions_)) return;
  reactions_ = std::move(event.reactions);
  const ChatReady* ready = state().ready();
  if (!ready) return;
  emitReady(ChatReady{conversationId_, ready->messages, ready->readReceipts, reactions_, std::nullopt, std::nullopt});
}

void ChatBloc::onReadReceiptsToggled(ReadReceiptsToggled event) {
  const ChatReady* ready = state().ready();
  if (!ready) return;
  // The failure is carried over here, unlike in the snapshot handlers, because a changed setting
  // says nothing about it. Before the first ready state there is nothing to update: the message
  // snapshot reads the setting itself.
  emitReady(ChatReady{ready->conversationId, ready->messages, event.enabled, reactions_, ready->failure, std::nullopt});
}

// --- reading ---

void ChatBloc::scheduleReconcileIfAdvanced(const std::vector<Message>& messages) {
  // Returning before newestSeen_ moves lets a later snapshot still count these messages once the
  // facts are known.
  if (!facts_) return;
  qint64 newest = 0;
  for (const Message& m : messages) {
    // In a direct conversation only the peer's messages count, so an own message starts no
    // reconciliation; in a group every message does.
    if (facts_->direct && m.senderId != facts_->peer.value_or(QString())) continue;
    newest = std::max(newest, m.createdAt.toMSecsSinceEpoch());
  }
  // With 5000 seen, a snapshot whose newest is 5000 stops here and one with 7000 goes on. An empty
  // snapshot gives 0 and stops too.
  if (newest <= newestSeen_) return;
  newestSeen_ = newest;
  // A running timer is not restarted. Messages at 0, 100 and 300 ms lead to one reconciliation at
  // 400 ms, which covers them all because it asks the store for the newest at that time.
  if (reconcileTimer_.isActive()) return;
  reconcileTimer_ = ports_.clock.singleShot(kReconcileDelay, [this] {
    if (!isClosed()) add(ReconcileRead{});
  });
}

QCoro::Task<void> ChatBloc::reconcileRead() {
  QPointer<ChatBloc> self(this);
  // Leaving here loses nothing: regaining focus or coming on screen adds a new ReconcileRead.
  if (!open() || !ports_.screen.windowFocused() || !ports_.screen.isViewingConversation(conversationId_)) co_return;
  if (!facts_) {
    co_await loadFacts();
    if (!self || !open()) co_return;
  }
  co_await resetUnread();
  if (!self || !open()) co_return;
  // The unread count is already reset at this point; groups and switched-off receipts need no more
  // than that.
  if (!ports_.receipts.enabled() || !facts_ || !facts_->direct || !facts_->peer) co_return;
  const QString id = conversationId_;
  const QString peer = *facts_->peer;
  // Asks the store instead of the emitted state, so it also works before the first snapshot has
  // arrived.
  auto newestIncoming = [id, peer](Connection& c) {
    static const QString newest =
        QStringLiteral(
            "SELECT created_at FROM messages WHERE conversation_id = ? AND sender_id = ? ORDER BY %1 LIMIT 1")
            .arg(storage::threadOrder(true));
    return c.selectFirst(
        newest, [](const storage::Row& r) { return storage::MillisCol::read(r, 0).toMSecsSinceEpoch(); }, id, peer);
  };
  const std::optional<qint64> newest = co_await ports_.database.run(std::move(newestIncoming));
  // Compared after the wait, since an overlapping reconciliation may have reported this time
  // meanwhile. With no wait between this test and the assignment below, two handlers cannot both
  // send the same time.
  if (!self || !open() || !newest || *newest <= readSentUpTo_) co_return;
  try {
    // May throw, so the time is recorded only after it returns.
    ports_.frames.sendRead(conversationId_, *newest);
    readSentUpTo_ = *newest;
  } catch (...) {
    // The socket is down: the next reconciliation sends again.
  }
}

// --- sending ---

std::vector<Message> ChatBloc::currentMessages() const {
  // Callers ask after their waits, so an emission is built on the latest snapshot and not on the
  // one from when the action began.
  const ChatReady* ready = state().ready();
  return ready ? ready->messages : std::vector<Message>{};
}

// The serial must grow with each emission: states compare by it alone, and a repeated one would
// look unchanged.
void ChatBloc::emitReady(ChatReady ready) { setState(ChatState{++serial_, std::move(ready)}); }

void ChatBloc::emitFailure(const MessageSendFailure& failure) {
  emitReady(
      ChatReady{conversationId_, currentMessages(), ports_.receipts.enabled(), reactions_, failure, std::nullopt});
}

// Shared by the composer and by text retries. The result is returned even when the holder has
// closed, so the caller gets its answer while the state stays untouched.
QCoro::Task<MessageSendResult> ChatBloc::send(QString text, std::optional<Message> replyTo,
                                              std::optional<Completer<bool>> done) {
  QPointer<ChatBloc> self(this);
  QCoro::Task<MessageSendResult> sending = ports_.sends.send(conversationId_, std::move(text), std::move(replyTo));
  const MessageSendResult result = co_await answered(std::move(sending), std::move(done));
  if (!self || !open()) co_return MessageSendResult(result);
  if (const MessageSendFailure* failure = sync::failureOf(result)) {
    emitFailure(*failure);
  } else {
    // Success emits as well, which clears a failure left by an earlier attempt.
    emitReady(ChatReady{conversationId_, currentMessages(), ports_.receipts.enabled(), reactions_, std::nullopt,
                        std::nullopt});
  }
  co_return MessageSendResult(result);
}

QCoro::Task<void> ChatBloc::onEditMessage(EditMessage event) {
  QPointer<ChatBloc> self(this);
  QCoro::Task<MessageSendResult> editing = ports_.sends.sendEdit(std::move(event.message), std::move(event.text));
  const MessageSendResult result = co_await answered(std::move(editing), std::move(event.done));
  if (!self || !open()) co_return;
  // Success emits nothing from here; the same holds for deleting and reacting.
  if (const MessageSendFailure* failure = sync::failureOf(result)) emitFailure(*failure);
}

QCoro::Task<void> ChatBloc::onDeleteMessage(DeleteMessage event) {
  QPointer<ChatBloc> self(this);
  const MessageSendResult result = co_await ports_.sends.sendDelete(std::move(event.message));
  if (!self || !open()) co_return;
  if (const MessageSendFailure* failure = sync::failureOf(result)) emitFailure(*failure);
}

QCoro::Task<void> ChatBloc::onReactToMessage(ReactToMessage event) {
  QPointer<ChatBloc> self(this);
  const MessageSendResult result =
      co_await ports_.sends.sendReaction(std::move(event.message), std::move(event.emoji), event.on);
  if (!self || !open()) co_return;
  if (const MessageSendFailure* failure = sync::failureOf(result)) emitFailure(*failure);
}

QCoro::Task<void> ChatBloc::onSendAttachment(SendAttachment event) {
  QPointer<ChatBloc> self(this);
  const MessageSendResult result = co_await ports_.sends.sendAttachment(
      conversationId_, std::move(event.caption), std::move(event.fileName), std::move(event.bytes));
  if (!self || !open()) co_return;
  const MessageSendFailure* failure = sync::failureOf(result);
  // Cancelling is the user's own choice, so it is not reported as a failure. Retrying an
  // attachment follows the same rule.
  if (failure && failure->reason != MessageSendFailureReason::cancelled) emitFailure(*failure);
}

QCoro::Task<void> ChatBloc::onRetryAttachment(RetryAttachment event) {
  QPointer<ChatBloc> self(this);
  const MessageSendResult result = co_await ports_.sends.retryAttachment(std::move(event.messageId));
  if (!self || !open()) co_return;
  const MessageSendFailure* failure = sync::failureOf(result);
  if (failure && failure->reason != MessageSendFailureReason::cancelled) emitFailure(*failure);
}

QCoro::Task<void> ChatBloc::onRetryMessage(RetryMessage event) {
  QPointer<ChatBloc> self(this);
  // The row is looked up again by id, as the shown list may be out of date. Without a row the
  // retry ends; one with an attachment belongs to RetryAttachment.
  const std::optional<Message> row = co_await failedRowOf(ports_.database, event.messageId);
  if (!self || !open() || !row || row->attachment) co_return;
  // Handed on so that it can be asked later, after further waits; self comes first because this
  // may be gone by then.
  auto mayStillSend = [self, this] { return self && open(); };
  // Goes through send(), so a refusal reaches the state like that of a new message. There is no
  // completer because no composer is waiting.
  auto resend = [this](QString text, std::optional<Message> replyTo) { return send(text, replyTo, std::nullopt); };
  co_await resends_.resend(ports_.database, *row, mayStillSend, resend);
}

QCoro::Task<void> ChatBloc::onRevealMessage(RevealMessage event) {
  QPointer<ChatBloc> self(this);
  if (!state().ready()) co_return;
  // A jump works on the shown messages, so it needs a ready state.
  const std::optional<MessageReveal> reveal = co_await window().reveal(event.messageId, currentMessages());
  if (!self || !open()) co_return;
  // No direct answer means the watches must be renewed; the reveal then comes with a message
  // snapshot, through revealIn.
  if (!reveal) {
    unwatch();
    watch();
    co_return;
  }
  // The reveal is in this one emission; the next snapshot does not repeat it unless revealIn gives
  // it again.
  emitReady(ChatReady{conversationId_, currentMessages(), ports_.receipts.enabled(), reactions_, std::nullopt, reveal});
}

}  // namespace ravok::chats
