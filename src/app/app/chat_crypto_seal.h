#pragma once
// The pairwise facade adapted to the port through which the call engine seals and opens media-key
// seeds. Main thread, like the facade; failures pass through unchanged.

#include "core/calls/pairwise_seal.h"

namespace ravok::crypto {
class ChatCrypto;
}

namespace ravok::app {

class ChatCryptoSeal final : public calls::PairwiseSeal {
 public:
  explicit ChatCryptoSeal(crypto::ChatCrypto& chat) : chat_(chat) {}
  QCoro::Task<Sealed> seal(QString userId, qint64 deviceId, crypto::PayloadKind kind, QByteArray payload) override;
  QCoro::Task<QByteArray> open(calls::SeedDelivery delivery, QByteArray bytes) override;

 private:
  crypto::ChatCrypto& chat_;
};

}  // namespace ravok::app
