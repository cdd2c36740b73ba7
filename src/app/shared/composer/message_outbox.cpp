/*
 * Connects one conversation's composer to the outbox's hand-backs and to the local database.
 * Hand-backs pass through a conversation filter, the reply target is a single awaited read, and
 * the pending count is a database watch wrapped in a Subscription.
 */
#include "shared/composer/message_outbox.h"

#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "l10n/app_localizations.h"

namespace ravok::composer {

QString handedBackLine(const l10n::AppLocalizations& texts, const std::optional<SendHoldReason>& reason) {
  if (!reason) return {};
  return texts.text(*reason == SendHoldReason::rateLimited ? "composerHoldRateLimited" : "composerHoldTryAgain");
}

StoredMessageOutbox::StoredMessageOutbox(QString conversationId, std::shared_ptr<storage::AppDatabase> database,
                                         OutboxReturns* returns)
    : conversationId_(std::move(conversationId)), database_(std::move(database)), returns_(returns) {}

Subscription StoredMessageOutbox::returned(std::function<void(const ReturnedSend&)> listener) {
  // Without a source of hand-backs the caller gets an empty Subscription, and the listener is
  // never called.
  if (!returns_) return {};
  // The outbox already sorts by conversation; a send of another one still never gets through.
  return returns_->returnedSends(conversationId_,
                                 [id = conversationId_, listener = std::move(listener)](const ReturnedSend& send) {
                                   if (send.conversationId == id) listener(send);
                                 });
}

QCoro::Task<std::optional<storage::Message>> StoredMessageOutbox::replyTarget(QString messageId) {
  // The id is captured by value because the read runs on the database's worker, apart from this
  // call's stack.
  auto read = [messageId](storage::Connection& c) { return storage::messageById(c, messageId); };
  co_return co_await database_->run(std::move(read));
}

Subscription StoredMessageOutbox::pendingCount(std::function<void(int)> listener) {
  // The cancel callback shares ownership of the watch handle, so the handle outlives this call and
  // is still there when the Subscription cancels it.
  auto handle = std::make_shared<storage::WatchHandle>(storage::watchOutboxPendingCount(
      *database_, [listener = std::move(listener)](const int& count) { listener(count); }));
  return Subscription([handle] { handle->cancel(); });
}

}  // namespace ravok::composer
