// The secret-channel road of the inbound processor: messages keyed by their row id, sealed with
// the sender's key for the channel; repeats are caught by the row id and by the sender key's own
// replay check.

#include <memory>

#include "core/base/log.h"
#include "core/crypto/message_payload.h"
#include "core/storage/community_cache.h"
#include "core/storage/message_queries.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/sync_log.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::sync {

using crypto::MessageScopeKind;
using crypto::StrictCheckRefused;
using storage::Connection;

namespace {

void debugLine(const SecretInboundMessage& message, const QString& what) {
  log::debug(logCategory(), QStringLiteral("Secret message %1 in %2 from %3 device %4 %5")
                                .arg(message.rowId(), message.channelId, message.senderUserId)
                                .arg(message.senderDeviceId)
                                .arg(what));
}

}  // namespace

QCoro::Task<SecretInboundPlan> InboundMessageProcessor::secretIntake(SecretInboundMessage message,
                                                                     SecretIntakeContext context) {
  std::exception_ptr error;
  try {
    auto after = std::make_shared<AfterCommit>();
    auto bodyFor = [this, message, context, after](std::shared_ptr<const crypto::OwnDevice> self) {
      return [this, message, context, self, after](Connection& db) {
        *after = AfterCommit{};
        return secretBody(db, message, context, self.get(), *after);
      };
    };
    const bool needsSelf = crypto::SenderKeyCrypto::handOutNeedsOwnDevice(message.keyHandOut);
    SecretInboundPlan plan = co_await inTurn<SecretInboundPlan>(needsSelf, std::move(bodyFor));
    co_await changeNotes_.removeFilesOfDeleted();
    if (after->usedHandOut) {
      const crypto::ScopeDelivery delivery{MessageScopeKind::secret, message.channelId, message.senderUserId,
                                           message.senderDeviceId, message.messageType};
      co_await senderKeys_.sawHandOutSender(delivery, message.keyHandOut.value_or(QByteArray()));
    }
    if (plan.outcome == SecretIntakeOutcome::parked) debugLine(message, QStringLiteral("parked: no-key"));
    co_return plan;
  } catch (...) {
    error = std::current_exception();
  }
  debugLine(message, QStringLiteral("failed: ") + intakeFailureReason(error));
  SecretInboundPlan plan;
  plan.outcome = SecretIntakeOutcome::failed;
  plan.error = error;
  co_return plan;
}

SecretInboundPlan InboundMessageProcessor::secretBody(Connection& db, const SecretInboundMessage& message,
                                                      const SecretIntakeContext& context, const crypto::OwnDevice* self,
                                                      AfterCommit& after) {
  const std::optional<MessageScope> scope = MessageScopeResolver::resolveIn(db, message.channelId);
  if (!scope || scope->kind != MessageScopeKind::secret) throw UnknownConversationException(message.channelId);
  const bool senderIn = (context.ownUserId && *context.ownUserId == message.senderUserId) ||
                        scope->memberIds.contains(message.senderUserId);
  if (!senderIn) throw SenderNotInScopeException(message.channelId, message.senderUserId);

  SecretInboundPlan plan;
  const QString rowId = message.rowId();
  if (storage::messageById(db, rowId)) {
    plan.outcome = SecretIntakeOutcome::skipped;
    plan.acknowledge = true;
    return plan;
  }
  const crypto::ScopeDelivery delivery{MessageScopeKind::secret, message.channelId, message.senderUserId,
                                       message.senderDeviceId, message.messageType};
  QByteArray plaintext;
  try {
    plaintext = senderKeys_.openInTransaction(db, self, scope->kind, delivery, message.ciphertext, rowId,
                                              message.keyHandOut, after.usedHandOut);
  } catch (const crypto::KeyHandOutRefused&) {
    throw;
  } catch (const StrictCheckRefused& refused) {
    if (refused.reason() == QLatin1String("no-key")) {
      park(db, MessageScopeKind::secret, message.channelId, rowId, message.senderUserId, message.senderDeviceId,
           message.ciphertext, message.serverTime);
      plan.outcome = SecretIntakeOutcome::parked;
      return plan;
    }
    if (refused.reason() == QLatin1String("repeat")) {
      plan.outcome = SecretIntakeOutcome::skipped;
      plan.acknowledge = true;
      return plan;
    }
    throw;
  }
  const std::optional<SecretStoredMessage> stored =
      storeSecret(db, message.channelId, context, message.serverTime, plaintext, rowId, message.senderUserId);
  // The opened ids are not returned: a copy the service sends again later is a repeat by then.
  const ParkedStore storeOpened = [&](const QString& id, const QDateTime& createdAt, const QByteArray& opened) {
    storeSecret(db, message.channelId, context, createdAt, opened, id, message.senderUserId);
  };
  openParked(db, MessageScopeKind::secret, message.channelId, message.senderUserId, message.senderDeviceId,
             crypto::SenderKeyCrypto::senderKeyIdOf(message.ciphertext), storeOpened);

  plan.outcome = stored ? SecretIntakeOutcome::stored : SecretIntakeOutcome::changed;
  plan.acknowledge = true;
  if (stored && !stored->deletedOnArrival) plan.stored = stored;
  return plan;
}

std::optional<SecretStoredMessage> InboundMessageProcessor::storeSecret(Connection& db, const QString& channelId,
                                                                        const SecretIntakeContext& context,
                                                                        const QDateTime& time,
                                                                        const QByteArray& plaintext,
                                                                        const QString& rowId, const QString& sender) {
  const crypto::DecodedPayload decoded = crypto::MessagePayload::decode(plaintext);
  const MessageSelf self{context.ownUserId,
                         context.ownDeviceId ? std::optional<qint64>(context.ownDeviceId) : std::nullopt};
  if (!decoded.unreadable && ChangeNote::isChange(decoded.content)) {
    changeNotes_.take(db, decoded.content, sender, rowId, channelId, true, self, time);
    return std::nullopt;
  }
  std::optional<StoredReply> reply;
  if (const std::optional<MessageReply> sent = MessageReply::fromContent(decoded.content, true)) {
    reply = ChangeNotes::withCurrentQuote(db, sent->storedOn(self), channelId);
  }
  const storage::MessagesCompanion row = storage::MessagesCompanion::insert(
      rowId, channelId, sender, decoded.body(), crypto::message_types::senderKeyMessage, storage::kStatusDelivered,
      time, decoded.unreadable, storage::Value<std::optional<QByteArray>>(attachmentOf(decoded.content)),
      decoded.content.forwarded());
  storage::insertMessage(db, withReply(row, reply));

  SecretStoredMessage stored;
  stored.channelId = channelId;
  stored.rowId = rowId;
  stored.senderUserId = sender;
  stored.body = decoded.body();
  stored.deletedOnArrival = changeNotes_.applyHeld(db, channelId, rowId);
  stored.fromSelf = context.ownUserId && *context.ownUserId == sender;
  if (!stored.fromSelf && context.ownUserId) {
    stored.mentionsMe =
        mentions::tokensMentionMe(stored.body, mentions::MentionIdentity{*context.ownUserId, {}}) ||
        (reply && !reply->quote.authorUserId.isEmpty() && reply->quote.authorUserId == *context.ownUserId);
  }
  if (!context.viewing && !stored.fromSelf && !stored.deletedOnArrival) {
    storage::bumpSecretChannelUnread(db, channelId, stored.mentionsMe);
  }
  return stored;
}

}  // namespace ravok::sync
