/*
 * Carries the call engine's payloads through ChatCrypto: sealing hands back the ciphertext with
 * its message type, opening hands back the decrypted bytes, and an exception from either reaches
 * the awaiting caller.
 */
#include "core/calls/chat_crypto_seal.h"

#include "core/crypto/chat_crypto.h"

namespace ravok::calls {

QCoro::Task<PairwiseSeal::Sealed> ChatCryptoSeal::seal(QString userId, qint64 deviceId, crypto::PayloadKind kind,
                                                       QByteArray payload) {
  const crypto::ChatCrypto::Encrypted encrypted =
      co_await chat_.encryptBytes(std::move(userId), deviceId, kind, std::move(payload));
  co_return Sealed{encrypted.ciphertext, encrypted.msgType};
}

QCoro::Task<QByteArray> ChatCryptoSeal::open(crypto::Delivery delivery, QByteArray bytes) {
  co_return co_await chat_.decryptToBytes(std::move(delivery), std::move(bytes));
}

}  // namespace ravok::calls
