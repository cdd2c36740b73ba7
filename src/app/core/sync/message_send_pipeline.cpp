// Texts, addressing and change notes of the send pipeline; attachments and forwards are in
// message_send_attachments.cpp.

#include "core/sync/message_send_pipeline.h"

#include <QUuid>

#include "core/crypto/message_payload.h"
#include "core/network/auth_api.h"
#include "core/storage/community_cache.h"
#include "core/storage/message_queries.h"

namespace ravok::sync {
namespace {

using storage::Connection;
using storage::Message;
using Reason = MessageSendFailureReason;

// The generic lambda is compiled for each alternative of the variant, so a new kind of change
// needs a target member of its own, or this call stops compiling.
void setTarget(ChangeNote& note, const MessageTarget& target) {
  std::visit([&](auto& change) { change.target = target; }, note.change);
}

}  // namespace

QString newMessageId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

MessageSendPipeline::MessageSendPipeline(storage::AppDatabase& database, OutboxManager& outbox,
                                         storage::SignedInDevice& session, crypto::SenderKeyManager& senderKeys,
                                         AttachmentSender& attachments, AttachmentUploadManager& uploads,
                                         network::WsManager& socket, MessageScopeResolver& resolver,
                                         FaceDirectory& faces, MediaStore& media, Clock& clock)
    : database_(database),
      outbox_(outbox),
      session_(session),
      senderKeys_(senderKeys),
      attachments_(attachments),
      uploads_(uploads),
      socket_(socket),
      resolver_(resolver),
      faces_(faces),
      media_(media),
      clock_(clock) {}

MessageSendPipeline::~MessageSendPipeline() = default;

// Later calls return the same object. The step made by applyStepOf keeps a pointer to it, so the
// pipeline has to outlive the notes it hands to the outbox.
ChangeNotes& MessageSendPipeline::changeNotes() {
  if (!changes_) changes_ = std::make_unique<ChangeNotes>(database_, media_);
  return *changes_;
}

// The session is read first, so a signed-out user gets notSignedIn whatever the conversation id
// is. An empty user id counts as signed out.
QCoro::Task<std::variant<MessageSendPipeline::Opening, MessageSendFailure>> MessageSendPipeline::open(
    QString conversationId) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) co_return MessageSendFailure::of(Reason::notSignedIn);
  const std::optional<MessageScope> scope = co_await resolver_.resolve(conversationId);
  if (!scope) co_return MessageSendFailure::of(Reason::conversationNotFound);
  co_return Opening{*own, *scope};
}

QCoro::Task<MessageSendResult> MessageSendPipeline::send(QString conversationId, QString text,
                                                         std::optional<Message> replyTo, bool forwarded) {
  const auto opened = co_await open(conversationId);
  if (const auto* refused = std::get_if<MessageSendFailure>(&opened)) co_return MessageSendResult(*refused);
  // This refers into opened, which lives in the coroutine frame and so stays valid over the waits
  // below.
  const Opening& opening = std::get<Opening>(opened);
  // The device id may be absent and the send still goes on. It matters only for a reply in a
  // secret channel, where an own message cannot be named without it.
  const std::optional<qint64> ownDevice = co_await session_.getDeviceId();
  const MessageSelf self{opening.ownUserId, ownDevice};
  const std::optional<MessageReply> reply = co_await replyOf(std::move(replyTo), opening.scope, self);

  Addressed a;
  a.conversationId = conversationId;
  a.forwarded = forwarded;
  // The id is fixed here, before addressing, so a second run over a fresh device list sends the
  // same message and not a second one.
  a.messageId = newMessageId();
  // The reply travels in the payload in its wire form, while a.reply below holds the same reply by
  // this device's own row id, for the stored message.
  a.payload = crypto::MessagePayload::encodeText(text, forwarded,
                                                 reply ? std::optional<chat::v1::Reply>(reply->proto()) : std::nullopt);
  a.text = text;
  a.scope = opening.scope;
  a.ownUserId = opening.ownUserId;
  if (reply) a.reply = reply->storedOn(self);
  co_return co_await addressToResult(std::move(a));
}

// Reads the message again by its id, so that the quote shows the stored text and not the older
// copy the caller may hold. When the store has no such row, the caller's copy is quoted.
QCoro::Task<std::optional<MessageReply>> MessageSendPipeline::replyOf(std::optional<Message> replyTo,
                                                                      MessageScope scope, MessageSelf self) {
  if (!replyTo) co_return std::nullopt;
  const QString id = replyTo->id;
  auto query = [id](Connection& db) { return storage::messageById(db, id); };
  const Message row = (co_await database_.run(std::move(query))).value_or(*replyTo);
  // A reply to a message deleted meanwhile goes out without it.
  if (row.deletedBy) co_return std::nullopt;
  // In a secret channel this gives nothing when the row is an own message and the device id is
  // unknown. The text then goes out without a reply.
  co_return MessageReply::to(row, scope.kind == MessageScopeKind::secret, self);
}

