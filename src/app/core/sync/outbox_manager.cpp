// The entering side of the outbox: created times, sealing and the one transaction per send.

#include "core/sync/outbox_manager.h"

#include <QJsonArray>

#include "core/base/json_write.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using storage::Connection;
using storage::MessagesCompanion;

constexpr qint64 kDirectMessageType = 0;
constexpr qint64 kSenderKeyMessageType = 12;

QString idsJson(const QStringList& ids) { return json::compactText(QJsonArray::fromStringList(ids)); }

// Each user once, in the order first seen.
QStringList distinctUsers(const QList<OutboxRecipientTarget>& targets) {
  // Targets are per device, so a user with three devices appears three times. The list search
  // keeps first-seen order, which a hash set would lose.
  QStringList out;
  for (const OutboxRecipientTarget& t : targets) {
    if (!out.contains(t.userId)) out.append(t.userId);
  }
  return out;
}

// The message row of a send: inserted, or (for an attachment whose row was written when its upload
// began) given its final attachment and created time.
void writeMessageRow(Connection& db, const QString& id, const QString& conversationId, const QString& ownUserId,
                     const QString& text, qint64 msgType, const QDateTime& created,
                     const std::optional<QByteArray>& attachment, bool forwarded,
                     const std::optional<StoredReply>& reply, bool rowAlreadyInserted) {
  // The change names only the attachment and the created time. The text, forwarded mark and reply
  // passed in are not applied on this path; they matter only for a fresh insert.
  if (rowAlreadyInserted) {
    MessagesCompanion change;
    change.attachment = attachment;
    change.createdAt = created;
    db.update(change, "id = ?", id);
    return;
  }
  const MessagesCompanion row =
      MessagesCompanion::insert(id, conversationId, ownUserId, text, msgType, storage::kStatusQueued, created, {},
                                storage::Value<std::optional<QByteArray>>(attachment), forwarded);
  storage::insertMessage(db, withReply(row, reply));
}

}  // namespace

OutboxManager::OutboxManager(storage::AppDatabase& database, network::WsManager& socket, crypto::ChatCrypto& chatCrypto,
                             ServerClockAlign& clockAlign, crypto::SenderKeyManager& senderKeys, Clock& clock,
                             QObject* parent)
    : QObject(parent),
      database_(database),
      socket_(socket),
      chatCrypto_(chatCrypto),
      clockAlign_(clockAlign),
      senderKeys_(senderKeys),
      clock_(clock),
      resolver_(database) {}

// Disconnecting a connection that was never made does nothing, so this also holds for a manager
// that was never started.
OutboxManager::~OutboxManager() {
  QObject::disconnect(stateSubscription_);
  QObject::disconnect(eventSubscription_);
}

// Calling an empty std::function throws, hence the check; normally no probe is set.
void OutboxManager::probe(OutboxProbe point, const QString& id) const {
  if (probe_) probe_(point, id);
}

// Keeps a new message strictly later than the scope's latest one, even when the estimated server
// clock is behind it. With the latest at 10:00:00.500 and an estimate of 10:00:00.200, the result
// is 10:00:00.501; an equal time also moves on by 1 ms.
QCoro::Task<QDateTime> OutboxManager::nextMessageCreatedAt(QString scopeId) {
  const QDateTime now = clockAlign_.estimatedServerNow();
  auto query = [scopeId](Connection& db) { return storage::latestMessageCreatedAt(db, scopeId); };
  const std::optional<QDateTime> last = co_await database_.run(std::move(query));
  if (last && now <= *last) co_return last->addMSecs(1);
  co_return now;
}

