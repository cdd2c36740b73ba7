/*
 * Moves seeds between devices through the pairwise layer and expands them into frame keys.
 * Outgoing seeds are copied and then sealed; incoming ones are described by a SeedDelivery, whose
 * door and fields depend on whether they belong to a call or a voice channel, and both kinds end
 * in the same open(). Derivation and the ratchet are static and use only their arguments, while
 * the frame encryption check remembers the engine's answer.
 */
#include "core/calls/call_crypto.h"

#include <limits>

#include "core/calls/media/media_engine.h"
#include "core/crypto/building_blocks.h"

namespace ravok::calls {

using crypto::ByteView;
using crypto::SecretBytes;

CallCrypto::CallCrypto(PairwiseSeal& pairwise, crypto::RandomSource& random) : pairwise_(pairwise), random_(random) {}

SecretBytes CallCrypto::generateSeed() { return random_.secret(seedSize); }

QCoro::Task<PairwiseSeal::Sealed> CallCrypto::wrapForRecipient(crypto::PayloadKind kind, qint64 deviceId,
                                                               QString userId, ByteView seed) {
  // Not a coroutine: the seed is copied here, before anything waits, so the view never dangles.
  return sealCopy(kind, deviceId, std::move(userId), seed.toByteArray());
}

QCoro::Task<PairwiseSeal::Sealed> CallCrypto::sealCopy(crypto::PayloadKind kind, qint64 deviceId, QString userId,
                                                       QByteArray payload) {
  // The guard wipes the copy held in the coroutine's frame when the body ends, whether seal()
  // returns or throws. Being a local, it is destroyed before the parameter it refers to.
  struct Wipe {
    QByteArray& bytes;
    ~Wipe() { crypto::wipeBytes(bytes); }
  } wipe{payload};
  co_return co_await pairwise_.seal(std::move(userId), deviceId, kind, payload);
}

QCoro::Task<SecretBytes> CallCrypto::unwrapFromSender(QByteArray ciphertext, SeedDoor door,
                                                      std::optional<QString> messageId, int messageType,
                                                      qint64 senderDeviceId, QString senderUserId) {
  // A voice delivery also needs the channel, key version and bot flag, which only openVoiceSeed()
  // fills in. As this is a coroutine, the error reaches the caller through the task.
  if (door == SeedDoor::voiceKey) {
    throw crypto::ArgumentError(QStringLiteral("door"), QStringLiteral("must be callInvite or callKey"));
  }
  SeedDelivery delivery;
  delivery.door = door;
  delivery.senderUserId = std::move(senderUserId);
  delivery.senderDeviceId = senderDeviceId;
  delivery.messageType = messageType;
  delivery.messageId = std::move(messageId);
  try {
    // The co_await has to stay inside the try: a refusal is thrown on resumption, and handing the
    // task on unawaited would bypass the catch below.
    co_return co_await open(std::move(delivery), std::move(ciphertext));
  } catch (const crypto::StrictCheckRefused& refused) {
    if (refused.reason() == QLatin1String("repeat")) throw AlreadyOpened();
    throw;
  }
}

QCoro::Task<SecretBytes> CallCrypto::openVoiceSeed(QString channelId, QByteArray ciphertext, bool senderIsBot,
                                                   qint64 keyVersion, int messageType, qint64 senderDeviceId,
                                                   QString senderUserId) {
  // Checked before the narrowing to quint32 below, where 4294967296 would wrap to 0 and pass for
  // another version.
  if (keyVersion < 0 || keyVersion > qint64(std::numeric_limits<quint32>::max())) {
    throw crypto::StrictCheckRefused(QStringLiteral("key-version"));
  }
  SeedDelivery delivery;
  delivery.door = SeedDoor::voiceKey;
  delivery.senderUserId = std::move(senderUserId);
  delivery.senderDeviceId = senderDeviceId;
  delivery.messageType = messageType;
  delivery.fromBot = senderIsBot;
  delivery.channelId = std::move(channelId);
  delivery.keyVersion = quint32(keyVersion);
  co_return co_await open(std::move(delivery), std::move(ciphertext));
}

QCoro::Task<SecretBytes> CallCrypto::open(SeedDelivery delivery, QByteArray ciphertext) {
  QByteArray plaintext = co_await pairwise_.open(std::move(delivery), std::move(ciphertext));
  co_return SecretBytes::takeFrom(plaintext);
}

SecretBytes CallCrypto::deriveLiveKitKey(const QString& roomKey, qint64 keyVersion, ByteView seed, qint64 deviceId,
                                         const QString& userId) {
  // Both ends must build the same bytes, so the order and the decimal form are fixed: room key
  // "r1", user "u7", device 12 and version 3 give "r1u7123".
  const QByteArray salt = (roomKey + userId + QString::number(deviceId) + QString::number(keyVersion)).toUtf8();
  return crypto::hkdfSha256(seed, ByteView(frame_key_labels::frameKeyInfo), frameKeySize, salt);
}

SecretBytes CallCrypto::ratchetSeed(ByteView seed) {
  // The output is as long as a seed, so it can be fed in again for the next step. HKDF is one-way,
  // so a later seed does not reveal an earlier one.
  return crypto::hkdfSha256(seed, ByteView(frame_key_labels::seedRatchetInfo), seedSize,
                            ByteView(frame_key_labels::seedRatchetSalt));
}

bool FrameEncryption::here() {
  // The optional tells "not asked yet" from a remembered false, so a negative answer is kept too
  // and the engine is not asked again.
  if (!known_) known_ = engine_.frameEncryptionAvailable();
  return *known_;
}

}  // namespace ravok::calls
