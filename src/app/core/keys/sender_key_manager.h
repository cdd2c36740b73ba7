#pragma once
// The send side above both kinds of encryption: to which devices a message goes (with a short-lived
// cache of device lists), locking a group or secret-channel message with the sender key and sealing
// its hand-outs pairwise in one atomic step, and re-addressing a queued sender-key send when the
// relay reports another device set.

#include <QList>
#include <QPair>
#include <QString>
#include <map>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/keys/sender_key_crypto.h"

namespace ravok::crypto {

// Where device lists come from (the device API of the service).
class DeviceLists {
 public:
  virtual ~DeviceLists() = default;
  virtual QCoro::Task<QList<qint64>> listDevices(QString userId) = 0;
};

// One device a sender-key send goes to, with the Base64 text of its pairwise-sealed hand-out when
// it does not hold the key yet.
struct WsSenderKeyTarget {
  QString userId;
  qint64 deviceId = 0;
  std::optional<QString> keyHandOut;
  bool operator==(const WsSenderKeyTarget&) const = default;
};

// A direct-chat peer without any device.
class NoActiveDevice : public std::runtime_error {
 public:
  explicit NoActiveDevice(const QString& userId)
      : std::runtime_error(("NoActiveDevice(" + userId + ")").toStdString()), userId_(userId) {}
  const QString& userId() const { return userId_; }

 private:
  QString userId_;
};

// The relay's view of a scope: user ids with their device ids, in the relay's order.
using RelayDevices = QList<QPair<QString, QList<qint64>>>;

class SenderKeyManager {
 public:
  static constexpr qint64 deviceCacheMs = 60000;

  struct LockedSend {
    QByteArray keyHandOut;  // plain, kept by the outbox for re-addressing
    QByteArray message;     // type 12
    QList<WsSenderKeyTarget> targets;
  };

  SenderKeyManager(storage::SignedInDevice& signedIn, SenderKeyCrypto& senderKeys, ChatCrypto& chatCrypto,
                   DeviceLists& devices, Clock& clock);

  // Every device of the peer, then this user's other devices. NoActiveDevice without any.
  QCoro::Task<QList<SealTarget>> buildDirectSendTargets(QString peerUserId);
  // Every device of every member in order, leaving out this device.
  QCoro::Task<QList<SealTarget>> buildGroupSendTargets(QStringList memberIds);
  QCoro::Task<bool> hasNoDevices(QString userId);
  void invalidateDeviceCacheForUser(const QString& userId) { cache_.erase(userId); }

  // Locks and seals the hand-outs in one pairwise sealing call; `then(Connection&, LockedSend)`
  // runs in the same transaction, so what it writes commits with the advanced key or not at all.
  template <typename T, typename Then>
  QCoro::Task<T> lockForSend(MessageScopeKind kind, QString scopeId, QByteArray payload, QList<SealTarget> targets,
                             Then then);
  // Hands the stored hand-out to the devices the relay names and the targets lack, drops targets
  // the relay no longer names; `then(Connection&, QList<WsSenderKeyTarget>)`.
  template <typename T, typename Then>
  QCoro::Task<T> reAddress(QByteArray keyHandOut, QStringList memberIds, QByteArray message, RelayDevices relay,
                           QString scopeId, QList<WsSenderKeyTarget> targets, Then then);

  QCoro::Task<void> mustRenew(QString scopeId) { return senderKeys_.markMustRenew(std::move(scopeId)); }
  QCoro::Task<void> mustRenewForDevicesGone(QString userId, QList<qint64> deviceIds) {
    return senderKeys_.markMustRenewForDevicesGone(std::move(userId), std::move(deviceIds));
  }

 private:
  struct Cached {
    QList<qint64> deviceIds;
    qint64 fetchedAt = 0;
  };
  struct NewTargets {
    QList<WsSenderKeyTarget> kept;
    QList<SealTarget> added;
  };

  QCoro::Task<QList<qint64>> resolveDevices(QString userId);
  // Validates the relay's map against the members and fresh device lists; the new target list
  // without the hand-outs of the added devices yet.
  QCoro::Task<NewTargets> reAddressedTargets(QStringList memberIds, RelayDevices relay,
                                             QList<WsSenderKeyTarget> targets);
  static QList<WsSenderKeyTarget> withHandOuts(const QList<SealTarget>& targets, const QList<SealedFor>& sealed);

  storage::SignedInDevice& signedIn_;
  SenderKeyCrypto& senderKeys_;
  ChatCrypto& chatCrypto_;
  DeviceLists& devices_;
  Clock& clock_;
  std::map<QString, Cached> cache_;
};

// --- templates ---

template <typename T, typename Then>
QCoro::Task<T> SenderKeyManager::lockForSend(MessageScopeKind kind, QString scopeId, QByteArray payload,
                                             QList<SealTarget> targets, Then then) {
  const SenderIds self = co_await senderKeys_.senderIds();
  auto body = [this, self, kind, scopeId, payload, targets, then](storage::Connection& db, SealFunction& seal) -> T {
    SenderKeyCrypto::LockedForSend locked = senderKeys_.lockForSend(db, self, kind, scopeId, payload, targets);
    const QList<SealedFor> sealed = locked.handOutTo.isEmpty()
                                        ? QList<SealedFor>{}
                                        : seal(locked.handOutTo, PayloadKind::keyHandOut, locked.keyHandOut);
    LockedSend send{locked.keyHandOut, locked.message, {}};
    for (const SealTarget& target : targets) {
      WsSenderKeyTarget out{target.userId, target.deviceId, std::nullopt};
      for (const SealedFor& handOut : sealed) {
        if (handOut.userId == target.userId && handOut.deviceId == target.deviceId) {
          out.keyHandOut = QString::fromLatin1(handOut.ciphertext.toBase64());
        }
      }
      send.targets.append(out);
    }
    return then(db, std::move(send));
  };
  co_return co_await chatCrypto_.sealing<T>(std::move(body));
}

template <typename T, typename Then>
QCoro::Task<T> SenderKeyManager::reAddress(QByteArray keyHandOut, QStringList memberIds, QByteArray message,
                                           RelayDevices relay, QString scopeId, QList<WsSenderKeyTarget> targets,
                                           Then then) {
  const NewTargets planned = co_await reAddressedTargets(std::move(memberIds), std::move(relay), std::move(targets));
  const QByteArray keyId = SenderKeyCrypto::senderKeyIdOf(message);
  auto body = [this, planned, keyHandOut, keyId, scopeId, then](storage::Connection& db, SealFunction& seal) -> T {
    const QList<SealedFor> sealed =
        planned.added.isEmpty() ? QList<SealedFor>{} : seal(planned.added, PayloadKind::keyHandOut, keyHandOut);
    senderKeys_.addHandedTo(db, scopeId, keyId, planned.added);
    QList<WsSenderKeyTarget> out = planned.kept;
    out.append(withHandOuts(planned.added, sealed));
    return then(db, std::move(out));
  };
  co_return co_await chatCrypto_.sealing<T>(std::move(body));
}

}  // namespace ravok::crypto
