#pragma once
// The X25519 key pair with which the service seals push payloads to this device (libsodium sealed
// boxes). Independent of the device identity; erased with the device keys.

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/serial_gate.h"
#include "core/storage/secure_store.h"

namespace ravok::crypto {

class PushKey {
 public:
  explicit PushKey(storage::SecureStore& secrets);

  // The public key as standard Base64; made and stored on first use. Calls run one at a time, so
  // two first calls never make two pairs.
  QCoro::Task<QString> publicHalf();
  // The plaintext of a sealed payload, or nothing when the pair is missing or damaged or the box
  // does not open.
  QCoro::Task<std::optional<QByteArray>> open(QByteArray sealed);

 private:
  storage::SecureStore& secrets_;
  SerialGate turns_;
};

}  // namespace ravok::crypto