QCoro::Task<MessageSendResult> MessageSendPipeline::addressToResult(Addressed a) {
  // The lambda is not a coroutine: it only returns the task of address, which keeps its own copy
  // of the message in its by-value parameter.
  std::function<QCoro::Task<void>()> step = [this, a] { return address(a); };
  co_return co_await resultOf(std::move(step));
}

// Turns what a step throws into a result, so refusals deep in targetsOf need no return path of
// their own. AddressingFailure has to be caught ahead of the catch-all, or its reason would be
// reported as unknown.
QCoro::Task<MessageSendResult> MessageSendPipeline::resultOf(std::function<QCoro::Task<void>()> step) {
  std::optional<Reason> refused;
  std::exception_ptr error;
  try {
    co_await step();
  } catch (const AddressingFailure& f) {
    refused = f.reason;
  } catch (...) {
    error = std::current_exception();
  }
  if (refused) co_return MessageSendFailure::of(*refused);
  if (error) co_return MessageSendFailure::from(Reason::unknown, error);
  co_return MessageSendSuccess{};
}

// Only the direct path is wrapped in againIfDeviceGone. Groups and secret channels take one pass
// through the sender-key path, and an error there ends the send.
QCoro::Task<void> MessageSendPipeline::address(Addressed a) {
  if (a.scope.kind != MessageScopeKind::direct) {
    co_await addressSenderKey(std::move(a));
    co_return;
  }
  // The step may run twice, so it hands out a copy of the message each time and leaves its own
  // untouched for the second run.
  std::function<QCoro::Task<void>()> step = [this, a] { return addressDirectOnce(a); };
  co_await againIfDeviceGone(std::move(step));
}

// One whole attempt: the send is built from scratch and the targets are asked for again, which is
// how a second run picks up the fresh device list. A refusal from targetsOf is thrown before
// anything reaches the outbox.
QCoro::Task<void> MessageSendPipeline::addressDirectOnce(Addressed a) {
  OutboxManager::Send send;
  send.addressedTo = a.scope.memberIds;
  send.attachment = a.attachment;
  send.conversationId = a.conversationId;
  send.forwarded = a.forwarded;
  send.messageId = a.messageId;
  // A direct payload gets the conversation id added here, whereas a.payload stays without it as
  // the sender-key path needs it.
  send.payload = crypto::MessagePayload::inConversation(a.payload, a.conversationId);
  send.text = a.text;
  send.reply = a.reply;
  send.rowAlreadyInserted = a.rowAlreadyInserted;
  send.ownUserId = a.ownUserId;
  send.targets = co_await targetsOf(a.scope, a.payload);
  co_await outbox_.enqueueSend(std::move(send));
}

// The scope id and kind take the place of the conversation id, and the payload goes as it is.
// These are therefore the same bytes that targetsOf measures against the size limit.
QCoro::Task<void> MessageSendPipeline::addressSenderKey(Addressed a) {
  OutboxManager::SenderKeySend send;
  send.attachment = a.attachment;
  send.forwarded = a.forwarded;
  send.messageId = a.messageId;
  send.payload = a.payload;
  send.text = a.text;
  send.reply = a.reply;
  send.rowAlreadyInserted = a.rowAlreadyInserted;
  send.scopeId = a.scope.scopeId;
  send.scopeKind = a.scope.kind;
  send.ownUserId = a.ownUserId;
  send.targets = co_await targetsOf(a.scope, a.payload);
  co_await outbox_.enqueueSenderKeySend(std::move(send));
}

// The user id is carried out of the handler because C++ allows no co_await inside a catch block.
// Errors other than DeviceGone pass straight through, and so does a DeviceGone from the second
// run, which resultOf then reports as unknown.
QCoro::Task<void> MessageSendPipeline::againIfDeviceGone(std::function<QCoro::Task<void>()> step) {
  std::optional<QString> goneUser;
  try {
    co_await step();
    co_return;
  } catch (const network::DeviceGone& gone) {
    goneUser = gone.userId();
  }
  // This has to come before the second run, which would otherwise build its targets from the same
  // cached devices. goneUser is set here, since success returned above and other errors have left
  // the method.
  senderKeys_.invalidateDeviceCacheForUser(*goneUser);
  co_await step();
}

