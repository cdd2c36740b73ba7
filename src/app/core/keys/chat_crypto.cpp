#include "core/keys/chat_crypto.h"

#include "core/base/task.h"

namespace ravok::crypto {

ChatCrypto::ChatCrypto(storage::AppDatabase& database, BundleSource& bundles, RatchetSessions& sessions,
                       DeviceSightings& sightings)
    : database_(database), bundles_(bundles), sessions_(sessions), sightings_(sightings) {}

QList<SealedFor> ChatCrypto::sealIn(storage::Connection& db, const OwnDevice* self, const Bundles& bundles,
                                    const QList<SealTarget>& targets, PayloadKind kind, const QByteArray& payload) {
  QList<SealedFor> sealed;
  QList<SealTarget> needy;
  for (const SealTarget& target : targets) {
    std::optional<QByteArray> ciphertext = sessions_.seal(db, target.userId, target.deviceId, kind, payload);
    if (!ciphertext) ciphertext = sealOverNewSession(db, self, bundles, target, kind, payload);
    if (!ciphertext) {
      needy.append(target);
      continue;
    }
    sealed.append(SealedFor{*ciphertext, target.deviceId, std::uint8_t(ciphertext->at(0)), target.userId});
  }
  // Rolls back this attempt, the seals already made for other targets included.
  if (!needy.isEmpty()) throw BundlesNeeded{needy};
  return sealed;
}

std::optional<QByteArray> ChatCrypto::sealOverNewSession(storage::Connection& db, const OwnDevice* self,
                                                         const Bundles& bundles, const SealTarget& target,
                                                         PayloadKind kind, const QByteArray& payload) {
  const auto bundle = bundles.find({target.userId, target.deviceId});
  if (bundle == bundles.end() || !self) return std::nullopt;
  try {
    sessions_.startTo(db, *self, target.userId, target.deviceId, bundle->second);
  } catch (const BundleRefused& refused) {
    log::debug(logCategory(), QStringLiteral("key bundle of %1 device %2 refused: %3 %4")
                                  .arg(target.userId)
                                  .arg(target.deviceId)
                                  .arg(refused.part(), refused.reason()));
    throw;
  } catch (const StrictCheckRefused& refused) {
    if (refused.reason() != QLatin1String("pin")) throw;
    log::debug(logCategory(),
               QStringLiteral("WARNING key pin: the key bundle of %1 device %2 carries another identity key; refused, "
                              "nothing sealed for anyone, the send fails")
                   .arg(target.userId)
                   .arg(target.deviceId));
    throw KeyPinRefused(target.userId, target.deviceId);
  }
  return sessions_.seal(db, target.userId, target.deviceId, kind, payload);
}

QCoro::Task<void> ChatCrypto::fetchBundles(std::shared_ptr<Bundles> bundles, QList<SealTarget> targets) {
  for (const SealTarget& target : targets) {
    KeyBundle bundle = co_await bundles_.fetchBundle(target.userId, target.deviceId);
    (*bundles)[{target.userId, target.deviceId}] = std::move(bundle);
  }
}

QCoro::Task<ChatCrypto::Encrypted> ChatCrypto::encryptBytes(QString userId, qint64 deviceId, PayloadKind kind,
                                                            QByteArray payload) {
  QList<SealTarget> targets{SealTarget{deviceId, userId}};
  auto then = [](storage::Connection&, QList<SealedFor> sealed) {
    return Encrypted{sealed.first().ciphertext, sealed.first().msgType};
  };
  co_return co_await seal<Encrypted>(std::move(targets), kind, std::move(payload), std::move(then));
}

QByteArray ChatCrypto::decryptToBytes(storage::Connection& db, const OwnDevice* self, const Delivery& delivery,
                                      ByteView bytes) {
  try {
    return sessions_.open(db, self, delivery, bytes);
  } catch (const StrictCheckRefused& refused) {
    if (refused.reason() != QLatin1String("pin")) throw;
    log::debug(logCategory(),
               QStringLiteral("key pin: a %1 from %2 device %3 carries another identity key; refused, nothing shown")
                   .arg(delivery.messageType == message_types::botSeal ? QStringLiteral("Bot seal")
                                                                       : QStringLiteral("first message"))
                   .arg(delivery.senderUserId)
                   .arg(delivery.senderDeviceId));
    throw KeyPinRefused(delivery.senderUserId, delivery.senderDeviceId);
  }
}

QCoro::Task<QByteArray> ChatCrypto::decryptToBytes(Delivery delivery, QByteArray bytes) {
  std::shared_ptr<const OwnDevice> self;
  if (delivery.messageType != message_types::ratchetMessage && !bytes.isEmpty() &&
      std::uint8_t(bytes[0]) == delivery.messageType) {
    self = co_await sessions_.ownDevice();
  }
  auto body = [this, self, delivery, bytes](storage::Connection& db) {
    return decryptToBytes(db, self.get(), delivery, bytes);
  };
  QByteArray payload = co_await database_.rerunnableTransaction(std::move(body));
  co_await sawDevice(delivery);
  co_return payload;
}

QCoro::Task<void> ChatCrypto::sawDevice(Delivery delivery) {
  if (delivery.messageType == message_types::botSeal) co_return;
  try {
    co_await sightings_.sawDevice(delivery.senderUserId, delivery.senderDeviceId);
  } catch (...) {
    log::debug(logCategory(),
               QStringLiteral("device sighting not recorded: %1").arg(describeException(std::current_exception())));
  }
}

QCoro::Task<void> ChatCrypto::retireSessionsOutside(QString userId, QList<qint64> deviceIds) {
  co_await sessions_.retireDevicesNotIn(std::move(userId), std::move(deviceIds));
}

}  // namespace ravok::crypto
