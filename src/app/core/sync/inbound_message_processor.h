#pragma once
// Turns one encrypted message that the service delivered to this device into local state: a new
// message row, an applied change note, a ciphertext parked until its sender key arrives, or
// nothing when it is a repeat. `intake` takes direct and group messages ("new_message"),
// `secretIntake` secret-channel messages ("secret_message"); each returns a plan that tells the
// router what to acknowledge and whether to notify.
//
// Everything one message does happens in one rerunnable transaction: the repeat checks, the
// decryption (which advances ratchet and sender-key state and records the message as consumed),
// the row, the change notes, the conversation's time and counters, and the parking and unparking
// of ciphertexts. A failure anywhere rolls all of it back, so a failed or refused message can be
// taken in again later without having used up a key. The body reads everything it decides on
// inside the transaction, since a busy database runs it again. Files of messages deleted by the
// transaction are removed, and senders' devices recorded as sighted, only after the commit.
//
// Intakes enter the database in the order of the calls, and an intake's transaction is a grouped
// one: intakes queued together (a backlog) share one commit, each still all or nothing, and each
// plan is given only after that commit, so nothing is acknowledged before it is on disk.
//
// Threads: the main thread; bodies run on the database worker. Failures: the entries never fail;
// errors become failed or refused plans.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/sender_key_crypto.h"
#include "core/storage/app_database.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/change_notes.h"
#include "core/sync/message_scope.h"

namespace ravok::sync {

// One "new_message" as the router hands it over.
struct InboundMessage {
  QString messageId;
  QString conversationId;
  QString senderUserId;
  qint64 senderDeviceId = 1;
  QByteArray ciphertext;
  int messageType = 0;
  QDateTime serverTime;
  std::optional<QByteArray> keyHandOut;
};

struct InboundIntakeContext {
  // The conversation is on screen in a focused window.
  bool viewing = false;
  std::optional<QString> ownUserId;
  // The caller took this copy from the pick-up box itself.
  bool fromPickupBox = false;
};

// One "secret_message".
struct SecretInboundMessage {
  QString channelId;
  QString clientMessageId;
  QString senderUserId;
  qint64 senderDeviceId = 1;
  QByteArray ciphertext;
  int messageType = 0;
  QDateTime serverTime;
  std::optional<QByteArray> keyHandOut;
  // "<client message id>:<sender user id>:<sender device id>"
  QString rowId() const;
};

struct SecretIntakeContext {
  bool viewing = false;
  std::optional<QString> ownUserId;
  qint64 ownDeviceId = 0;
};

// The conversation or channel is not stored (yet).
class UnknownConversationException : public std::runtime_error {
 public:
  explicit UnknownConversationException(QString conversationId);
  const QString& conversationId() const { return conversationId_; }

 protected:
  UnknownConversationException(QString conversationId, const QString& text);

 private:
  QString conversationId_;
};

// The sender is not among the stored members or readers (yet).
class SenderNotInScopeException : public UnknownConversationException {
 public:
  SenderNotInScopeException(QString conversationId, QString senderUserId);
  const QString& senderUserId() const { return senderUserId_; }

 private:
  QString senderUserId_;
};

// A direct copy whose payload names another conversation, or none.
class SealedConversationMismatchException : public std::runtime_error {
 public:
  SealedConversationMismatchException(const QString& eventConversationId, const QString& payloadConversationId);
};

// Copies of messages that a push extension left behind. The desktop has none.
class PickupBox {
 public:
  struct Entry {
    QString senderId;
    QString conversationId;
  };
  virtual ~PickupBox() = default;
  // Inside the intake's transaction.
  virtual std::optional<Entry> entryFor(const QString& messageId) = 0;
};

class NoPickupBox final : public PickupBox {
 public:
  std::optional<Entry> entryFor(const QString&) override { return std::nullopt; }
};

// --- what one transaction body yields ---
struct InboundMessageStored {
  QString conversationId;
  QString senderUserId;
  QDateTime serverTime;
  // A held delete removed the message the moment it was stored.
  bool deletedOnArrival = false;
  bool operator==(const InboundMessageStored&) const = default;
};
struct AnnouncedReaction {
  QString emoji;
  QString messageId;
  bool operator==(const AnnouncedReaction&) const = default;
};
struct InboundMessageChanged {
  std::optional<AnnouncedReaction> reaction;
};
struct InboundMessageParked {};
struct InboundMessageSkipped {};
using InboundMessageResult =
    std::variant<InboundMessageStored, InboundMessageChanged, InboundMessageParked, InboundMessageSkipped>;

enum class InboundPlanKind { stored, changed, parked, skipped, refused, failed };

struct InboundPlan {
  InboundPlanKind kind = InboundPlanKind::failed;
  QString messageId;
  bool acknowledge = false;
  bool notify = false;
  // Parked messages that this one opened.
  QStringList furtherIds;
  // With stored.
  std::optional<InboundMessageStored> stored;
  // With failed.
  std::exception_ptr error;
};

enum class SecretIntakeOutcome { stored, changed, parked, skipped, failed };

struct SecretStoredMessage {
  QString channelId;
  QString rowId;
  QString senderUserId;
  QString body;
  bool mentionsMe = false;
  bool fromSelf = false;
  bool deletedOnArrival = false;
  bool operator==(const SecretStoredMessage&) const = default;
};

struct SecretInboundPlan {
  SecretIntakeOutcome outcome = SecretIntakeOutcome::failed;
  bool acknowledge = false;
  std::optional<SecretStoredMessage> stored;
  std::exception_ptr error;
};

// The word an error is reported under in the secret intake's debug line: a hand-out refusal's
// reason and inner reason, another refusal's reason, else the error's type name.
QString intakeFailureReason(const std::exception_ptr& error);

class InboundMessageProcessor {
 public:
  InboundMessageProcessor(storage::AppDatabase& database, crypto::ChatCrypto& chatCrypto,
                          crypto::SenderKeyCrypto& senderKeys, MessageScopeResolver& resolver, MediaStore& media,
                          PickupBox& pickupBox, Clock& clock = Clock::system());

