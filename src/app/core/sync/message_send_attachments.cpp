// Attachments and forwards of the send pipeline: uploads carried to their message, retries and
// cancellations, and forwards that wait for the service's answer.

#include <QJsonObject>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/message_payload.h"
#include "core/storage/message_queries.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using storage::Connection;
using storage::Message;
using Reason = MessageSendFailureReason;

// The length is passed explicitly because protobuf bytes may contain zeros, at which a plain C
// string would end.
QByteArray serialized(const chat::v1::Attachment& attachment) {
  const std::string bytes = attachment.SerializeAsString();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Builds the content that gets encoded for the recipients: caption, attachment description and
// forwarded mark travel together, so the caption needs no message of its own.
QByteArray attachmentPayload(const QString& caption, const chat::v1::Attachment& attachment, bool forwarded) {
  chat::v1::DecryptedContent content;
  content.set_body(caption.toStdString());
  *content.mutable_attachment() = attachment;
  content.set_forwarded(forwarded);
  return crypto::MessagePayload::encode(content);
}

// Holds an id in a set for as long as it lives.
class HeldIn {
 public:
  // The set does not count holders: with two holders of one id, the first to end removes it for
  // both. The set must outlive the holder, which keeps a reference to it.
  HeldIn(QSet<QString>& set, QString id) : set_(set), id_(std::move(id)) { set_.insert(id_); }
  ~HeldIn() { set_.remove(id_); }
  // A copy would remove the id when it ended, while the original still relied on it.
  HeldIn(const HeldIn&) = delete;
  HeldIn& operator=(const HeldIn&) = delete;

 private:
  QSet<QString>& set_;
  QString id_;
};

}  // namespace

// Checks the conversation and the file first, then writes the row, stages the bytes and hands over
// to carryUpload. The order matters: a refusal in the checks leaves no message row behind, while a
// later failure has a row to mark as failed.
QCoro::Task<MessageSendResult> MessageSendPipeline::sendAttachment(QString conversationId, QString caption,
                                                                   QString fileName, QByteArray bytes, bool forwarded) {
  const auto opened = co_await open(conversationId);
  if (const auto* refused = std::get_if<MessageSendFailure>(&opened)) co_return MessageSendResult(*refused);
  const Opening opening = std::get<Opening>(opened);

  chat::v1::Attachment described;
  // Keeps the typed failure so that the result can carry its details. Any other exception from
  // these two calls is not caught and leaves through the task.
  std::optional<AttachmentTransferFailure> refusedFile;
  try {
    described = co_await attachments_.describe(fileName, bytes);
    co_await uploads_.requireRoomFor(bytes.size());
  } catch (const AttachmentTransferFailure& f) {
    refusedFile = f;
  }
  if (refusedFile) co_return MessageSendFailure{Reason::attachmentFailed, refusedFile, nullptr};

  const QString id = newMessageId();
  QByteArray description = serialized(described);
  // The row goes in before staging and holds the description made before the upload; carryUpload
  // later addresses the message under the same id with the final one.
  co_await outbox_.insertPendingAttachmentRow(std::move(description), caption, conversationId, forwarded, id,
                                              opening.ownUserId);
  QString uploadId;
  // A coroutine cannot co_await inside a catch handler, so the error is parked here and the row is
  // marked as failed after the block.
  std::exception_ptr stageError;
  try {
    QString surface = QStringLiteral("dm");
    // The message id is stored with the upload so that retryAttachment and cancelAttachment can
    // find it again through forMessage.
    uploadId = co_await uploads_.stage(conversationId, described, id, bytes, std::move(surface), std::nullopt);
  } catch (...) {
    stageError = std::current_exception();
  }
  if (stageError) {
    co_await outbox_.failAttachmentSend(id);
    co_return MessageSendFailure::from(Reason::attachmentFailed, stageError);
  }
  co_return co_await carryUpload(uploadId, caption, conversationId, forwarded, id, opening.scope, opening.ownUserId);
}

