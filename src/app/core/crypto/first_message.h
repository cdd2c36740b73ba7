#pragma once
// The first message of a pairwise session: the hybrid agreement (three or four X25519 agreements and
// one ML-KEM-768 encapsulation) against a peer device's published bundle, the associated data that
// binds both identities and both (user, device) pairs to the session, and the 1266-byte prefix that
// carries the public half of the agreement in front of the initiator's messages.

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <optional>

#include "core/crypto/key_bundle.h"
#include "core/crypto/key_types.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

// Where the session and seal operations take their fresh randomness; the tests inject their own.
// Called on the database worker.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual SecretBytes secret(std::size_t n) = 0;
  // The operating system's secure random source.
  static RandomSource& system();
};

// What the operations inside a transaction body need to know of this device. Read outside the
// body, since the secure store and the session values are asynchronous.
struct OwnDevice {
  QString userId;
  qint64 deviceId = 0;
  OwnIdentity identity;
};

// Runs `step`, turning any strict-check refusal it raises into one with the reason `reason`.
template <typename F>
auto refusingAs(const char* reason, F&& step) {
  try {
    return step();
  } catch (const StrictCheckRefused&) {
    throw StrictCheckRefused(QString::fromLatin1(reason));
  }
}

// Where the responder finds the prekeys a first message names (the key store, inside the
// transaction that opens the message). None when the prekey is gone.
class PrekeyLookup {
 public:
  virtual ~PrekeyLookup() = default;
  virtual std::optional<StoredPrekey> weekly(PrekeyKind kind, quint32 id) = 0;
  virtual std::optional<StoredPrekey> oneTime(PrekeyKind kind, quint32 id) = 0;
};

// The sender's identity at bytes 1..130 of a first message or a bot seal, checked; a bad
// signature is refused "identity-signature".
IdentityKey readSenderIdentity(ByteView bytes);

namespace labels {
inline constexpr char sessionAgreement[] = "Ravok_CURVE25519_SHA-256_ML-KEM-768";
inline constexpr char botSealAgreement[] = "RavokBotSeal_CURVE25519_SHA-256_ML-KEM-768";
}  // namespace labels

struct FirstMessage {
  static constexpr std::size_t prefixLength = 1266;
  // The prefix and the shortest ratchet part (header, one plaintext byte, tag).
  static constexpr std::size_t minimumLength = 1324;

  IdentityKey identity;
  QByteArray ephemeralKey;  // encoded X25519
  quint32 weeklyPrekeyId = 0;
  std::optional<quint32> oneTimePrekeyId;
  bool pqOneTime = false;  // the ML-KEM-768 key came from the one-time slot
  quint32 pqPrekeyId = 0;
  QByteArray kemCiphertext;

  // Parses and checks the prefix of a received type-10 message.
  static FirstMessage read(ByteView bytes);
  // ArgumentError named "kemCiphertext" when the ciphertext is not 1088 bytes.
  QByteArray prefix() const;
};

struct InitiatorAgreement {
  QByteArray associatedData;
  FirstMessage firstMessage;
  QByteArray peerWeeklyPrekey;  // encoded X25519
  SecretBytes sharedSecret;
};

struct ResponderAgreement {
  QByteArray associatedData;
  SecretBytes sharedSecret;
  SecretBytes weeklyPrekeyPrivateKey;
};

// HKDF-SHA-256 over 32 bytes of 0xFF, the agreement outputs in order and the KEM secret; the
// concatenated input is wiped at once.
SecretBytes hybridSecret(ByteView label, std::initializer_list<ByteView> agreements, ByteView kemSecret);

// The 204 bytes both sides bind into every message of the session.
QByteArray sessionAssociatedData(const IdentityKey& initiator, const QString& initiatorUserId, qint64 initiatorDeviceId,
                                 const IdentityKey& responder, const QString& responderUserId, qint64 responderDeviceId,
                                 ByteView encodedPqPrekey);

// The initiator's side against a bundle that has passed checkBundle.
InitiatorAgreement sendHandshake(const OwnDevice& self, const QString& peerUserId, qint64 peerDeviceId,
                                 const KeyBundle& bundle, RandomSource& random);
// The responder's side, with the prekeys the message names; a missing one is refused
// "weekly-prekey-unknown", "one-time-prekey-gone" or "pq-prekey-gone".
ResponderAgreement receiveHandshake(PrekeyLookup& prekeys, const OwnDevice& self, const QString& senderUserId,
                                    qint64 senderDeviceId, const FirstMessage& message);

}  // namespace ravok::crypto
