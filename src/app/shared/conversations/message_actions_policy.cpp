/*
 * Turns a message into plain facts, the facts into offered actions, and those into the verbs a
 * menu shows. The rules sit in offeredActions; the later steps only read its result, so a verb
 * that was not offered gets no handler. Reactions travel separately, as an optional choice whose
 * presence also decides whether the react verb is set.
 */
#include "shared/conversations/message_actions_policy.h"

#include "core/sync/system_notice.h"

namespace ravok::conversations {

MessageFacts MessageFacts::of(const storage::Message& message, const QString& ownUserId, bool attachmentCommitted) {
  MessageFacts facts;
  // Without the empty check, an unknown own id would match a message whose sender id is empty.
  facts.own = !ownUserId.isEmpty() && message.senderId == ownUserId;
  facts.status = int(message.status);
  facts.readable = !message.unreadable;
  facts.forwarded = message.forwarded;
  facts.contentEmpty = message.content.isEmpty();
  facts.msgType = message.msgType;
  facts.deleted = message.deletedBy.has_value();
  facts.hasAttachment = message.attachment.has_value();
  facts.attachmentCommitted = facts.hasAttachment && attachmentCommitted;
  return facts;
}

bool isSettled(int status) { return status >= 1 && status <= 3; }

OfferedActions offeredActions(const MessageFacts& m, const ThreadFacts& t, bool gone) {
  OfferedActions o;
  // The untouched defaults switch everything off, carriesReactions included, so reactionChoiceFor
  // returns none as well.
  if (m.deleted || sync::isNoticeType(m.msgType)) return o;
  const bool settled = isSettled(m.status);
  o.reply = !t.peerGone && m.readable && settled;
  o.copy = m.readable && !m.contentEmpty;
  o.edit = !t.peerGone && m.own && m.readable && !m.forwarded && !m.contentEmpty && settled;
  o.forward = m.readable && (!m.hasAttachment || m.attachmentCommitted) && !gone;
  // Status 4 is not settled, so an own failed message can offer retry but never reply, edit,
  // remove or react.
  if (m.own && m.status == 4 && !t.peerGone) o.retry = m.hasAttachment ? RetryKind::attachment : RetryKind::message;
  o.report = t.ownIdKnown && !m.own && t.reportAvailable;
  o.cancelUpload = m.own && m.status == 0 && m.hasAttachment && !m.attachmentCommitted;
  // Unlike reply and edit, removing does not depend on the peer still being there.
  o.remove = t.ownIdKnown && (m.own || t.moderates) && settled;
  o.carriesReactions = true;
  o.react = !t.peerGone && m.readable && settled;
  return o;
}

bool attachmentGone(bool storedOnDevice, const std::optional<QDateTime>& downloadUntil, const QDateTime& now) {
  if (storedOnDevice) return false;
  // Without a deadline the attachment is never gone, and at the exact deadline it is still
  // available.
  return downloadUntil && now > *downloadUntil;
}

std::optional<design::ReactionChoice> reactionChoiceFor(const OfferedActions& offered, storage::ReactionTallies tallies,
                                                        QString ownUserId, std::function<bool()> peerGoneNow,
                                                        std::function<void(const QString&, bool)> toggle) {
  if (!offered.carriesReactions) return std::nullopt;
  design::ReactionChoice choice;
  choice.tallies = std::move(tallies);
  choice.myId = std::move(ownUserId);
  choice.canReact = offered.react;
  // The peer is asked about at each toggle, since they may go after the choice was built; an empty
  // peerGoneNow counts as present.
  choice.onToggle = [peerGoneNow = std::move(peerGoneNow), toggle = std::move(toggle)](const QString& emoji, bool on) {
    if (peerGoneNow && peerGoneNow()) return;
    if (toggle) toggle(emoji, on);
  };
  return choice;
}

design::MessageActions messageActionsFor(const OfferedActions& offered, const QString& content,
                                         const MessageHandlers& handlers,
                                         std::optional<design::ReactionChoice> reactions) {
  design::MessageVerbs verbs;
  if (offered.copy) verbs.copyText = content;
  verbs.copy = handlers.copy;
  if (offered.reply) verbs.onReply = handlers.reply;
  if (offered.edit) verbs.onEdit = handlers.edit;
  if (offered.forward) verbs.onForward = handlers.forward;
  // Both retry kinds share onRetry; offered.retry holds a single kind, so at most one assignment
  // runs.
  if (offered.retry == RetryKind::message) verbs.onRetry = handlers.retryMessage;
  if (offered.retry == RetryKind::attachment) verbs.onRetry = handlers.retryAttachment;
  if (offered.report) verbs.onReport = handlers.report;
  if (offered.cancelUpload) verbs.onCancelUpload = handlers.cancelUpload;
  if (offered.remove) verbs.onDelete = handlers.remove;
  verbs.reactions = std::move(reactions);
  if (verbs.reactions) verbs.onReact = handlers.react;
  return design::MessageActions::of(std::move(verbs));
}

QCoro::Task<void> confirmThenDelete(design::OverlayPresenter& overlays, std::function<void()> remove) {
  // The callback is taken by value and lives in the coroutine while the dialog is open; the
  // presenter is a reference and must outlive the wait.
  const bool confirmed = co_await design::confirmMessageDelete(overlays);
  if (confirmed && remove) remove();
}

}  // namespace ravok::conversations