// Refuses by throwing AddressingFailure, so it has to run inside a step given to resultOf. The
// payload serves only the size check and is not looked at for a direct conversation.
QCoro::Task<QList<crypto::SealTarget>> MessageSendPipeline::targetsOf(MessageScope scope, QByteArray payload) {
  if (scope.kind == MessageScopeKind::direct) {
    // The first member is the peer. value(0) gives an empty string for an empty list, where
    // indexing would be out of range.
    const QString peer = scope.memberIds.value(0);
    // Asked before the devices are, because a deleted account would otherwise be reported as one
    // that merely has no active device.
    const bool deleted = co_await isDeletedUser(peer);
    if (deleted) throw AddressingFailure{Reason::accountDeleted};
    bool noDevice = false;
    QList<crypto::SealTarget> targets;
    try {
      targets = co_await senderKeys_.buildDirectSendTargets(peer);
    } catch (const crypto::NoActiveDevice&) {
      noDevice = true;
    }
    if (noDevice) throw AddressingFailure{Reason::noActiveDevice};
    co_return targets;
  }
  // Only a group is refused for an empty member list. A secret channel goes on and ends as
  // noRecipients if no target comes back.
  if (scope.kind == MessageScopeKind::group && scope.memberIds.isEmpty()) {
    throw AddressingFailure{Reason::groupMembersMissing};
  }
  // The overhead is 58 + 16 + 64 = 138 bytes, so a payload of 16246 bytes still passes and one of
  // 16247 is refused. Checking first spares the device lookup for a message that cannot go.
  if (payload.size() + kSenderKeyOverhead > kSenderKeyMessageLimit) throw AddressingFailure{Reason::messageTooLong};
  QList<crypto::SealTarget> targets = co_await senderKeys_.buildGroupSendTargets(scope.memberIds);
  if (targets.isEmpty()) throw AddressingFailure{Reason::noRecipients};
  co_return targets;
}

// Goes from what is already known to what has to be asked: a known deletion answers at once, and
// askDeleted runs only for a user without devices.
QCoro::Task<bool> MessageSendPipeline::isDeletedUser(QString userId) {
  const bool known = co_await faces_.isDeleted(userId);
  if (known) co_return true;
  bool noDevices = false;
  try {
    noDevices = co_await senderKeys_.hasNoDevices(userId);
  } catch (...) {
    // A failed device lookup proves nothing about the account, so the user counts as not deleted
    // and targetsOf goes on to build the targets.
    co_return false;
  }
  if (!noDevices) co_return false;
  co_return co_await faces_.askDeleted(userId);
}

// --- change notes ---

QCoro::Task<Message> MessageSendPipeline::reread(Message message) {
  const QString id = message.id;
  auto query = [id](Connection& db) { return storage::messageById(db, id); };
  const std::optional<Message> row = co_await database_.run(std::move(query));
  co_return row.value_or(message);
}

// The rules are checked on the row as stored now, since the caller's copy may predate an edit or a
// delete.
QCoro::Task<MessageSendResult> MessageSendPipeline::sendEdit(Message message, QString newText) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) co_return MessageSendFailure::of(Reason::notSignedIn);
  const Message row = co_await reread(std::move(message));
  if (!ChangeNotes::editable(row, own) || !ChangeNotes::takesWords(row, newText)) {
    co_return MessageSendFailure::of(Reason::notChangeable);
  }
  // The target is left empty here and in the other two kinds of note; sendChange fills it in once
  // the scope is known.
  ChangeNote note{EditNote{{}, newText}};
  co_return co_await sendChange(row, *own, std::move(note));
}

QCoro::Task<MessageSendResult> MessageSendPipeline::sendDelete(Message message) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) co_return MessageSendFailure::of(Reason::notSignedIn);
  const Message row = co_await reread(std::move(message));
  // Both ids are copied into the query, which is moved into the database call and must not depend
  // on locals here.
  auto query = [scope = row.conversationId, user = *own](Connection& db) {
    return storage::moderates(db, scope, user);
  };
  const bool moderator = co_await database_.run(std::move(query));
  if (!ChangeNotes::deletable(row, moderator, own)) co_return MessageSendFailure::of(Reason::notChangeable);
  ChangeNote note{DeleteNote{}};
  co_return co_await sendChange(row, *own, std::move(note));
}

