/*
 * Turns the call engine's seal and open requests into one ChatCrypto call each. Sealing passes
 * back the ciphertext and message type; opening copies the seed's fields into a crypto::Delivery,
 * its door translated by doorOf().
 */
#include "app/chat_crypto_seal.h"

#include "core/keys/chat_crypto.h"

namespace ravok::app {

namespace {

crypto::Door doorOf(calls::SeedDoor door) {
  switch (door) {
    case calls::SeedDoor::callInvite:
      return crypto::Door::callInvite;
    case calls::SeedDoor::callKey:
      return crypto::Door::callKey;
    case calls::SeedDoor::voiceKey:
      return crypto::Door::voiceKey;
  }
  // Reached only by a value outside the three enumerators; the switch has no default, so compilers
  // can warn about an unhandled new door.
  return crypto::Door::callInvite;
}

}  // namespace

QCoro::Task<calls::PairwiseSeal::Sealed> ChatCryptoSeal::seal(QString userId, qint64 deviceId, crypto::PayloadKind kind,
                                                              QByteArray payload) {
  const crypto::ChatCrypto::Encrypted encrypted =
      co_await chat_.encryptBytes(std::move(userId), deviceId, kind, std::move(payload));
  co_return Sealed{encrypted.ciphertext, encrypted.msgType};
}

// The seed is taken by value, so its strings can be moved on.
QCoro::Task<QByteArray> ChatCryptoSeal::open(calls::SeedDelivery seed, QByteArray bytes) {
  crypto::Delivery delivery;
  delivery.door = doorOf(seed.door);
  delivery.senderUserId = std::move(seed.senderUserId);
  delivery.senderDeviceId = seed.senderDeviceId;
  delivery.messageType = seed.messageType;
  delivery.fromBot = seed.fromBot;
  delivery.messageId = std::move(seed.messageId);
  delivery.channelId = std::move(seed.channelId);
  delivery.keyVersion = seed.keyVersion;
  co_return co_await chat_.decryptToBytes(std::move(delivery), std::move(bytes));
}

}  // namespace ravok::app
