/*
 * Moves text between the field, the draft slot and the thread's adapter, so that a sent text or
 * edit leaves the field at once and can come back when refused. send() picks dispatchEdit or
 * dispatchSend, which hand the adapter a completion tied to an Answer; a refusal returns through
 * editRefused or sendRefused. While editing_ is set, the user's own draft sits in stashedDraft_
 * and keep() writes nothing. A static table of live sessions lets a refusal that outlives its
 * session find the next one for the same draft store and key.
 */
#include "shared/composer/composer_session.h"

#include "core/base/task.h"

namespace ravok::composer {

namespace {

// A completion answered while its request is still being handed over waits until the session has
// finished its own steps for the request, so that a synchronous answer sees the same state as a
// late one.
struct Answer {
  bool armed = false;
  std::optional<bool> early;
  std::function<void(bool)> handle;

  void arm() {
    armed = true;
    // Example: the adapter answers false inside sendMessage, so early holds false; the field is
    // then cleared, and only here does the refusal put the text back. Handled at once, the text
    // would be restored first and wiped by the clear.
    if (early) handle(*early);
  }
  void take(bool accepted) {
    if (armed) {
      handle(accepted);
    } else {
      early = accepted;
    }
  }
};

bool isSystemRow(const storage::Message& message) { return message.msgType == 100 || message.msgType == 101; }

bool repliable(const storage::Message& message) {
  return !isSystemRow(message) && !message.deletedBy && !message.unreadable && message.status != 0 &&
         message.status != 4;
}

// The session on screen per draft store and thread key: a send refused after its own session went
// reaches the thread's next session when the thread is open again.
using ThreadKey = std::pair<const storage::DraftStore*, QString>;
// Holds the latest session created for each key. The QPointer turns null when its session is
// destroyed, so a lookup yields null rather than a dangling pointer.
QHash<ThreadKey, QPointer<ComposerSession>>& liveSessions() {
  static QHash<ThreadKey, QPointer<ComposerSession>> sessions;
  return sessions;
}

// Parameters are taken by value because the coroutine outlives the caller's statement: the copies
// keep the outbox alive across the database read.
QCoro::Task<void> restoreReplyTarget(QPointer<ComposerSession> session, std::shared_ptr<MessageOutbox> outbox,
                                     QString messageId, std::function<void(const ThreadItem&)> putBackReply) {
  const std::optional<storage::Message> message = co_await outbox->replyTarget(messageId);
  // putBackReply captures a bare session pointer, so it may run only after this check that the
  // session still exists and was not disposed during the read.
  if (message && session && !session->disposed()) putBackReply(ThreadItem(*message));
}

}  // namespace

ComposerSession::ComposerSession(ComposerAdapter& adapter, storage::DraftStore* drafts,
                                 std::function<void()> requestFocus, const QString& draftKey,
                                 ComposerSessionOptions options, QObject* parent)
    : QObject(parent),
      adapter_(adapter),
      outbox_(std::move(options.outbox)),
      requestFocus_(std::move(requestFocus)),
      controller_(new ComposerController(options.mayMentionEveryone, this)) {
  if (drafts) slot_ = drafts->open(draftKey);
  threadKey_ = {drafts, draftKey};
  liveSessions().insert(threadKey_, this);
  if (slot_) {
    if (const std::optional<storage::Draft> stored = slot_->draft()) {
      const ComposerDraft draft = fromStoredDraft(*stored);
      controller_->restore(draft.text, draft.picks);
      command_ = draft.command;
    }
  }
  // Connected after the stored draft is restored, so that loading it does not write it back to the
  // store.
  connect(controller_, &ComposerController::valueChanged, this, &ComposerSession::keep);
  if (outbox_) {
    subscriptions_.push_back(outbox_->pendingCount([this](int count) { onPending(count); }));
    subscriptions_.push_back(outbox_->returned([this](const ReturnedSend& send) { onReturned(send); }));
  }
}

ComposerSession::~ComposerSession() { dispose(); }

ComposerDraft ComposerSession::currentDraft() const {
  return ComposerDraft{controller_->text(), controller_->picks(), command_};
}

void ComposerSession::keep() {
  // During an edit the field holds the message's text, which would overwrite the user's own stored
  // draft.
  if (!editing_ && slot_ && !disposed_) slot_->keep(toStoredDraft(currentDraft()));
}

void ComposerSession::onPending(int count) {
  const bool wasFull = outboxFull();
  pending_ = count;
  // Signals only when the limit is crossed: 499 to 500 does, 500 to 501 does not.
  if (wasFull != outboxFull()) emit changed();
}

void ComposerSession::threadChanged(const QList<ThreadItem>& items) {
  setThread(std::make_shared<const ThreadItemList>(items));
}

void ComposerSession::setThread(std::shared_ptr<const ThreadItems> items) {
  thread_ = std::move(items);
  auto deletedNow = [&](const std::optional<ThreadItem>& target) {
    if (!target) return false;
    const std::optional<QString> id = threadItemId(*target);
    return id && thread_ && thread_->deleted(*id);
  };
  // Checked before endEdit, which would otherwise bring a deleted message back as the reply target
  // and announce it.
  if (deletedNow(stashedReply_)) stashedReply_.reset();
  // An item counts as deleted only when the thread says so; one that is merely absent from the new
  // items leaves the edit open.
  if (deletedNow(editing_)) endEdit();
  if (deletedNow(replyTo_)) {
    replyTo_.reset();
    emit changed();
  }
}

bool ComposerSession::takesWords(const ThreadItem& item, const QString& body) const {
  if (const auto* row = std::get_if<ChannelComposerRow>(&item)) {
    return !body.trimmed().isEmpty() || row->hasAttachment;
  }
  const auto& message = std::get<storage::Message>(item);
  if (adapter_.kind() == ComposerAdapter::Kind::chat) {
    // The cast relies on kind(), which each port class fixes as final; an adapter derived from
    // ComposerAdapter directly must not report a port's kind.
    return static_cast<const ChatComposerPort&>(adapter_).changeRules().takesWords(message, body);
  }
  return static_cast<const SecretChannelComposerPort&>(adapter_).changeRules().takesWords(message, body);
}

void ComposerSession::send() {
  // Stops edits as well as sends. Without an outbox pending_ stays 0, so this never applies.
  if (outboxFull()) return;
  const QString body = controller_->body().trimmed();
  if (editing_) {
    if (!takesWords(*editing_, body)) return;
    dispatchEdit(*editing_, body);
    return;
  }
  if (controller_->text().trimmed().isEmpty()) return;
  dispatchSend(body, replyTo_);
}

void ComposerSession::dispatchSend(const QString& body, const std::optional<ThreadItem>& replyTo) {
  auto answer = std::make_shared<Answer>();
  // Taken now: after a dispose the adapter may be gone, and the text still goes into the slot.
  const ComposerDraft returned = adapter_.draftOf(body);
  // Everything needed after the session is gone is captured by value. The reply target has to be
  // copied too, since replyTo refers to the replyTo_ member that is reset below.
  answer->handle = [self = QPointer<ComposerSession>(this), key = threadKey_, slot = slot_, body, replyTo,
                    returned](bool accepted) {
    if (accepted) return;
    if (self && !self->disposed_) {
      self->sendRefused(body, replyTo);
      return;
    }
    // The thread was left: into its session when it is open again, else into its draft slot.
    const QPointer<ComposerSession> now = liveSessions().value(key);
    // The open session is used only if the slot taken at send time is still open, or there was no
    // slot. It receives the text alone, without the reply target.
    if (now && !now->disposed_ && (!slot || slot->isOpen())) {
      now->sendRefused(body, std::nullopt);
    } else {
      keepRefusedAfterDispose(slot, returned);
    }
  };
  SendCompletion done([answer](bool accepted) { answer->take(accepted); });
  switch (adapter_.kind()) {
    case ComposerAdapter::Kind::chat: {
      std::optional<storage::Message> target;
      if (replyTo) target = std::get<storage::Message>(*replyTo);
      static_cast<ChatComposerPort&>(adapter_).sendMessage(body, target, std::move(done));
      break;
    }
    case ComposerAdapter::Kind::secretChannel: {
      std::optional<storage::Message> target;
      if (replyTo) target = std::get<storage::Message>(*replyTo);
      static_cast<SecretChannelComposerPort&>(adapter_).sendMessage(body, target, std::move(done));
      break;
    }
    case ComposerAdapter::Kind::channel: {
      auto& channel = static_cast<ChannelComposerPort&>(adapter_);
      std::optional<ChannelComposerRow> target;
      if (replyTo) target = std::get<ChannelComposerRow>(*replyTo);
      channel.sendMessage(body, target, std::move(done));
      channel.toNewest();
      break;
    }
  }
  replyTo_.reset();
  holdReason_.reset();
  controller_->clear();
  emit changed();
  // Must stay last: an early refusal then finds an empty field and no reply target, and can put
  // both back.
  answer->arm();
}

void ComposerSession::dispatchEdit(const ThreadItem& item, const QString& body) {
  auto answer = std::make_shared<Answer>();
  // Holds copies of item and body. item refers to the contents of editing_, which endEdit() below
  // clears, so nothing after that call may read the parameter.
  answer->handle = [self = QPointer<ComposerSession>(this), item, body](bool accepted) {
    if (!accepted && self && !self->disposed_) self->editRefused(item, body);
  };
  SendCompletion done([answer](bool accepted) { answer->take(accepted); });
  switch (adapter_.kind()) {
    case ComposerAdapter::Kind::chat:
      static_cast<ChatComposerPort&>(adapter_).editMessage(std::get<storage::Message>(item), body, std::move(done));
      break;
    case ComposerAdapter::Kind::secretChannel:
      static_cast<SecretChannelComposerPort&>(adapter_).editMessage(std::get<storage::Message>(item), body,
                                                                    std::move(done));
      break;
    case ComposerAdapter::Kind::channel:
      static_cast<ChannelComposerPort&>(adapter_).editMessage(std::get<ChannelComposerRow>(item), body,
                                                              std::move(done));
      break;
  }
  // Comes before arm() because editRefused does nothing while an edit is open; an early refusal
  // would otherwise be dropped.
  endEdit();
  answer->arm();
}

void ComposerSession::keepRefusedAfterDispose(const std::optional<storage::DraftSlot>& slot,
                                              const ComposerDraft& returned) {
  if (!slot || !slot->isOpen()) return;
  const std::optional<storage::Draft> stored = slot->draft();
  const ComposerDraft current = stored ? fromStoredDraft(*stored) : ComposerDraft{};
  // The draft is read again from the slot at this moment, so text stored since the send is kept
  // behind the returned text.
  slot->keep(toStoredDraft(ahead(returned, current)));
}

void ComposerSession::sendRefused(const QString& body, const std::optional<ThreadItem>& replyTo) {
  putBack(body);
  if (replyTo) putBackReply(*replyTo);
}

void ComposerSession::editRefused(const ThreadItem& item, const QString& body) {
  if (editing_) return;
  const std::optional<QString> id = threadItemId(item);
  if (!id) return;
  // Looks the item up afresh, because it may have changed since the request. The edit reopens on
  // the current item, and only if that may still be edited.
  const std::optional<ThreadItem> current = thread_ ? thread_->find(*id) : std::nullopt;
  if (!current || !offersEdit(*current)) return;
  // openEdit clears both replyTo_ and stashedReply_, so the target is copied first and stashed
  // afterwards; endEdit then restores it.
  const std::optional<ThreadItem> remembered = replyTo_;
  openEdit(*current, adapter_.draftOf(body));
  stashedReply_ = remembered;
  emit changed();
}

void ComposerSession::onReturned(const ReturnedSend& send) {
  putBack(send.text);
  holdReason_ = send.reason;
  emit changed();
  // The send carries only the id of its reply target, so the message is read from the database and
  // arrives later than the text.
  if (send.replyToId) {
    runDetached(
        QStringLiteral("reading a returned send's reply target"),
        restoreReplyTarget(this, outbox_, *send.replyToId, [this](const ThreadItem& item) { putBackReply(item); }));
  }
}

void ComposerSession::putBack(const QString& text) {
  const ComposerDraft returned = adapter_.draftOf(text);
  if (!editing_) {
    const ComposerDraft joined = ahead(returned, currentDraft());
    controller_->restore(joined.text, joined.picks);
    return;
  }
  stashedDraft_ = ahead(returned, stashedDraft_);
  // Written straight to the slot, since keep() skips the store during an edit and the returned
  // text would exist only in memory until the edit ends.
  if (slot_) slot_->keep(toStoredDraft(stashedDraft_));
}

void ComposerSession::putBackReply(const ThreadItem& item) {
  if (!editing_) {
    // A target the user picked in the meantime wins over the returned one; the same holds for the
    // stashed target during an edit.
    if (!replyTo_) {
      replyTo_ = item;
      emit changed();
    }
  } else if (!stashedReply_) {
    stashedReply_ = item;
  }
}

void ComposerSession::typed() {
  if (!holdReason_) return;
  holdReason_.reset();
  emit changed();
}

void ComposerSession::startReply(const ThreadItem& item) {
  // Ending the edit first puts the user's own draft back in the field, so the reply is not written
  // over the edited message's text.
  endEdit();
  replyTo_ = item;
  emit changed();
  if (requestFocus_) requestFocus_();
}

void ComposerSession::cancelReply() {
  if (!replyTo_) return;
  replyTo_.reset();
  emit changed();
}

std::optional<ThreadItem> ComposerSession::takeReply() {
  std::optional<ThreadItem> taken = replyTo_;
  cancelReply();
  return taken;
}

void ComposerSession::startEdit(const ThreadItem& item) {
  openEdit(item, adapter_.draftOf(threadItemText(item)));
  emit changed();
  if (requestFocus_) requestFocus_();
}

void ComposerSession::openEdit(const ThreadItem& item, const ComposerDraft& draft) {
  // Only the first edit stashes the draft. With "abc" typed, opening message A and then B leaves
  // "abc" stashed, not A's text.
  if (!editing_) {
    stashedDraft_ = currentDraft();
    stashedReply_.reset();
  }
  // Set before the field is filled, so the value change that follows is not kept as the user's
  // draft.
  editing_ = item;
  replyTo_.reset();
  holdReason_.reset();
  command_.reset();
  controller_->restore(draft.text, draft.picks);
}

void ComposerSession::endEdit() {
  if (!editing_) return;
  // Cleared before the field is restored, so that keep() writes again. The command is set before
  // the restore as well, so a draft stored during it already includes the command.
  editing_.reset();
  command_ = stashedDraft_.command;
  if (!replyTo_) replyTo_ = stashedReply_;
  stashedReply_.reset();
  const ComposerDraft draft = std::exchange(stashedDraft_, ComposerDraft{});
  controller_->restore(draft.text, draft.picks);
  keep();
  emit changed();
}

bool ComposerSession::editLast() {
  if (!thread_) return false;
  const std::optional<ThreadItem> last = thread_->newest([&](const ThreadItem& item) { return offersEdit(item); });
  if (!last) return false;
  startEdit(*last);
  return true;
}

void ComposerSession::setCommand(std::optional<CommandDraft> command) {
  const bool wasSet = command_.has_value();
  command_ = std::move(command);
  keep();
  // Signals only when a command appears or goes; changes within one are stored without a signal.
  if (wasSet != command_.has_value()) emit changed();
}

// The item must be of the adapter's kind, here and in offersEdit and offersDelete: std::get throws
// std::bad_variant_access on the other alternative.
bool ComposerSession::offersReply(const ThreadItem& item) const {
  switch (adapter_.kind()) {
    case ComposerAdapter::Kind::chat:
      return !static_cast<const ChatComposerPort&>(adapter_).cannotSend() &&
             repliable(std::get<storage::Message>(item));
    case ComposerAdapter::Kind::secretChannel:
      return repliable(std::get<storage::Message>(item));
    case ComposerAdapter::Kind::channel: {
      const auto& row = std::get<ChannelComposerRow>(item);
      return static_cast<const ChannelComposerPort&>(adapter_).maySend() && row.serverId &&
             row.kind == ChannelComposerRow::Kind::message && !row.privateAnswer && !row.deleted && !row.unreadable;
    }
  }
  return false;
}

bool ComposerSession::offersEdit(const ThreadItem& item) const {
  switch (adapter_.kind()) {
    case ComposerAdapter::Kind::chat: {
      const auto& chat = static_cast<const ChatComposerPort&>(adapter_);
      return !chat.cannotSend() && chat.changeRules().editable(std::get<storage::Message>(item), chat.selfUserId());
    }
    case ComposerAdapter::Kind::secretChannel: {
      const auto& secret = static_cast<const SecretChannelComposerPort&>(adapter_);
      return secret.changeRules().editable(std::get<storage::Message>(item), secret.selfUserId());
    }
    case ComposerAdapter::Kind::channel: {
      const auto& channel = static_cast<const ChannelComposerPort&>(adapter_);
      return channel.maySend() && channel.isReady() && channel.canEdit(std::get<ChannelComposerRow>(item));
    }
  }
  return false;
}

bool ComposerSession::offersDelete(const ThreadItem& item) const {
  switch (adapter_.kind()) {
    case ComposerAdapter::Kind::chat: {
      const auto& chat = static_cast<const ChatComposerPort&>(adapter_);
      // Unlike editing, deleting does not ask cannotSend(), nor maySend() in a channel, so it can
      // still be offered where sending is barred.
      return chat.changeRules().deletable(std::get<storage::Message>(item), chat.moderates(), chat.selfUserId());
    }
    case ComposerAdapter::Kind::secretChannel: {
      const auto& secret = static_cast<const SecretChannelComposerPort&>(adapter_);
      return secret.changeRules().deletable(std::get<storage::Message>(item), secret.moderates(), secret.selfUserId());
    }
    case ComposerAdapter::Kind::channel: {
      const auto& channel = static_cast<const ChannelComposerPort&>(adapter_);
      return channel.isReady() && channel.canDelete(std::get<ChannelComposerRow>(item));
    }
  }
  return false;
}

void ComposerSession::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // A newer session may have taken over the key: if B opened before A is disposed, the entry is
  // B's and has to stay.
  if (liveSessions().value(threadKey_) == this) liveSessions().remove(threadKey_);
  subscriptions_.clear();
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
}

}  // namespace ravok::composer