QCoro::Task<MessageSendResult> MessageSendPipeline::sendReaction(Message message, QString emoji, bool on) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) co_return MessageSendFailure::of(Reason::notSignedIn);
  const Message row = co_await reread(std::move(message));
  // Switching a reaction off needs only a message that carries reactions (a queued one too).
  const bool allowed = on ? ChangeNotes::reactable(row) : ChangeNotes::carriesReactions(row);
  if (!allowed || !ReactNote::takes(emoji)) co_return MessageSendFailure::of(Reason::notChangeable);
  // Only adding a reaction needs room. Taking one off must still work on a message that has no
  // room left.
  if (on) {
    auto query = [id = row.id, emoji](Connection& db) { return ChangeNotes::hasRoomFor(db, id, emoji); };
    const bool room = co_await database_.run(std::move(query));
    if (!room) co_return MessageSendFailure::of(Reason::notChangeable);
  }
  ChangeNote note{ReactNote{{}, emoji, on}};
  co_return co_await sendChange(row, *own, std::move(note));
}

// Shared end of the three kinds of change. The target has to be set before the payload is encoded
// and before applyStepOf copies the note, or both would carry an empty one.
QCoro::Task<MessageSendResult> MessageSendPipeline::sendChange(Message row, QString ownUserId, ChangeNote note) {
  const std::optional<MessageScope> scope = co_await resolver_.resolve(row.conversationId);
  if (!scope) co_return MessageSendFailure::of(Reason::conversationNotFound);
  const std::optional<qint64> ownDevice = co_await session_.getDeviceId();
  // In a secret channel an own row names no sender, so without a device id there is no target and
  // the change is refused as notChangeable.
  const std::optional<MessageTarget> target =
      MessageTarget::ofRowId(row.id, scope->kind == MessageScopeKind::secret, MessageSelf{ownUserId, ownDevice});
  if (!target) co_return MessageSendFailure::of(Reason::notChangeable);
  setTarget(note, *target);
  const QByteArray payload = crypto::MessagePayload::encode(note.content());
  const OutboxManager::ApplyStep apply = applyStepOf(row, note, ownUserId);

  std::function<QCoro::Task<void>()> step = [this, scope = *scope, payload, apply] {
    return addressChangeOnce(scope, payload, apply);
  };
  if (scope->kind == MessageScopeKind::direct) {
    // The plain step is moved into the wrapper before step is assigned anew. Capturing step by
    // reference would make the wrapper call itself.
    step = [this, once = std::move(step)] { return againIfDeviceGone(once); };
  }
  const MessageSendResult result = co_await resultOf(std::move(step));
  if (succeeded(result)) co_await changeNotes().removeFilesOfDeleted();
  co_return result;
}

QCoro::Task<void> MessageSendPipeline::addressChangeOnce(MessageScope scope, QByteArray payload,
                                                         OutboxManager::ApplyStep apply) {
  OutboxManager::ChangeNote note;
  // Each run takes a new note id, unlike a message, which keeps its id when it is addressed again.
  note.noteId = newMessageId();
  note.apply = std::move(apply);
  note.scopeId = scope.scopeId;
  note.scopeKind = scope.kind;
  if (scope.kind == MessageScopeKind::direct) {
    // For a direct conversation the scope id serves as the conversation id.
    note.payload = crypto::MessagePayload::inConversation(payload, scope.scopeId);
    note.addressedTo = scope.memberIds;
  } else {
    note.payload = payload;
  }
  note.targets = co_await targetsOf(scope, payload);
  co_await outbox_.enqueueChangeNote(std::move(note));
}

OutboxManager::ApplyStep MessageSendPipeline::applyStepOf(const Message& row, const ChangeNote& note,
                                                          const QString& ownUserId) {
  // Runs on the database worker inside the note's transaction, with the estimated server time.
  return [notes = &changeNotes(), rowId = row.id, note, ownUserId](Connection& db, const QDateTime& given) {
    // The row is read again inside the transaction because it may have changed since the checks.
    // If it is gone, nothing is applied here.
    const std::optional<Message> message = storage::messageById(db, rowId);
    if (!message) return;
    QDateTime time = given;
    // The user's own later note wins over what stands, even against a clock that lags.
    if (std::holds_alternative<EditNote>(note.change)) {
      // With editedAt at 12:00:00.500 and a given time of 12:00:00.200, the edit is stamped
      // 12:00:00.501. An equal time is moved on as well. A delete keeps the given time.
      if (message->editedAt && time <= *message->editedAt) time = message->editedAt->addMSecs(1);
    } else if (const auto* react = std::get_if<ReactNote>(&note.change)) {
      // The stamp is looked up for this user and this emoji, so other people's reactions do not
      // shift the time.
      const std::optional<QDateTime> stamp = ChangeNotes::reactionStamp(db, message->id, ownUserId, react->emoji);
      if (stamp && time <= *stamp) time = stamp->addMSecs(1);
    }
    notes->applyOwn(db, note, *message, time, ownUserId);
  };
}

}  // namespace ravok::sync
