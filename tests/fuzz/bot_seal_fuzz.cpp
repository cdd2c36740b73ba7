// A bot seal: a bot's one-shot voice seed for this device, opened against the real weekly prekeys
// and pinned to the bot's identity. The first input byte picks the channel and key version it
// arrives for (the seal binds both); the rest is the seal. Seeds: seals for the right channel and
// version, for others, and with a plaintext that names other ones.

#include <QByteArray>
#include <cstdint>

#include "core/keys/bot_seal.h"
#include "fuzz_support.h"
#include "session_world.h"

using namespace ravok;
using namespace ravok::crypto;

namespace {

fuzz::World& world() { return fuzz::World::shared(fuzz::World::Stage::sessionsRunning); }

const QString otherChannel = QStringLiteral("0c0c0c0c-5a0e-4d3c-9a57-00000000000b");

void writeSeeds() {
  fuzz::World& w = world();
  crypto::test::Bot& bot = w.bot();
  const QByteArray seed(32, '\6');
  fuzz::writeSeed("seal", QByteArray(1, '\0') + bot.seal(w.us(), seed, fuzz::voiceChannelId, fuzz::voiceKeyVersion));
  fuzz::writeSeed("other-version", QByteArray(1, '\2') + bot.seal(w.us(), seed, fuzz::voiceChannelId, 5));
  fuzz::writeSeed("other-channel", QByteArray(1, '\1') + bot.seal(w.us(), seed, otherChannel, fuzz::voiceKeyVersion));
  fuzz::writeSeed("plaintext-mismatch", QByteArray(1, '\0') + bot.seal(w.us(), seed, fuzz::voiceChannelId,
                                                                       fuzz::voiceKeyVersion, otherChannel));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  const QByteArray bytes = in.rest();
  fuzz::World& w = world();
  const QString& channel = how & 1 ? otherChannel : fuzz::voiceChannelId;
  const quint32 version = how & 2 ? 5 : fuzz::voiceKeyVersion;
  const crypto::test::Bot& bot = w.bot();
  const OwnDevice& self = w.self();
  if (how & 4) {
    // Through the pairwise door, which admits bot seals only from bots by the voice-key door.
    Delivery delivery;
    delivery.door = how & 8 ? Door::voiceKey : Door::direct;
    delivery.senderUserId = bot.userId;
    delivery.senderDeviceId = bot.deviceId;
    delivery.messageType = message_types::botSeal;
    delivery.fromBot = how & 16;
    delivery.channelId = channel;
    delivery.keyVersion = version;
    w.attempt([&](storage::Connection& c) { return w.us().sessions.open(c, &self, delivery, bytes); });
  } else {
    w.attempt([&](storage::Connection& c) {
      return openBotSeal(c, self, w.us().sessions.botPins(), bot.userId, bot.deviceId, channel, version, bytes,
                         1'700'000'000'000);
    });
  }
}

void setUp() { world(); }

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