// The created time is settled first, then sealing runs the write step inside its transaction, and
// only after the commit is the first try made. A frame therefore never leaves before its outbox
// row is durable.
QCoro::Task<void> OutboxManager::enqueueSend(Send send) {
  QStringList recipientIds;
  for (const OutboxRecipientTarget& t : send.targets) recipientIds.append(t.userId);
  const QDateTime created = co_await nextMessageCreatedAt(send.conversationId);
  // Captures copies because the step runs on the database worker. The probe is copied as well, so
  // the worker does not read the member while the main thread may replace it.
  auto write = [send, created, recipientIds, probe = probe_](Connection& db, QList<crypto::SealedFor> sealed) {
    QList<network::WsRecipientPayload> recipients;
    for (const crypto::SealedFor& s : sealed) {
      // The wire record is JSON text, so the ciphertext bytes go in as base64, which is plain
      // ASCII and survives the Latin-1 conversion.
      recipients.append({s.userId, s.deviceId, QString::fromLatin1(s.ciphertext.toBase64()), s.msgType});
    }
    const QString wire = directWireJson(send.addressedTo, send.payload, recipients, false);
    // The message row and the outbox row share the message id, which is how later steps such as
    // failing or withdrawing find both.
    writeMessageRow(db, send.messageId, send.conversationId, send.ownUserId, send.text, kDirectMessageType, created,
                    send.attachment, send.forwarded, send.reply, send.rowAlreadyInserted);
    storage::updateConversationOnNewMessage(db, send.conversationId, created, false);
    storage::enqueueOutbox(db, storage::OutboxCompanion::insert(send.messageId, send.conversationId, wire.toUtf8(),
                                                                idsJson(recipientIds)));
    // Still inside the transaction: a process that ends here leaves neither the rows nor an
    // advanced key.
    if (probe) probe(OutboxProbe::enqueueWritten, send.messageId);
    return true;
  };
  // If sealing or writing throws, the exception leaves from here, and neither the committed probe
  // nor the first try runs.
  co_await chatCrypto_.seal<bool>(send.targets, crypto::PayloadKind::directMessage, send.payload, std::move(write));
  probe(OutboxProbe::enqueueCommitted, send.messageId);
  co_await firstTry(send.messageId);
}

// Unlike the pairwise send, the payload is encrypted once for the whole scope, and the wire record
// carries that one ciphertext with the key hand-out. The rest keeps the same order: time, locked
// write, commit, first try.
QCoro::Task<void> OutboxManager::enqueueSenderKeySend(SenderKeySend send) {
  const QDateTime created = co_await nextMessageCreatedAt(send.scopeId);
  auto write = [send, created, probe = probe_](Connection& db, crypto::SenderKeyManager::LockedSend locked) {
    SenderKeyWire wire;
    wire.secret = send.scopeKind == crypto::MessageScopeKind::secret;
    wire.ciphertext = QString::fromLatin1(locked.message.toBase64());
    wire.keyHandOut = QString::fromLatin1(locked.keyHandOut.toBase64());
    // Taken from the locked send rather than the request, so the record describes the targets that
    // the lock step settled on.
    wire.targets = locked.targets;
    writeMessageRow(db, send.messageId, send.scopeId, send.ownUserId, send.text, kSenderKeyMessageType, created,
                    send.attachment, send.forwarded, send.reply, send.rowAlreadyInserted);
    // A secret channel has no conversation row.
    if (!wire.secret) storage::updateConversationOnNewMessage(db, send.scopeId, created, false);
    // The recipient ids come from the requested targets, each user once, so a user with several
    // devices is listed a single time.
    storage::enqueueOutbox(db, storage::OutboxCompanion::insert(send.messageId, send.scopeId, wire.encode(),
                                                                idsJson(distinctUsers(send.targets))));
    if (probe) probe(OutboxProbe::enqueueWritten, send.messageId);
    return true;
  };
  co_await senderKeys_.lockForSend<bool>(send.scopeKind, send.scopeId, send.payload, send.targets, std::move(write));
  probe(OutboxProbe::enqueueCommitted, send.messageId);
  co_await firstTry(send.messageId);
}

