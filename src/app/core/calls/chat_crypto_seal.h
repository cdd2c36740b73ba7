#pragma once
// PairwiseSeal over the app's ChatCrypto: the one place where the call engine reaches the pairwise
// facade. Threads and failures are ChatCrypto's.

#include "core/calls/pairwise_seal.h"

namespace ravok::crypto {
class ChatCrypto;
}

namespace ravok::calls {

class ChatCryptoSeal final : public PairwiseSeal {
 public:
  explicit ChatCryptoSeal(crypto::ChatCrypto& chat) : chat_(chat) {}
  QCoro::Task<Sealed> seal(QString userId, qint64 deviceId, crypto::PayloadKind kind, QByteArray payload) override;
  QCoro::Task<QByteArray> open(crypto::Delivery delivery, QByteArray bytes) override;

 private:
  crypto::ChatCrypto& chat_;
};

}  // namespace ravok::calls