// The shared second half of a first send and a retry: runs the upload, addresses the message with
// the final attachment, then discards the staged blob. It expects the message row and the staged
// upload to exist already.
QCoro::Task<MessageSendResult> MessageSendPipeline::carryUpload(QString uploadId, QString caption,
                                                                QString conversationId, bool forwarded,
                                                                QString messageId, MessageScope scope,
                                                                QString ownUserId) {
  // Declared outside the try block so that the id stays held until the coroutine ends. Inside, it
  // would be released before the clean-up below, and a cancellation could be accepted for a
  // message already queued.
  std::optional<HeldIn> committing;
  bool uploadCancelled = false;
  std::optional<Reason> refused;
  std::exception_ptr error;
  try {
    const chat::v1::Attachment final = co_await uploads_.run(uploadId);
    // The upload may finish normally although a cancellation was recorded meanwhile. Nothing
    // suspends between this test and the hold below, so another coroutine on the same thread
    // cannot cancel in between.
    if (cancelledAttachments_.contains(messageId)) co_return MessageSendFailure::of(Reason::cancelled);
    // From here on a cancellation is refused: the message goes out.
    committing.emplace(committingAttachments_, messageId);
    Addressed a;
    a.conversationId = conversationId;
    a.forwarded = forwarded;
    a.messageId = messageId;
    a.payload = attachmentPayload(caption, final, forwarded);
    a.text = caption;
    a.scope = scope;
    a.ownUserId = ownUserId;
    a.attachment = serialized(final);
    // Both callers arrive with a row in place, so addressing must not insert a second one under
    // this id.
    a.rowAlreadyInserted = true;
    co_await address(std::move(a));
  } catch (const AttachmentUploadCancelled&) {
    uploadCancelled = true;
  } catch (const AddressingFailure& f) {
    refused = f.reason;
  } catch (...) {
    error = std::current_exception();
  }
  // The row is not marked as failed here, because withdrawing it belongs to cancelAttachment.
  if (uploadCancelled) co_return MessageSendFailure::of(Reason::cancelled);
  // An addressing failure keeps its own reason, so the caller can tell it from a failed upload.
  if (refused) {
    co_await outbox_.failAttachmentSend(messageId);
    co_return MessageSendFailure::of(*refused);
  }
  if (error) {
    // An upload that is being cancelled may end with some other error. The recorded cancellation
    // wins, and the row is left to cancelAttachment instead of being marked as failed.
    if (cancelledAttachments_.contains(messageId)) co_return MessageSendFailure::of(Reason::cancelled);
    co_await outbox_.failAttachmentSend(messageId);
    co_return MessageSendFailure::from(Reason::attachmentFailed, error);
  }
  // The message is queued: a staged blob that cannot be discarded now is left to the sweep, and
  // the message stays as it is.
  try {
    // Reached only once the message has been addressed. The failure returns above skip this call,
    // which leaves the staged upload to be found by a retry.
    co_await uploads_.complete(uploadId);
  } catch (...) {
    log::debug(logCategory(), QStringLiteral("%1 is queued, but its upload was not completed: %2")
                                  .arg(messageId, describeException(std::current_exception())));
  }
  co_return MessageSendSuccess{};
}

// Resumes from the stored upload and message row, so the caller needs only the message id. The
// scope is resolved afresh, which means a group is addressed to its members as stored now, not at
// the first attempt.
QCoro::Task<MessageSendResult> MessageSendPipeline::retryAttachment(QString messageId) {
  const std::optional<QString> own = co_await session_.getUserId();
  if (!own || own->isEmpty()) co_return MessageSendFailure::of(Reason::notSignedIn);
  const std::optional<PendingUpload> upload = co_await uploads_.forMessage(messageId);
  if (!upload) co_return MessageSendFailure{Reason::attachmentFailed, uploads_.uploadGone(), nullptr};
  const std::optional<MessageScope> scope = co_await resolver_.resolve(upload->conversationId);
  if (!scope) co_return MessageSendFailure::of(Reason::conversationNotFound);
  auto query = [messageId](Connection& db) { return storage::messageById(db, messageId); };
  const std::optional<Message> row = co_await database_.run(std::move(query));
  // Comes after the checks, so a retry refused for a missing user, upload or conversation leaves
  // the row as it was.
  co_await outbox_.retryAttachmentSend(messageId);
  // A missing row does not stop the retry: it goes on with an empty caption and without the
  // forwarded mark.
  QString caption = row ? row->content : QString();
  const bool forwarded = row && row->forwarded;
  co_return co_await carryUpload(upload->uploadId, std::move(caption), upload->conversationId, forwarded, messageId,
                                 *scope, *own);
}

