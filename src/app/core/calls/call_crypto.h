#pragma once
// The media keys of calls and voice channels. Every participant device owns a random 32-byte seed;
// seeds travel to the other devices sealed with the pairwise sessions, and every device expands a
// sender's seed into that sender's frame key for one room and key version. Voice seeds also ratchet
// forward one step at every arrival, so a newcomer never holds an earlier seed.
//
// Threads: the main thread (sealing and opening await the pairwise layer's database work);
// derivation and the ratchet are synchronous, pure and usable from any thread.
// Failures: an opening that the pairwise layer refuses as a repeat becomes AlreadyOpened; every
// other failure passes through unchanged. Seeds and frame keys are SecretBytes (wiped when they go)
// and are never written to a log.

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/calls/pairwise_seal.h"
#include "core/crypto/first_message.h"
#include "core/crypto/secret_bytes.h"

namespace ravok::calls {

namespace media {
class MediaEngine;
}

// A call key or invite that was opened on this device before.
class AlreadyOpened : public std::exception {
 public:
  const char* what() const noexcept override { return "AlreadyOpened"; }
};

namespace frame_key_labels {
inline constexpr char frameKeyInfo[] = "ravok:livekit:framekey:v1";
inline constexpr char seedRatchetSalt[] = "ravok:voice:seedratchet";
inline constexpr char seedRatchetInfo[] = "ravok:voice:seedratchet:v1";
}  // namespace frame_key_labels

class CallCrypto {
 public:
  static constexpr std::size_t seedSize = 32;
  static constexpr std::size_t frameKeySize = 32;

  explicit CallCrypto(PairwiseSeal& pairwise, crypto::RandomSource& random = crypto::RandomSource::system());

  crypto::SecretBytes generateSeed();

  // Seals `seed` for one device with the given payload kind (callSeed for calls, voiceSeed for
  // voice channels); a missing session is created by the pairwise layer. The seed is copied before
  // this returns, so the caller's buffer may go at once.
  QCoro::Task<PairwiseSeal::Sealed> wrapForRecipient(crypto::PayloadKind kind, qint64 deviceId, QString userId,
                                                     crypto::ByteView seed);

  // Opens a call seed at the door callInvite or callKey (first and ratchet messages only).
  // AlreadyOpened for a repeat; ArgumentError for the voice door.
  QCoro::Task<crypto::SecretBytes> unwrapFromSender(QByteArray ciphertext, SeedDoor door,
                                                    std::optional<QString> messageId, int messageType,
                                                    qint64 senderDeviceId, QString senderUserId);

  // Opens a voice seed at the door voiceKey; a bot occupant's delivery may be a bot seal, bound to
  // the channel and the key version. StrictCheckRefused "key-version" for a version outside 0..2^32-1.
  QCoro::Task<crypto::SecretBytes> openVoiceSeed(QString channelId, QByteArray ciphertext, bool senderIsBot,
                                                 qint64 keyVersion, int messageType, qint64 senderDeviceId,
                                                 QString senderUserId);

  // HKDF-SHA-256 of the seed with the salt <room key><user id><device id><key version> (no
  // separators, numbers in decimal) and the frame-key label: 32 bytes.
  static crypto::SecretBytes deriveLiveKitKey(const QString& roomKey, qint64 keyVersion, crypto::ByteView seed,
                                              qint64 deviceId, const QString& userId);
  // HKDF-SHA-256 of the seed with the ratchet's salt and label: the next 32-byte seed.
  static crypto::SecretBytes ratchetSeed(crypto::ByteView seed);

 private:
  QCoro::Task<PairwiseSeal::Sealed> sealCopy(crypto::PayloadKind kind, qint64 deviceId, QString userId,
                                             QByteArray payload);
  QCoro::Task<crypto::SecretBytes> open(SeedDelivery delivery, QByteArray ciphertext);

  PairwiseSeal& pairwise_;
  crypto::RandomSource& random_;
};

// Whether this platform's media stack can frame-encrypt: asked of the engine once, then reused.
class FrameEncryption {
 public:
  explicit FrameEncryption(media::MediaEngine& engine) : engine_(engine) {}
  bool here();

 private:
  media::MediaEngine& engine_;
  std::optional<bool> known_;
};

}  // namespace ravok::calls