// Writes no message row, so the time is the plain server estimate and is not pushed past the
// scope's latest message. The scope kind chooses between pairwise sealing and the sender key; both
// branches apply the change and queue the note in one transaction.
QCoro::Task<void> OutboxManager::enqueueChangeNote(ChangeNote note) {
  const QDateTime time = clockAlign_.estimatedServerNow();
  const QString recipientIds = idsJson(distinctUsers(note.targets));
  if (note.scopeKind == crypto::MessageScopeKind::direct) {
    auto write = [note, time, recipientIds](Connection& db, QList<crypto::SealedFor> sealed) {
      // Runs before the outbox row is written but in the same transaction, so a throw in either
      // undoes both: no local change without its note, and no note without its change.
      if (note.apply) note.apply(db, time);
      QList<network::WsRecipientPayload> recipients;
      for (const crypto::SealedFor& s : sealed) {
        recipients.append({s.userId, s.deviceId, QString::fromLatin1(s.ciphertext.toBase64()), s.msgType});
      }
      // The last argument marks the record as a change note; ordinary sends pass false.
      const QString wire = directWireJson(note.addressedTo, note.payload, recipients, true);
      storage::enqueueOutbox(db,
                             storage::OutboxCompanion::insert(note.noteId, note.scopeId, wire.toUtf8(), recipientIds));
      return true;
    };
    co_await chatCrypto_.seal<bool>(note.targets, crypto::PayloadKind::directMessage, note.payload, std::move(write));
  } else {
    auto write = [note, time, recipientIds](Connection& db, crypto::SenderKeyManager::LockedSend locked) {
      if (note.apply) note.apply(db, time);
      SenderKeyWire wire;
      wire.secret = note.scopeKind == crypto::MessageScopeKind::secret;
      wire.ciphertext = QString::fromLatin1(locked.message.toBase64());
      wire.keyHandOut = QString::fromLatin1(locked.keyHandOut.toBase64());
      wire.targets = locked.targets;
      // The sender-key counterpart of the flag given to the direct wire record above.
      wire.change = true;
      storage::enqueueOutbox(db,
                             storage::OutboxCompanion::insert(note.noteId, note.scopeId, wire.encode(), recipientIds));
      return true;
    };
    co_await senderKeys_.lockForSend<bool>(note.scopeKind, note.scopeId, note.payload, note.targets, std::move(write));
  }
  // The note is committed by now, so an exception from this attempt does not mean that the local
  // change was undone.
  co_await trySendById(note.noteId);
}

QCoro::Task<void> OutboxManager::insertPendingAttachmentRow(QByteArray attachment, QString caption,
                                                            QString conversationId, bool forwarded, QString messageId,
                                                            QString ownUserId) {
  const QDateTime created = co_await nextMessageCreatedAt(conversationId);
  auto write = [=](Connection& db) {
    // Inserts a fresh row without a reply. When the upload is done, a send with rowAlreadyInserted
    // set replaces the attachment and created time given here.
    writeMessageRow(db, messageId, conversationId, ownUserId, caption, kDirectMessageType, created, attachment,
                    forwarded, std::nullopt, false);
    storage::updateConversationOnNewMessage(db, conversationId, created, false);
  };
  co_await database_.transaction(std::move(write));
}

QCoro::Task<void> OutboxManager::failAttachmentSend(QString messageId) {
  // Both steps share a transaction; otherwise a queued row could still be sent for a message
  // already shown as failed.
  auto write = [messageId](Connection& db) {
    storage::dequeueOutbox(db, messageId);
    storage::setMessageDeliveryStatus(db, messageId, storage::kStatusFailed);
  };
  co_await database_.transaction(std::move(write));
}

// Changes only the status and creates no outbox row, so nothing goes out until the send is
// enqueued. One statement needs no explicit transaction.
QCoro::Task<void> OutboxManager::retryAttachmentSend(QString messageId) {
  auto write = [messageId](Connection& db) {
    storage::setMessageDeliveryStatus(db, messageId, storage::kStatusQueued);
  };
  co_await database_.run(std::move(write));
}

// Removing both rows together keeps an outbox row from outliving its message.
QCoro::Task<void> OutboxManager::withdrawAttachmentSend(QString messageId) {
  auto write = [messageId](Connection& db) {
    storage::dequeueOutbox(db, messageId);
    storage::deleteMessage(db, messageId);
  };
  co_await database_.transaction(std::move(write));
}

}  // namespace ravok::sync