// Returns true only when the message was withdrawn. False means that it is already going out or
// that no upload is known for it.
QCoro::Task<bool> MessageSendPipeline::cancelAttachment(QString messageId) {
  if (committingAttachments_.contains(messageId)) co_return false;
  // Marked before the first suspension, so that a carryUpload whose upload finishes while the
  // lookup below is pending still sees the cancellation.
  cancelledAttachments_.insert(messageId);
  const std::optional<PendingUpload> upload = co_await uploads_.forMessage(messageId);
  if (!upload) {
    // Nothing was cancelled, so the mark is taken back; left in place, it would make a later
    // carryUpload for this id report a cancellation.
    cancelledAttachments_.remove(messageId);
    co_return false;
  }
  // The upload is stopped before the row is withdrawn. The mark stays in the set afterwards, for a
  // carryUpload that resumes later.
  co_await uploads_.cancel(upload->uploadId);
  co_await outbox_.withdrawAttachmentSend(messageId);
  co_return true;
}

// --- forwards ---

QCoro::Task<MessageSendResult> MessageSendPipeline::sendAndAwaitAnswer(QString clientMsgId,
                                                                       std::function<void()> sendStep) {
  // Shared between this coroutine and the event handler, so the handler's copy keeps the state
  // alive on its own.
  struct Waiting {
    std::optional<MessageSendResult> answer;
    CancellationSource answered;
  };
  auto waiting = std::make_shared<Waiting>();
  // Listening before the frame goes, so that no answer passes unheard.
  const QMetaObject::Connection listening = QObject::connect(
      &socket_, &network::WsManager::eventReceived, [waiting, clientMsgId](const network::WsEvent& event) {
        // The first answer counts; later events for the same id change nothing.
        if (waiting->answer || !event.payload) return;
        // The socket delivers events of all kinds, so the client message id picks out the answer
        // to this send. An event that carries the id but is neither an acknowledgement nor an
        // error is passed over.
        if (json::looseText(*event.payload, QStringLiteral("client_msg_id")) != clientMsgId) return;
        if (event.type == QLatin1String("channel_ack")) {
          waiting->answer = MessageSendSuccess{};
        } else if (event.type == QLatin1String("error")) {
          waiting->answer = MessageSendFailure::of(Reason::unknown);
        } else {
          return;
        }
        // Ends the delay below early, so an answer is not held back until the full wait has run
        // out.
        waiting->answered.cancel();
      });
  std::exception_ptr sendError;
  try {
    sendStep();
  } catch (...) {
    sendError = std::current_exception();
  }
  // The delay is skipped when the send threw or when an answer arrived while sendStep was still
  // running.
  if (!sendError && !waiting->answer) co_await clock_.delay(kChannelAnswerWait, waiting->answered.token());
  QObject::disconnect(listening);
  if (sendError) co_return MessageSendFailure::from(Reason::unknown, sendError);
  // Silence for the whole wait gives the same unknown failure as an error event, so this result
  // does not prove that the message was not delivered.
  co_return waiting->answer.value_or(MessageSendFailure::of(Reason::unknown));
}

QCoro::Task<MessageSendResult> MessageSendPipeline::forwardTextIntoChannel(QString channelId, QString text) {
  const QString id = newMessageId();
  // Sending is handed over as a step, not done here, because the listener must be connected first.
  // The id in the frame has to be the one awaited, or the answer would not match.
  std::function<void()> step = [this, channelId, id, text] {
    socket_.sendChannelMessage(channelId, id, text, std::nullopt, true);
  };
  co_return co_await sendAndAwaitAnswer(id, std::move(step));
}

