#pragma once
// The one entry through which the app sends an encrypted message of a direct conversation, a
// group or a secret channel: a text (a reply or a forward), an attachment with its upload (and its
// retry and cancellation), an edit, a delete or a reaction, and forwards into other conversations
// and into server channels. It resolves the scope, builds the payload, chooses the target devices,
// refuses what cannot be sent with a reason, and hands the rest to the outbox, which seals, stores
// and queues it in one transaction and makes its first attempt. A direct send whose sealing meets
// a device the service no longer has is addressed once more over a fresh device list.
//
// Attachment messages are stored as soon as their description passes (queued); a failure after
// that fails the message and keeps its upload for a retry, a cancellation deletes it. Once an
// attachment message is being addressed, a cancellation is refused and the message goes out; a
// cancellation while its upload runs makes the send end as cancelled when the upload returns.
// Forwards into server channels wait up to 20 seconds for the service's "channel_ack" or "error".
//
// Main thread; entries interleave only at their waits. Refusals are MessageSendResult values;
// errors before addressing (reading the session, the store or the reply, describing a file when
// that fails otherwise than as an attachment failure) reach the caller as errors.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/storage/token_storage.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/change_notes.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_send_result.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/sync_ports.h"

namespace ravok::sync {

class MessageSendPipeline {
 public:
  // A sender-key message: 58-byte header, the payload, 16-byte tag and 64-byte signature, at most
  // 16384 bytes in all.
  static constexpr qsizetype kSenderKeyOverhead = 58 + 16 + 64;
  static constexpr qsizetype kSenderKeyMessageLimit = 16384;
  static constexpr Millis kChannelAnswerWait{20000};

  MessageSendPipeline(storage::AppDatabase& database, OutboxManager& outbox, storage::SignedInDevice& session,
                      crypto::SenderKeyManager& senderKeys, AttachmentSender& attachments,
                      AttachmentUploadManager& uploads, network::WsManager& socket, MessageScopeResolver& resolver,
                      FaceDirectory& faces, MediaStore& media, Clock& clock = Clock::system());
  ~MessageSendPipeline();

  QCoro::Task<MessageSendResult> send(QString conversationId, QString text,
                                      std::optional<storage::Message> replyTo = std::nullopt, bool forwarded = false);
  QCoro::Task<MessageSendResult> sendAttachment(QString conversationId, QString caption, QString fileName,
                                                QByteArray bytes, bool forwarded = false);
  QCoro::Task<MessageSendResult> retryAttachment(QString messageId);
  // False once the message is being addressed (it goes out) or when it has no upload.
  QCoro::Task<bool> cancelAttachment(QString messageId);

  QCoro::Task<MessageSendResult> sendEdit(storage::Message message, QString newText);
  QCoro::Task<MessageSendResult> sendDelete(storage::Message message);
  QCoro::Task<MessageSendResult> sendReaction(storage::Message message, QString emoji, bool on);

  QCoro::Task<MessageSendResult> forwardTextIntoChannel(QString channelId, QString text);
  QCoro::Task<MessageSendResult> forwardChannelAttachment(QString caption, QString destChannelId,
                                                          QString sourceChannelId, QString sourceStorageKey);
  QCoro::Task<MessageSendResult> forwardAttachmentIntoChannel(QString caption, QString channelId, QByteArray bytes,
                                                              QString serverId, chat::v1::Attachment source);
  QCoro::Task<MessageSendResult> forwardAttachmentAcrossSurface(QString conversationId, chat::v1::Attachment source,
                                                                QString caption, QByteArray bytes);
  // Into a direct conversation, group or secret channel: the service copies the stored blob.
  QCoro::Task<MessageSendResult> forwardAttachment(QString conversationId, chat::v1::Attachment source,
                                                   QString caption);

  // Its own change notes over the database and the media store, made on first use.
  ChangeNotes& changeNotes();

 private:
  // Ends addressing with a reason of its own.
  struct AddressingFailure {
    MessageSendFailureReason reason;
  };
  struct Addressed {
    QString conversationId;
    bool forwarded = false;
    QString messageId;
    QByteArray payload;  // without a conversation id
    QString text;
    MessageScope scope;
    QString ownUserId;
    std::optional<QByteArray> attachment;
    std::optional<StoredReply> reply;
    bool rowAlreadyInserted = false;
  };
  struct Opening {
    QString ownUserId;
    MessageScope scope;
  };

  // The own user id and the scope, or the failure that ends the entry.
  QCoro::Task<std::variant<Opening, MessageSendFailure>> open(QString conversationId);
  QCoro::Task<MessageSendResult> addressToResult(Addressed a);
  // Success when the step ends; its addressing failure's reason, or unknown with its error.
  QCoro::Task<MessageSendResult> resultOf(std::function<QCoro::Task<void>()> step);
  QCoro::Task<void> address(Addressed a);
  QCoro::Task<void> addressDirectOnce(Addressed a);
  QCoro::Task<void> addressSenderKey(Addressed a);
  // The step, and once more over a fresh device list when a device's bundle is gone (404).
  QCoro::Task<void> againIfDeviceGone(std::function<QCoro::Task<void>()> step);
  QCoro::Task<QList<crypto::SealTarget>> targetsOf(MessageScope scope, QByteArray payload);
  QCoro::Task<bool> isDeletedUser(QString userId);
  QCoro::Task<std::optional<MessageReply>> replyOf(std::optional<storage::Message> replyTo, MessageScope scope,
                                                   MessageSelf self);

  QCoro::Task<MessageSendResult> carryUpload(QString uploadId, QString caption, QString conversationId, bool forwarded,
                                             QString messageId, MessageScope scope, QString ownUserId);

  QCoro::Task<storage::Message> reread(storage::Message message);
  QCoro::Task<MessageSendResult> sendChange(storage::Message row, QString ownUserId, ChangeNote note);
  QCoro::Task<void> addressChangeOnce(MessageScope scope, QByteArray payload, OutboxManager::ApplyStep apply);
  OutboxManager::ApplyStep applyStepOf(const storage::Message& row, const ChangeNote& note, const QString& ownUserId);

  QCoro::Task<MessageSendResult> sendAndAwaitAnswer(QString clientMsgId, std::function<void()> sendStep);

  storage::AppDatabase& database_;
  OutboxManager& outbox_;
  storage::SignedInDevice& session_;
  crypto::SenderKeyManager& senderKeys_;
  AttachmentSender& attachments_;
  AttachmentUploadManager& uploads_;
  network::WsManager& socket_;
  MessageScopeResolver& resolver_;
  FaceDirectory& faces_;
  MediaStore& media_;
  Clock& clock_;
  std::unique_ptr<ChangeNotes> changes_;
  QSet<QString> cancelledAttachments_;
  QSet<QString> committingAttachments_;
};

// A new message or change-note id: a random (version 4) UUID in its canonical text form.
QString newMessageId();

}  // namespace ravok::sync
