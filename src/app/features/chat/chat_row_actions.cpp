/*
 * Builds the menu of one stored message: facts about the page's thread and the message go to the
 * shared policy, and its answer is joined with handlers bound here. The handlers run long after
 * actionsOf() has returned, so they keep their own copy of what they need from the message and
 * reach the page through a guarded pointer. Reply and edit go to the composer session; retries,
 * cancelling, deletion and reactions leave as events through the page's dispatch.
 */
#include "features/chat/chat_row_actions.h"

#include <QPointer>

#include "core/base/task.h"
#include "features/chat/forwarding.h"
#include "shared/conversations/message_actions_policy.h"

namespace ravok::chats {

ChatRowActions::ChatRowActions(ChatViewModel& view, design::OverlayPresenter& overlays,
                               std::function<void(const storage::Message&)> forward,
                               std::function<void(const QString&)> copy,
                               std::function<void(const storage::Message&)> report)
    : view_(view),
      overlays_(overlays),
      forward_(std::move(forward)),
      copy_(std::move(copy)),
      report_(std::move(report)) {}

design::MessageActions ChatRowActions::actionsOf(const storage::Message& message) {
  const QString own = view_.ownId().value_or(QString());
  const bool committed = committedAttachment(message).has_value();
  conversations::ThreadFacts thread;
  thread.peerGone = view_.peerDeleted() || view_.peerBlocked();
  thread.ownIdKnown = view_.ownId().has_value();
  thread.moderates = view_.moderates();
  thread.reportAvailable = static_cast<bool>(report_);
  conversations::OfferedActions offered =
      conversations::offeredActions(conversations::MessageFacts::of(message, own, committed), thread, false);
  // Forwarding is withdrawn after the policy has answered, while a missing report function is told
  // to the policy beforehand as a fact.
  if (!forward_) offered.forward = false;

  QPointer<ChatViewModel> view(&view_);
  // A plain pointer, unlike the page's: the presenter must outlive each menu made here.
  design::OverlayPresenter* overlays = &overlays_;
  const storage::Message m = message;
  auto dispatch = [view](ChatEvent event) {
    if (view) view->dispatch(std::move(event));
  };
  conversations::MessageHandlers handlers;
  handlers.reply = [view, m] {
    if (view) view->session().startReply(composer::ThreadItem(m));
  };
  handlers.edit = [view, m] {
    if (view) view->session().startEdit(composer::ThreadItem(m));
  };
  if (forward_) handlers.forward = [forward = forward_, m] { forward(m); };
  handlers.retryMessage = [dispatch, id = m.id] { dispatch(RetryMessage{id}); };
  handlers.retryAttachment = [dispatch, id = m.id] { dispatch(RetryAttachment{id}); };
  handlers.cancelUpload = [dispatch, id = m.id] { dispatch(CancelAttachment{id}); };
  handlers.remove = [dispatch, overlays, m] {
    runDetached(QStringLiteral("delete message"),
                conversations::confirmThenDelete(*overlays, [dispatch, m] { dispatch(DeleteMessage{m}); }));
  };
  handlers.copy = copy_;
  if (report_) handlers.report = [report = report_, m] { report(m); };
  // Asked again at the time of reacting, since the peer may be blocked while the menu is open; a
  // destroyed page counts as a gone peer.
  auto peerGoneNow = [view] { return !view || view->peerDeleted() || view->peerBlocked(); };
  auto toggle = [dispatch, m](const QString& emoji, bool on) { dispatch(ReactToMessage{m, emoji, on}); };
  std::optional<design::ReactionChoice> reactions =
      conversations::reactionChoiceFor(offered, {}, own, std::move(peerGoneNow), std::move(toggle));
  return conversations::messageActionsFor(offered, message.content, handlers, std::move(reactions));
}

}  // namespace ravok::chats
