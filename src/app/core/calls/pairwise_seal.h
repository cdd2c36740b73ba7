#pragma once
// The narrow part of the pairwise encryption that call and voice keys need: seal bytes for one
// device, open one delivery. Owned here, adapted from ChatCrypto by ChatCryptoSeal; tests may
// substitute their own.
//
// Threads: the main thread. Failures: those of the pairwise layer, unchanged (a repeat is a
// StrictCheckRefused "repeat", a key-pin refusal a KeyPinRefused).

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/crypto/message_payload.h"
#include "core/crypto/ratchet_sessions.h"

namespace ravok::calls {

class PairwiseSeal {
 public:
  struct Sealed {
    QByteArray ciphertext;
    int messageType = 0;  // 10 (first message) or 11 (ratchet message)
  };

  virtual ~PairwiseSeal() = default;
  virtual QCoro::Task<Sealed> seal(QString userId, qint64 deviceId, crypto::PayloadKind kind, QByteArray payload) = 0;
  virtual QCoro::Task<QByteArray> open(crypto::Delivery delivery, QByteArray bytes) = 0;
};

}  // namespace ravok::calls
