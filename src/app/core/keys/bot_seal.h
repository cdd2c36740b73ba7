#pragma once
// The bot seal: a one-shot message in which a bot hands its voice seed to one listening device,
// agreed like a first message against the device's weekly prekeys under a label of its own and
// bound to the voice channel and key version. The app only opens bot seals, each at most once.

#include <QByteArray>
#include <QString>

#include "core/base/clock.h"
#include "core/crypto/first_message.h"
#include "core/keys/key_pins.h"

namespace ravok::crypto {

struct BotSeal {
  static constexpr std::size_t length = 1328;

  IdentityKey identity;
  QByteArray ephemeralKey;  // encoded X25519
  quint32 weeklyPrekeyId = 0;
  quint32 pqWeeklyPrekeyId = 0;
  QByteArray kemCiphertext;
  QByteArray sealedBox;  // 52 plaintext bytes and the tag

  static BotSeal read(ByteView bytes);
};

struct BotSealAgreement {
  QByteArray associatedData;
  SecretBytes sharedSecret;
};

// The agreement on this device's weekly prekeys, inside a running transaction.
BotSealAgreement receiveBotSeal(storage::Connection& db, const OwnDevice& self, const QString& botUserId,
                                qint64 botDeviceId, const BotSeal& seal);

// Channel id (16 UUID bytes) and key version (4 bytes, big-endian).
QByteArray botSealBinding(const QString& channelId, quint32 keyVersion);

// Opens a bot seal inside a running transaction and returns the 32-byte voice seed; refuses a
// second opening of the same seal with "already-opened".
QByteArray openBotSeal(storage::Connection& db, const OwnDevice& self, const KeyPins& botPins, const QString& botUserId,
                       qint64 botDeviceId, const QString& channelId, quint32 keyVersion, ByteView bytes, qint64 nowMs);

}  // namespace ravok::crypto
