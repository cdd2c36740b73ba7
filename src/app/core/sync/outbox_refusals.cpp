// The outbox's answers to the service's refusals: failing, holding and handing back sends.

#include <QPointer>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using storage::Connection;

}  // namespace

Subscription OutboxManager::returnedSends(const QString& conversationId,
                                          std::function<void(const ReturnedSend&)> listener) {
  std::shared_ptr<Broadcast<ReturnedSend>>& stream = returnedSends_[conversationId];
  if (!stream) stream = std::make_shared<Broadcast<ReturnedSend>>();
  return stream->listen(std::move(listener));
}

bool OutboxManager::hasComposerOf(const QString& conversationId) const {
  const auto stream = returnedSends_.constFind(conversationId);
  return stream != returnedSends_.constEnd() && (*stream)->hasListeners();
}

QCoro::Task<void> OutboxManager::setStatus(QString id, int status) {
  auto write = [id, status](Connection& db) { storage::setMessageDeliveryStatus(db, id, status); };
  co_await database_.run(std::move(write));
}

void OutboxManager::onRelayError(const QJsonObject& payload) {
  const RelayErrorEnvelope error = relayErrorEnvelopeOf(payload);
  // Answers to commands and calls, and answers that name no send or give no reason, are not the
  // outbox's to act on.
  if (!error.code || error.code->isEmpty() || !error.clientMsgId || error.clientMsgId->isEmpty()) return;
  const QString id = *error.clientMsgId;
  log::debug(logCategory(), QStringLiteral("the service refused %1: %2").arg(id, *error.code));
  if (const std::optional<SendHoldRefusal> hold = sendHoldRefusal(error)) {
    runDetached(QStringLiteral("holding a refused send"), holdRefusedSend(*hold));
  } else if (*error.code == QLatin1String("ACCOUNT_DELETED") || *error.code == QLatin1String("PEER_BLOCKED")) {
    runDetached(QStringLiteral("failing a send to a gone peer"), failSendToGonePeer(id));
  } else {
    runDetached(QStringLiteral("failing a refused send"), failRefusedSend(id));
  }
}

QCoro::Task<void> OutboxManager::failRefusedSend(QString id) {
  QPointer<OutboxManager> self(this);
  co_await sendInFlight(id);
  if (!self) co_return;
  const std::optional<storage::OutboxData> row = recentSend(id);
  std::optional<OutboxWire> wire;
  if (row) {
    try {
      wire = decodeOutboxWire(row->ciphertext);
    } catch (const OutboxWireError&) {
    }
  }
  const auto* senderKey = wire ? std::get_if<SenderKeyWire>(&*wire) : nullptr;
  // A secret-channel send is still queued until its acknowledgements; it finishes as failed.
  if (!wire || (senderKey && senderKey->secret)) {
    co_await finishSecretSend(id, storage::kStatusFailed);
    co_return;
  }
  // A direct or group send left the queue when it was written; its message shows it failed.
  forgetSend(id);
  co_await setStatus(id, storage::kStatusFailed);
  if (self && senderKey) co_await senderKeys_.mustRenew(row->conversationId);
}

QCoro::Task<void> OutboxManager::failSendToGonePeer(QString id) {
  QPointer<OutboxManager> self(this);
  co_await sendInFlight(id);
  if (!self) co_return;
  forgetSend(id);
  retryTimers_.erase(id);
  heldSends_.remove(id);
  secretFramesLeft_.remove(id);
  auto fail = [id](Connection& db) {
    storage::dequeueOutbox(db, id);
    storage::setMessageDeliveryStatus(db, id, storage::kStatusFailed);
  };
  co_await database_.transaction(std::move(fail));
}

QCoro::Task<void> OutboxManager::holdRefusedSend(SendHoldRefusal refusal) {
  QPointer<OutboxManager> self(this);
  const QString id = refusal.clientMsgId;
  co_await sendInFlight(id);
  if (!self) co_return;
  const std::optional<storage::OutboxData> row = recentSend(id);
  forgetSend(id);
  if (!row) {
    // The hold in place stands; a send neither remembered nor held goes back to its composer.
    if (!heldSends_.contains(id)) co_await returnToComposer(id, refusal.reason);
    co_return;
  }
  bool changeNote = false;
  try {
    changeNote = isChangeNote(decodeOutboxWire(row->ciphertext));
  } catch (const OutboxWireError&) {
  }
  const qsizetype othersHeld = heldSends_.size() - (heldSends_.contains(id) ? 1 : 0);
  if (othersHeld >= kMaxHeldSends && !changeNote) {
    co_await returnToComposer(id, refusal.reason);
    co_return;
  }
  heldSends_.insert(id);
  auto hold = [row = *row](Connection& db) {
    storage::enqueueOutbox(
        db, storage::OutboxCompanion::insert(row.id, row.conversationId, row.ciphertext, row.recipientIds));
    storage::setMessageDeliveryStatus(db, row.id, storage::kStatusQueued);
  };
  co_await database_.transaction(std::move(hold));
  if (!self) co_return;
  retryTimers_[id] = clock_.singleShot(refusal.retryAfter, [this, id] {
    retryTimers_.erase(id);
    runDetached(QStringLiteral("held send"), trySendById(id));
  });
}

QCoro::Task<void> OutboxManager::returnToComposer(QString id, SendHoldReason reason) {
  QPointer<OutboxManager> self(this);
  auto read = [id](Connection& db) { return storage::messageById(db, id); };
  const std::optional<storage::Message> message = co_await database_.run(std::move(read));
  if (!message || !self) co_return;
  co_await senderKeys_.mustRenew(message->conversationId);
  if (!self) co_return;
  retryTimers_.erase(id);
  heldSends_.remove(id);
  // An attachment is never handed back, and a text no composer would take stays in its thread:
  // both fail as they stand.
  if (message->attachment || !hasComposerOf(message->conversationId)) {
    co_await failAttachmentSend(id);
    co_return;
  }
  auto withdraw = [id](Connection& db) {
    storage::dequeueOutbox(db, id);
    storage::deleteMessage(db, id);
  };
  co_await database_.transaction(std::move(withdraw));
  if (!self) co_return;
  if (hasComposerOf(message->conversationId)) {
    returnedSends_.value(message->conversationId)
        ->publish(ReturnedSend{message->conversationId, message->content, message->replyTo, reason});
    co_return;
  }
  // The composer went while the rows were removed: the message comes back, failed.
  auto restore = [message = *message](Connection& db) {
    storage::MessagesCompanion row = storage::MessagesCompanion::fromRecord(message);
    row.status = qint64(storage::kStatusFailed);
    storage::insertMessage(db, row);
  };
  co_await database_.transaction(std::move(restore));
}

}  // namespace ravok::sync
