#pragma once
// The narrow part of the pairwise encryption that call and voice seeds need: seal bytes for one
// device, open one delivery at a seed door. Owned here; the composition code adapts the pairwise
// facade to it (app/chat_crypto_seal.h), so this room needs nothing of the key store.
//
// Threads: the main thread. Failures: those of the pairwise layer, unchanged (a repeat is a
// StrictCheckRefused "repeat", a key-pin refusal the facade's own KeyPinRefused).

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/crypto/message_payload.h"

namespace ravok::calls {

// The entries by which seeds arrive: a call invite, a call key, a voice key.
enum class SeedDoor { callInvite, callKey, voiceKey };

struct SeedDelivery {
  SeedDoor door = SeedDoor::callInvite;
  QString senderUserId;
  qint64 senderDeviceId = 0;
  int messageType = 0;   // as the relay labelled it
  bool fromBot = false;  // a bot occupant of a voice channel: its seals are admitted
  std::optional<QString> messageId;
  // Voice keys only: what a bot's seal is bound to.
  std::optional<QString> channelId;
  std::optional<quint32> keyVersion;
};

class PairwiseSeal {
 public:
  struct Sealed {
    QByteArray ciphertext;
    int messageType = 0;  // 10 (first message) or 11 (ratchet message)
  };

  virtual ~PairwiseSeal() = default;
  virtual QCoro::Task<Sealed> seal(QString userId, qint64 deviceId, crypto::PayloadKind kind, QByteArray payload) = 0;
  // The opened payload, without its kind byte.
  virtual QCoro::Task<QByteArray> open(SeedDelivery delivery, QByteArray bytes) = 0;
};

}  // namespace ravok::calls
