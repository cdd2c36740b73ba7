/*
 * Answers the composer's questions about editing, deleting and rewording a message by forwarding
 * them to the rules of sync::ChangeNotes, and turns each send the outbox hands back into the
 * composer's own struct before the listener sees it.
 */
#include "composer_sync_sources.h"

#include "core/sync/change_notes.h"

namespace ravok::app {

bool ChangeNotesRules::editable(const storage::Message& message, const std::optional<QString>& ownUserId) const {
  return sync::ChangeNotes::editable(message, ownUserId);
}

bool ChangeNotesRules::deletable(const storage::Message& message, bool moderates,
                                 const std::optional<QString>& ownUserId) const {
  return sync::ChangeNotes::deletable(message, moderates, ownUserId);
}

bool ChangeNotesRules::takesWords(const storage::Message& message, const QString& newText) const {
  return sync::ChangeNotes::takesWords(message, newText);
}

composer::SendHoldReason composerHoldReason(sync::SendHoldReason reason) {
  // Every reason other than rateLimited becomes tryAgain, so a value added to the sync enum later
  // lands there without a compile error.
  return reason == sync::SendHoldReason::rateLimited ? composer::SendHoldReason::rateLimited
                                                     : composer::SendHoldReason::tryAgain;
}

Subscription OutboxManagerReturns::returnedSends(const QString& conversationId,
                                                 std::function<void(const composer::ReturnedSend&)> listener) {
  // The wrapper owns the listener by move, so it does not depend on the caller's function object.
  return outbox_.returnedSends(conversationId, [listener = std::move(listener)](const sync::ReturnedSend& send) {
    listener(composer::ReturnedSend{send.conversationId, send.text, send.replyToId, composerHoldReason(send.reason)});
  });
}

}  // namespace ravok::app
