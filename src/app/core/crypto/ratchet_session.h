#pragma once
// The double ratchet between two devices after the first message: root, chain and message keys,
// the message header, and the keys kept for messages that arrive out of order. A pure in-memory
// value: the session store loads it, works on a copy inside a database transaction and writes the
// copy back only when the whole operation succeeded.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/crypto/first_message.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

// A message key kept for a message that has not arrived yet. Shared between a session and its
// copies, so the store tells added and removed keys apart by identity.
struct KeptKey {
  QByteArray ratchetKey;  // the peer ratchet key of its chain, encoded
  quint32 number = 0;
  SecretBytes messageKey;
};
using KeptKeyRef = std::shared_ptr<const KeptKey>;

// One step of a symmetric chain: the message key HMAC(chain key, 0x01) and the next chain key
// HMAC(chain key, 0x02). Shared by the ratchet and the sender keys.
struct ChainStep {
  SecretBytes messageKey;
  SecretBytes nextChainKey;
};
ChainStep chainStep(const SecretBytes& chainKey);
// 44 bytes of HKDF over the message key under `info`: the AES key (0..31) and the nonce (32..43).
SecretBytes messageLock(const SecretBytes& messageKey, ByteView info);

struct RatchetHeader {
  static constexpr std::size_t typeElevenOffset = 1;

  std::size_t endOffset = 0;  // first ciphertext byte
  QByteArray ratchetKey;
  quint32 previousChainLength = 0;
  quint32 number = 0;

  // The header whose ratchet key starts at `offset` (1 for type 11, 1266 for type 10).
  static RatchetHeader read(ByteView bytes, std::size_t offset);
};

class RatchetSession {
 public:
  static constexpr qint64 maxGap = 2000;
  static constexpr std::size_t maxKeptKeys = 2000;

  RatchetSession() = default;
  RatchetSession(RatchetSession&&) noexcept = default;
  RatchetSession& operator=(RatchetSession&&) noexcept = default;

  static RatchetSession startSending(QByteArray associatedData, QByteArray baseKey, QByteArray prefix,
                                     qint64 peerDeviceId, QString peerUserId, const QByteArray& peerWeeklyPrekey,
                                     SecretBytes ratchetPrivateKey, const SecretBytes& sharedSecret);
  static RatchetSession startReceiving(QByteArray associatedData, QByteArray baseKey, qint64 peerDeviceId,
                                       QString peerUserId, const SecretBytes& sharedSecret,
                                       SecretBytes weeklyPrekeyPrivateKey);

  // Wire bytes of a message carrying `plaintext`; advances the sending chain. StateError "this
  // ratchet session can send no further message" without a sending chain or at the last number.
  QByteArray seal(ByteView plaintext);
  // The plaintext of a received message; advances the receiving side or refuses. A refusal may
  // leave this object half-changed: callers work on a copy.
  QByteArray open(ByteView bytes, const RatchetHeader& header, RandomSource& random);
  // Secrets and scalars are new; kept keys are shared with this session.
  RatchetSession copy() const;

  QString peerUserId;
  qint64 peerDeviceId = 0;
  QByteArray baseKey;
  QByteArray associatedData;
  SecretBytes rootKey;
  SecretBytes ownRatchetPrivateKey;
  QByteArray ownRatchetPublicKey;
  std::optional<QByteArray> peerRatchetKey;
  SecretBytes sendingChainKey;  // empty: none
  quint32 sendingNumber = 0;
  SecretBytes receivingChainKey;  // empty: none
  quint32 receivingNumber = 0;
  quint32 previousChainLength = 0;
  std::optional<QByteArray> firstMessagePrefix;
  std::vector<KeptKeyRef> keptKeys;  // oldest first
  bool stored = false;

 private:
  void keepKeysUpTo(quint32 number);
  void ratchetStep(const QByteArray& peerRatchetKey, RandomSource& random);
};

}  // namespace ravok::crypto
