#pragma once
// Sender keys for groups and secret channels: each device seals a message once with the current
// key of the scope (a symmetric chain and an Ed25519 signing key) and hands the key, at that
// message's number, pairwise to the devices that do not hold it yet. Receivers keep each sender's
// keys and the message keys of skipped numbers. Locking and opening run inside database
// transactions; the synchronous forms join the caller's running transaction.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/keys/chat_crypto.h"
#include "core/storage/token_storage.h"

namespace ravok::crypto {

enum class MessageScopeKind { direct, group, secret };

// 1 for a group, 2 for a secret channel; ArgumentError "a direct chat has no sender key".
std::uint8_t scopeKindByte(MessageScopeKind kind);

// A hand-out that did not open pairwise; carries the reason of that opening.
class KeyHandOutRefused : public StrictCheckRefused {
 public:
  explicit KeyHandOutRefused(QString innerReason)
      : StrictCheckRefused(QStringLiteral("key-hand-out")),
        innerReason_(std::move(innerReason)),
        text_(("KeyHandOutRefused(" + innerReason_ + ")").toStdString()) {}
  const QString& innerReason() const { return innerReason_; }
  QString toString() const { return QString::fromStdString(text_); }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  QString innerReason_;
  std::string text_;
};

// The kind of a conversation or secret channel as the local store knows it, or nothing.
class ScopeKinds {
 public:
  virtual ~ScopeKinds() = default;
  virtual QCoro::Task<std::optional<MessageScopeKind>> kindOf(QString scopeId) = 0;
};

struct ScopeDelivery {
  MessageScopeKind scopeKind = MessageScopeKind::group;
  QString scopeId;
  QString senderUserId;
  qint64 senderDeviceId = 0;
  int messageType = 0;  // as the relay labelled it
};

// This device as the sender of a message; read outside the transaction body.
struct SenderIds {
  std::optional<QString> userId;
  std::optional<qint64> deviceId;
};

class SenderKeyCrypto {
 public:
  static constexpr int handOutLength = 103;
  static constexpr int minimumMessageLength = 139;
  static constexpr quint32 lastNumber = 999;
  static constexpr qint64 keyLifetimeMs = 604800000;

  struct Locked {
    QByteArray keyHandOut;  // 103 bytes
    QByteArray message;     // type 12
  };
  struct LockedForSend {
    QList<SealTarget> handOutTo;
    QByteArray keyHandOut;
    QByteArray message;
  };

  SenderKeyCrypto(storage::AppDatabase& database, storage::SignedInDevice& signedIn, ScopeKinds& scopes,
                  ChatCrypto& chatCrypto, RandomSource& random, Clock& clock);

  QCoro::Task<SenderIds> senderIds();

  // --- inside a running transaction ---
  // Decides renewal and the devices to hand the key to, then locks.
  LockedForSend lockForSend(storage::Connection& db, const SenderIds& self, MessageScopeKind kind,
                            const QString& scopeId, const QByteArray& payload, const QList<SealTarget>& targets);
  Locked lock(storage::Connection& db, const SenderIds& self, MessageScopeKind kind, const QString& scopeId,
              const QByteArray& payload, bool renew, const QList<SealTarget>& handOutTo);
  // Records hand-outs made later, only while `keyId` is still the scope's own key.
  void addHandedTo(storage::Connection& db, const QString& scopeId, const QByteArray& keyId,
                   const QList<SealTarget>& targets);

  // The payload of a type-12 message, or a refusal; records `messageId` as consumed.
  QCoro::Task<QByteArray> open(ScopeDelivery delivery, QByteArray bytes, QString messageId,
                               std::optional<QByteArray> keyHandOut = std::nullopt);
  // The same inside a running transaction, for a caller that opens as part of its own body (its
  // writes join that transaction; a refusal rolls back only what this open wrote). Before the
  // transaction the caller reads the own device when `handOutNeedsOwnDevice`; inside it, the kind
  // of the scope as the local store knows it. `usedHandOut` tells whether the hand-out opened: the
  // caller then records its sender's sighting after the commit (sawHandOutSender).
  QByteArray openInTransaction(storage::Connection& db, const OwnDevice* self,
                               std::optional<MessageScopeKind> resolvedKind, const ScopeDelivery& delivery,
                               ByteView bytes, const QString& messageId, const std::optional<QByteArray>& keyHandOut,
                               bool& usedHandOut);
  // A hand-out that may be a first message, which opens with the own identity.
  static bool handOutNeedsOwnDevice(const std::optional<QByteArray>& keyHandOut);
  QCoro::Task<void> sawHandOutSender(ScopeDelivery delivery, QByteArray keyHandOut);

  QCoro::Task<void> markMustRenew(QString scopeId);
  QCoro::Task<void> markMustRenewForDevicesGone(QString userId, QList<qint64> deviceIds);

  // Bytes 38..53 of a sender-key message.
  static QByteArray senderKeyIdOf(ByteView message);

 private:
  // Refusals that need no key: the door, the format and the header's scope and sender.
  static void checkMessage(const ScopeDelivery& delivery, ByteView bytes);
  QByteArray openIn(storage::Connection& db, const OwnDevice* self, std::optional<MessageScopeKind> resolvedKind,
                    const ScopeDelivery& delivery, ByteView bytes, const QString& messageId,
                    const std::optional<QByteArray>& keyHandOut, bool& usedHandOut);

  storage::AppDatabase& database_;
  storage::SignedInDevice& signedIn_;
  ScopeKinds& scopes_;
  ChatCrypto& chatCrypto_;
  RandomSource& random_;
  Clock& clock_;
};

}  // namespace ravok::crypto
