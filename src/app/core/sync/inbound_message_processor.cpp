#include "core/sync/inbound_message_processor.h"

#include <cxxabi.h>
#include <QTimeZone>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/crypto/message_payload.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/message_queries.h"
#include "core/storage/reaction_queries.h"

namespace ravok::sync {

using crypto::MessageScopeKind;
using crypto::StrictCheckRefused;
using storage::Connection;

namespace {

bool refusedForPin(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const crypto::KeyPinRefused&) {
    return true;
  } catch (const crypto::KeyHandOutRefused& refused) {
    return refused.innerReason() == QLatin1String("pin");
  } catch (...) {
    return false;
  }
}

bool senderIsIn(const MessageScope& scope, const QString& sender, const std::optional<QString>& ownUserId) {
  return (ownUserId && *ownUserId == sender) || scope.memberIds.contains(sender);
}

QString typeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
  std::free(demangled);
  const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
  return colons < 0 ? name : name.mid(colons + 2);
}

}  // namespace

QString SecretInboundMessage::rowId() const {
  return QStringLiteral("%1:%2:%3").arg(clientMessageId, senderUserId).arg(senderDeviceId);
}

UnknownConversationException::UnknownConversationException(QString conversationId)
    : UnknownConversationException(conversationId, QStringLiteral("unknown conversation: ") + conversationId) {}

UnknownConversationException::UnknownConversationException(QString conversationId, const QString& text)
    : std::runtime_error(text.toStdString()), conversationId_(std::move(conversationId)) {}

SenderNotInScopeException::SenderNotInScopeException(QString conversationId, QString senderUserId)
    : UnknownConversationException(conversationId,
                                   QStringLiteral("sender %1 is not in %2").arg(senderUserId, conversationId)),
      senderUserId_(std::move(senderUserId)) {}

SealedConversationMismatchException::SealedConversationMismatchException(const QString& eventConversationId,
                                                                         const QString& payloadConversationId)
    : std::runtime_error(QStringLiteral("direct copy labelled %1 was sealed in %2")
                             .arg(eventConversationId,
                                  payloadConversationId.isEmpty() ? QStringLiteral("no chat") : payloadConversationId)
                             .toStdString()) {}