// Carries no file bytes: the frame names the source channel and storage key next to the
// destination.
QCoro::Task<MessageSendResult> MessageSendPipeline::forwardChannelAttachment(QString caption, QString destChannelId,
                                                                             QString sourceChannelId,
                                                                             QString sourceStorageKey) {
  const QString id = newMessageId();
  std::function<void()> step = [this, caption, id, destChannelId, sourceChannelId, sourceStorageKey] {
    socket_.sendChannelForward(caption, id, destChannelId, sourceChannelId, sourceStorageKey);
  };
  co_return co_await sendAndAwaitAnswer(id, std::move(step));
}

// Uploads the bytes anew for the channel, then sends the frame and waits for the answer. No outbox
// row is written, so a failure shows only in the returned result.
QCoro::Task<MessageSendResult> MessageSendPipeline::forwardAttachmentIntoChannel(QString caption, QString channelId,
                                                                                 QByteArray bytes, QString serverId,
                                                                                 chat::v1::Attachment source) {
  const QString id = newMessageId();
  QString uploadId;
  std::exception_ptr error;
  try {
    QString fileName = QString::fromStdString(source.filename());
    const chat::v1::Attachment described = co_await attachments_.describe(std::move(fileName), bytes);
    co_await uploads_.requireRoomFor(bytes.size());
    QString surface = QStringLiteral("com");
    uploadId = co_await uploads_.stage(channelId, described, id, bytes, std::move(surface), serverId);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return MessageSendFailure::from(Reason::attachmentFailed, error);

  // Optional because it is filled inside the try block; once the error check below has passed, it
  // is set.
  std::optional<MessageSendResult> answer;
  try {
    // The frame is built from what the upload returns, so the upload has to finish before the step
    // can be made.
    const QJsonObject wire = co_await uploads_.carryForChannel(uploadId);
    std::function<void()> step = [this, channelId, id, caption, wire] {
      socket_.sendChannelMessage(channelId, id, caption, wire, true);
    };
    answer = co_await sendAndAwaitAnswer(id, std::move(step));
    co_await uploads_.complete(uploadId);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return MessageSendFailure::from(Reason::attachmentFailed, error);
  co_return std::move(*answer);
}

// Takes only the file name from the source; sendAttachment describes the given bytes again and
// uploads them as a new file.
QCoro::Task<MessageSendResult> MessageSendPipeline::forwardAttachmentAcrossSurface(QString conversationId,
                                                                                   chat::v1::Attachment source,
                                                                                   QString caption, QByteArray bytes) {
  QString fileName = QString::fromStdString(source.filename());
  co_return co_await sendAttachment(std::move(conversationId), std::move(caption), std::move(fileName),
                                    std::move(bytes), true);
}

// Works on a copy of the stored attachment, so no bytes pass through here. Opening the
// conversation comes first, so that a refused one costs no copy.
QCoro::Task<MessageSendResult> MessageSendPipeline::forwardAttachment(QString conversationId,
                                                                      chat::v1::Attachment source, QString caption) {
  const auto opened = co_await open(conversationId);
  if (const auto* refused = std::get_if<MessageSendFailure>(&opened)) co_return MessageSendResult(*refused);
  const Opening opening = std::get<Opening>(opened);
  chat::v1::Attachment copy;
  std::exception_ptr error;
  try {
    copy = co_await uploads_.copyForForward(source);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return MessageSendFailure::from(Reason::attachmentFailed, error);
  Addressed a;
  a.conversationId = conversationId;
  a.forwarded = true;
  // The id is new and no row exists for it yet, so rowAlreadyInserted is left unset, unlike in
  // carryUpload.
  a.messageId = newMessageId();
  a.payload = attachmentPayload(caption, copy, true);
  a.text = caption;
  a.scope = opening.scope;
  a.ownUserId = opening.ownUserId;
  a.attachment = serialized(copy);
  co_return co_await addressToResult(std::move(a));
}

}  // namespace ravok::sync