  QCoro::Task<InboundPlan> intake(InboundMessage message, InboundIntakeContext context);
  QCoro::Task<SecretInboundPlan> secretIntake(SecretInboundMessage message, SecretIntakeContext context);

 private:
  // What the body learned that matters after the commit; reset at the start of every attempt.
  struct AfterCommit {
    bool openedDirect = false;
    bool usedHandOut = false;
  };
  using ParkedStore = std::function<void(const QString& id, const QDateTime& createdAt, const QByteArray& plaintext)>;

  InboundPlan intakeBody(storage::Connection& db, const InboundMessage& message, const InboundIntakeContext& context,
                         const crypto::OwnDevice* self, AfterCommit& after);
  InboundMessageResult processInsideTransaction(storage::Connection& db, const InboundMessage& message,
                                                const InboundIntakeContext& context, const crypto::OwnDevice* self,
                                                AfterCommit& after);
  InboundMessageResult store(storage::Connection& db, const QString& conversationId, const QDateTime& time,
                             const QString& messageId, int messageType, const QByteArray& plaintext,
                             const std::optional<QString>& ownUserId, const QString& sender);

  // One intake's transaction (a grouped one), entered in the order of the calls: the reads before
  // it take unequal times, and without the line a backlog's later messages overtook its earlier
  // ones and moved the ratchet past keys it no longer kept, refusing those as repeats (and a
  // message read before its key's hand-out was parked unacknowledged). `bodyFor(self)` gives the
  // body; the own device, when needed, is read before the wait, so that a backlog's reads overlap
  // and share one.
  template <typename Plan, typename BodyFor>
  QCoro::Task<Plan> inTurn(bool needsSelf, BodyFor bodyFor) {
    std::optional<QCoro::Task<std::shared_ptr<const crypto::OwnDevice>>> selfRead;
    if (needsSelf) selfRead.emplace(chatCrypto_.sessions().ownDevice());
    std::optional<QCoro::Task<Plan>> committing;
    {
      auto wait = intakeOrder_.wait();
      const SerialGate::Turn turn = co_await std::move(wait);
      std::shared_ptr<const crypto::OwnDevice> self;
      if (selfRead) self = co_await std::move(*selfRead);
      committing.emplace(database_.groupedTransaction(bodyFor(std::move(self))));
    }
    co_return co_await std::move(*committing);
  }
  SecretInboundPlan secretBody(storage::Connection& db, const SecretInboundMessage& message,
                               const SecretIntakeContext& context, const crypto::OwnDevice* self, AfterCommit& after);
  std::optional<SecretStoredMessage> storeSecret(storage::Connection& db, const QString& channelId,
                                                 const SecretIntakeContext& context, const QDateTime& time,
                                                 const QByteArray& plaintext, const QString& rowId,
                                                 const QString& sender);

  // The serialized attachment part, when the content has one.
  static std::optional<QByteArray> attachmentOf(const chat::v1::DecryptedContent& content);
  void park(storage::Connection& db, crypto::MessageScopeKind kind, const QString& scopeId, const QString& messageId,
            const QString& sender, qint64 device, const QByteArray& ciphertext, const QDateTime& serverTime);
  QStringList openParked(storage::Connection& db, crypto::MessageScopeKind kind, const QString& scopeId,
                         const QString& sender, qint64 device, const QByteArray& keyId, const ParkedStore& store);

  storage::AppDatabase& database_;
  crypto::ChatCrypto& chatCrypto_;
  crypto::SenderKeyCrypto& senderKeys_;
  MessageScopeResolver& resolver_;
  PickupBox& pickupBox_;
  Clock& clock_;
  ChangeNotes changeNotes_;
  // Intakes enter their transactions in the order of the calls.
  SerialGate intakeOrder_;
};

}  // namespace ravok::sync