QString intakeFailureReason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const crypto::KeyHandOutRefused& refused) {
    return refused.reason() + QLatin1Char(' ') + refused.innerReason();
  } catch (const StrictCheckRefused& refused) {
    return refused.reason();
  } catch (const std::exception& e) {
    return typeName(typeid(e));
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

InboundMessageProcessor::InboundMessageProcessor(storage::AppDatabase& database, crypto::ChatCrypto& chatCrypto,
                                                 crypto::SenderKeyCrypto& senderKeys, MessageScopeResolver& resolver,
                                                 MediaStore& media, PickupBox& pickupBox, Clock& clock)
    : database_(database),
      chatCrypto_(chatCrypto),
      senderKeys_(senderKeys),
      resolver_(resolver),
      pickupBox_(pickupBox),
      clock_(clock),
      changeNotes_(database, media) {}

std::optional<QByteArray> InboundMessageProcessor::attachmentOf(const chat::v1::DecryptedContent& content) {
  if (!content.has_attachment()) return std::nullopt;
  const std::string bytes = content.attachment().SerializeAsString();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// --- direct and group conversations ---

QCoro::Task<InboundPlan> InboundMessageProcessor::intake(InboundMessage message, InboundIntakeContext context) {
  std::exception_ptr error;
  try {
    // A first message, or a hand-out sealed as one, opens with the own identity, read before the
    // transaction.
    const bool firstMessage = message.messageType == crypto::message_types::firstMessage &&
                              !message.ciphertext.isEmpty() &&
                              std::uint8_t(message.ciphertext[0]) == crypto::message_types::firstMessage;
    auto after = std::make_shared<AfterCommit>();
    auto bodyFor = [this, message, context, after](std::shared_ptr<const crypto::OwnDevice> self) {
      return [this, message, context, self, after](Connection& db) {
        *after = AfterCommit{};
        return intakeBody(db, message, context, self.get(), *after);
      };
    };
    const bool needsSelf = firstMessage || crypto::SenderKeyCrypto::handOutNeedsOwnDevice(message.keyHandOut);
    InboundPlan plan = co_await inTurn<InboundPlan>(needsSelf, std::move(bodyFor));
    co_await changeNotes_.removeFilesOfDeleted();
    if (after->openedDirect) {
      crypto::Delivery delivery;
      delivery.senderUserId = message.senderUserId;
      delivery.senderDeviceId = message.senderDeviceId;
      delivery.messageType = message.messageType;
      co_await chatCrypto_.sawDevice(delivery);
    }
    if (after->usedHandOut) {
      const crypto::ScopeDelivery delivery{MessageScopeKind::group, message.conversationId, message.senderUserId,
                                           message.senderDeviceId, message.messageType};
      co_await senderKeys_.sawHandOutSender(delivery, message.keyHandOut.value_or(QByteArray()));
    }
    co_return plan;
  } catch (...) {
    error = std::current_exception();
  }
  InboundPlan plan;
  plan.messageId = message.messageId;
  if (refusedForPin(error)) {
    plan.kind = InboundPlanKind::refused;
  } else {
    plan.kind = InboundPlanKind::failed;
    plan.error = error;
  }
  co_return plan;
}

InboundPlan InboundMessageProcessor::intakeBody(Connection& db, const InboundMessage& message,
                                                const InboundIntakeContext& context, const crypto::OwnDevice* self,
                                                AfterCommit& after) {
  InboundPlan plan;
  plan.messageId = message.messageId;
  const InboundMessageResult result = processInsideTransaction(db, message, context, self, after);
  if (std::holds_alternative<InboundMessageParked>(result)) {
    plan.kind = InboundPlanKind::parked;
    return plan;
  }
  plan.acknowledge = true;
  if (std::holds_alternative<InboundMessageSkipped>(result)) {
    plan.kind = InboundPlanKind::skipped;
    return plan;
  }
  const bool fromSelf = context.ownUserId && *context.ownUserId == message.senderUserId;
  const bool counts = !context.viewing && !fromSelf;
  const auto* stored = std::get_if<InboundMessageStored>(&result);
  const bool bump = stored && counts && !stored->deletedOnArrival;
  if (stored) storage::updateConversationOnNewMessage(db, stored->conversationId, stored->serverTime, bump);

  if (message.messageType == crypto::message_types::senderKeyMessage) {
    std::optional<QDateTime> latest;
    if (stored) latest = stored->serverTime;
    const ParkedStore storeOpened = [&](const QString& id, const QDateTime& createdAt, const QByteArray& plaintext) {
      const InboundMessageResult opened =
          store(db, message.conversationId, createdAt, id, crypto::message_types::senderKeyMessage, plaintext,
                context.ownUserId, message.senderUserId);
      if (const auto* openedStored = std::get_if<InboundMessageStored>(&opened)) {
        if (!latest || *latest < createdAt) latest = createdAt;
        storage::updateConversationOnNewMessage(db, message.conversationId, *latest,
                                                counts && !openedStored->deletedOnArrival);
      }
    };
    plan.furtherIds =
        openParked(db, MessageScopeKind::group, message.conversationId, message.senderUserId, message.senderDeviceId,
                   crypto::SenderKeyCrypto::senderKeyIdOf(message.ciphertext), storeOpened);
  }

  if (const auto* changed = std::get_if<InboundMessageChanged>(&result)) {
    plan.kind = InboundPlanKind::changed;
    plan.notify = counts && changed->reaction.has_value();
    if (plan.notify) {
      storage::markReactionWaiting(db, changed->reaction->messageId, message.senderUserId, changed->reaction->emoji);
    }
    return plan;
  }
  plan.kind = InboundPlanKind::stored;
  plan.notify = bump;
  plan.stored = *stored;
  return plan;
}

InboundMessageResult InboundMessageProcessor::processInsideTransaction(Connection& db, const InboundMessage& message,
                                                                       const InboundIntakeContext& context,
                                                                       const crypto::OwnDevice* self,
                                                                       AfterCommit& after) {
  if (storage::messageById(db, message.messageId)) return InboundMessageSkipped{};
  if (storage::isMessageConsumed(db, message.messageId)) return InboundMessageSkipped{};
  if (!context.fromPickupBox) {
    if (const std::optional<PickupBox::Entry> entry = pickupBox_.entryFor(message.messageId)) {
      if (entry->senderId != message.senderUserId || entry->conversationId != message.conversationId) {
        return InboundMessageSkipped{};
      }
    }
  }
  const std::optional<MessageScope> scope = MessageScopeResolver::resolveIn(db, message.conversationId);
  if (!scope) throw UnknownConversationException(message.conversationId);
  if (!senderIsIn(*scope, message.senderUserId, context.ownUserId)) {
    throw SenderNotInScopeException(message.conversationId, message.senderUserId);
  }

  QByteArray plaintext;
  if (scope->kind == MessageScopeKind::direct) {
    crypto::Delivery delivery;
    delivery.door = crypto::Door::direct;
    delivery.senderUserId = message.senderUserId;
    delivery.senderDeviceId = message.senderDeviceId;
    delivery.messageType = message.messageType;
    delivery.messageId = message.messageId;
    plaintext = chatCrypto_.decryptToBytes(db, self, delivery, message.ciphertext);
    after.openedDirect = true;
    // The ratchet records only first messages as consumed; a repeat of a later change note, which
    // leaves no row, must still be caught (and acknowledged) rather than fail on a spent key.
    storage::markMessageConsumed(db, message.messageId, clock_.nowMs());
    const crypto::DecodedPayload decoded = crypto::MessagePayload::decode(plaintext);
    const QString sealedIn = decoded.unreadable ? QString() : QString::fromStdString(decoded.content.conversationid());
    if (sealedIn.isEmpty() || sealedIn != message.conversationId) {
      throw SealedConversationMismatchException(message.conversationId, sealedIn);
    }
  } else {
    const crypto::ScopeDelivery delivery{MessageScopeKind::group, scope->scopeId, message.senderUserId,
                                         message.senderDeviceId, message.messageType};
    try {
      plaintext = senderKeys_.openInTransaction(db, self, scope->kind, delivery, message.ciphertext, message.messageId,
                                                message.keyHandOut, after.usedHandOut);
    } catch (const crypto::KeyHandOutRefused&) {
      throw;
    } catch (const StrictCheckRefused& refused) {
      if (refused.reason() == QLatin1String("no-key")) {
        park(db, MessageScopeKind::group, scope->scopeId, message.messageId, message.senderUserId,
             message.senderDeviceId, message.ciphertext, message.serverTime);
        return InboundMessageParked{};
      }
      if (refused.reason() == QLatin1String("repeat")) return InboundMessageSkipped{};
      throw;
    }
  }
  return store(db, message.conversationId, message.serverTime, message.messageId, message.messageType, plaintext,
               context.ownUserId, message.senderUserId);
}

InboundMessageResult InboundMessageProcessor::store(Connection& db, const QString& conversationId,
                                                    const QDateTime& time, const QString& messageId, int messageType,
                                                    const QByteArray& plaintext,
                                                    const std::optional<QString>& ownUserId, const QString& sender) {
  const crypto::DecodedPayload decoded = crypto::MessagePayload::decode(plaintext);
  const MessageSelf self{ownUserId, std::nullopt};
  if (!decoded.unreadable && ChangeNote::isChange(decoded.content)) {
    const std::optional<ChangeNotes::Taken> taken =
        changeNotes_.take(db, decoded.content, sender, messageId, conversationId, false, self, time);
    InboundMessageChanged changed;
    if (taken) {
      const auto* react = std::get_if<ReactNote>(&taken->note.change);
      if (react && react->on && ownUserId && taken->target.senderId == *ownUserId && sender != *ownUserId) {
        changed.reaction = AnnouncedReaction{react->emoji, taken->target.id};
      }
    }
    return changed;
  }
  std::optional<StoredReply> reply;
  if (const std::optional<MessageReply> sent = MessageReply::fromContent(decoded.content, false)) {
    reply = ChangeNotes::withCurrentQuote(db, sent->storedOn(self), conversationId);
  }
  const storage::MessagesCompanion row = storage::MessagesCompanion::insert(
      messageId, conversationId, sender, decoded.body(), messageType, storage::kStatusDelivered, time,
      decoded.unreadable, storage::Value<std::optional<QByteArray>>(attachmentOf(decoded.content)),
      decoded.content.forwarded());
  storage::insertMessage(db, withReply(row, reply));
  const bool deletedOnArrival = changeNotes_.applyHeld(db, conversationId, messageId);
  return InboundMessageStored{conversationId, sender, time, deletedOnArrival};
}

// --- parking ---

void InboundMessageProcessor::park(Connection& db, MessageScopeKind kind, const QString& scopeId,
                                   const QString& messageId, const QString& sender, qint64 device,
                                   const QByteArray& ciphertext, const QDateTime& serverTime) {
  db.execute(
      "INSERT OR IGNORE INTO parked_messages (message_id, scope_kind, scope_id, sender_user_id, sender_device_id, "
      "key_id, ciphertext, created_at, parked_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      messageId, qint64(crypto::scopeKindByte(kind)), scopeId, sender, device,
      crypto::SenderKeyCrypto::senderKeyIdOf(ciphertext), ciphertext, serverTime.toMSecsSinceEpoch(), clock_.nowMs());
}

QStringList InboundMessageProcessor::openParked(Connection& db, MessageScopeKind kind, const QString& scopeId,
                                                const QString& sender, qint64 device, const QByteArray& keyId,
                                                const ParkedStore& storeOpened) {
  struct Parked {
    QString id;
    QByteArray ciphertext;
    qint64 createdAt = 0;
  };
  std::vector<Parked> parked;
  db.forEach(
      "SELECT message_id, ciphertext, created_at FROM parked_messages WHERE scope_id = ? AND sender_user_id = ? "
      "AND sender_device_id = ? AND key_id = ? ORDER BY rowid",
      [&](const storage::Row& row) {
        parked.push_back({row.value<QString>(0), row.value<QByteArray>(1), row.value<qint64>(2)});
      },
      scopeId, sender, device, keyId);
  QStringList opened;
  for (const Parked& entry : parked) {
    const crypto::ScopeDelivery delivery{kind, scopeId, sender, device, crypto::message_types::senderKeyMessage};
    std::optional<QByteArray> plaintext;
    try {
      bool usedHandOut = false;
      plaintext = senderKeys_.openInTransaction(db, nullptr, kind, delivery, entry.ciphertext, entry.id, std::nullopt,
                                                usedHandOut);
    } catch (const StrictCheckRefused&) {
      // Dropped unacknowledged: the key that would open it says no.
    }
    if (plaintext) {
      storeOpened(entry.id, QDateTime::fromMSecsSinceEpoch(entry.createdAt, Qt::UTC), *plaintext);
      opened << entry.id;
    }
    db.execute("DELETE FROM parked_messages WHERE message_id = ?", entry.id);
  }
  return opened;
}

}  // namespace ravok::sync
