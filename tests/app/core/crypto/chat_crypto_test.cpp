// The pairwise facade over two or more devices: sealing for several targets in one transaction
// with bundles fetched between attempts, pins, sightings; and opening bot seals.

#include <gtest/gtest.h>

#include "core/keys/bot_seal.h"
#include "core/keys/chat_crypto.h"
#include "session_fixture.h"

namespace ravok::crypto {
namespace {

using ravok::test::await;
using test::Bot;
using test::Device;
using test::failureOf;
using test::FakeBundles;
using test::FakeSightings;

// Alice's ChatCrypto runs here against real peer devices in the same process, with fakes in place
// of bundle fetching and sighting records. A test publishes the bundles that may be fetched,
// starts the sessions Alice should already have, then seals or opens and checks the outcome on
// both sides: the peer opens the ciphertext, and Alice's database is counted or compared as a
// snapshot. The crypto member is built from alice and the two fakes, so it has to stay declared
// after them. The bot tests inherit this fixture and add a bot as sender.
class ChatCryptoTest : public ::testing::Test {
 protected:
  void publish(Device& device) { bundles.bundles[{device.userId, device.deviceId}] = device.bundle(); }
  SealTarget target(const Device& device) { return {device.deviceId, device.userId}; }
  // Runs one whole sealing call and waits for it; the continuation hands the sealed list back
  // unchanged, so a test sees exactly what was produced for each target.
  QList<SealedFor> seal(QList<SealTarget> targets, const QByteArray& payload) {
    auto then = [](storage::Connection&, QList<SealedFor> sealed) { return sealed; };
    return await(crypto.seal<QList<SealedFor>>(std::move(targets), PayloadKind::directMessage, payload, then));
  }
  // Reads the counter straight from Alice's database, so it shows what was committed and not what
  // a rolled-back attempt did in between.
  qint64 sendingNumber(const Device& peer) {
    return storage::test::scalar(alice.db, QStringLiteral("SELECT sending_number FROM ratchet_sessions WHERE "
                                                          "peer_device_id = %1 AND active = 1")
                                               .arg(peer.deviceId));
  }
  ravok::test::FakeClock clock{1'700'000'000'000};
  Device alice{test::aliceId, 1, clock};
  Device bob{test::bobId, 7, clock};
  Device carol{test::carolId, 3, clock};
  Device bobLaptop{test::bobId, 8, clock};
  FakeBundles bundles;
  FakeSightings sightings;
  ChatCrypto crypto{alice.db, bundles, alice.sessions, sightings};
};

TEST_F(ChatCryptoTest, OneMissingSessionCostsOneFetchAndTheOthersAdvanceOnce) {
  for (Device* device : {&bob, &carol, &bobLaptop}) publish(*device);
  alice.bundle();
  alice.startTo(bob, bundles.bundles[{bob.userId, bob.deviceId}]);
  alice.startTo(carol, bundles.bundles[{carol.userId, carol.deviceId}]);
  // Read after the sessions are started, so that the checks below count only the steps made by the
  // seal itself.
  const qint64 bobBefore = sendingNumber(bob), carolBefore = sendingNumber(carol);

  // The laptop, the one target without a session, stands between the other two: Bob's seal comes
  // before the gap and would advance twice if the first attempt were kept.
  const QList<SealedFor> sealed = seal({target(bob), target(bobLaptop), target(carol)}, "hello");
  EXPECT_EQ(bundles.fetched, (QList<SealTarget>{target(bobLaptop)}));
  ASSERT_EQ(sealed.size(), 3);
  EXPECT_EQ(sendingNumber(bob), bobBefore + 1) << "the seals of the first attempt were rolled back";
  EXPECT_EQ(sendingNumber(carol), carolBefore + 1);
  EXPECT_EQ(sealed[1].deviceId, 8);
  EXPECT_EQ(sealed[1].msgType, 10);
  // Same order as the targets passed to seal, because sealed[i] is opened by receivers[i]; a
  // result in another order would fail to open.
  Device* receivers[] = {&bob, &bobLaptop, &carol};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sealed[i].msgType, std::uint8_t(sealed[i].ciphertext[0]));
    EXPECT_EQ(receivers[i]->open(alice, sealed[i].ciphertext), "hello") << i;
  }
}

TEST_F(ChatCryptoTest, ThreeAttemptsWithoutASessionForEveryTargetFail) {
  for (Device* device : {&bob, &carol, &bobLaptop}) publish(*device);
  alice.bundle();
  // A body that meets another target without a session on every attempt.
  const QList<SealTarget> order{target(bob), target(carol), target(bobLaptop)};
  // Lives outside the body and is captured by reference, so it keeps counting when the body is run
  // again. The runs ask for bob, carol and bobLaptop in turn; a fourth run would index past the
  // end of the list.
  int attempt = 0;
  auto body = [&](storage::Connection&, SealFunction& seal) {
    return seal({order[attempt++]}, PayloadKind::directMessage, "x").size();
  };
  EXPECT_EQ(failureOf(crypto.sealing<qsizetype>(body)), "no ratchet session to seal for " + test::bobId + "/8");
  // The first two misses each lead to a fetch and another attempt. The third ends the call, so the
  // laptop is named in the error but its bundle is not fetched, although it was published.
  EXPECT_EQ(bundles.fetched, (QList<SealTarget>{target(bob), target(carol)}));
  EXPECT_EQ(alice.count("ratchet_sessions"), 0);
}

TEST_F(ChatCryptoTest, AMissingDeviceAbortsTheWholeSeal) {
  // Carol is deliberately not published, so the fetch for her finds no bundle.
  publish(bob);
  alice.startTo(bob, bundles.bundles[{bob.userId, bob.deviceId}]);
  // Taken once Bob's session exists: he is first in the list and could be sealed for, so a partial
  // commit would show as a change in this snapshot.
  const QString before = alice.snapshot();
  auto then = [](storage::Connection&, QList<SealedFor> sealed) { return sealed; };
  EXPECT_EQ(
      failureOf(crypto.seal<QList<SealedFor>>({target(bob), target(carol)}, PayloadKind::directMessage, "x", then)),
      "DeviceGone");
  EXPECT_EQ(alice.snapshot(), before) << "nothing sealed for anyone";
}

TEST_F(ChatCryptoTest, ABundleWithAnotherIdentityThanThePinFailsTheCall) {
  publish(bob);
  alice.startTo(bob, bundles.bundles[{bob.userId, bob.deviceId}]);
  // Bob's device comes back with new keys, and Alice's session to it has been retired.
  await(bob.keys.makeIdentity());
  // Read after makeIdentity, so that the hand-built bundle carries prekeys that belong to the new
  // identity.
  const std::optional<WeeklyPair> weekly = await(bob.keys.weeklyPrekeysToPublish());
  KeyBundle changed;
  changed.identity = await(bob.keys.identity());
  changed.weeklyPrekey = weekly->classic;
  changed.pqWeeklyPrekey = weekly->postQuantum;
  bundles.bundles[{bob.userId, bob.deviceId}] = changed;
  // An empty list keeps none of Bob's sessions. With a session left, sealing would need no bundle,
  // and the changed identity would never be compared with the pin.
  await(crypto.retireSessionsOutside(bob.userId, {}));
  // Carol's bundle is good and she comes first in the call, so the unchanged snapshot also proves
  // that no session or pin of hers survives Bob's refusal.
  publish(carol);
  const QString before = alice.snapshot();
  auto then = [](storage::Connection&, QList<SealedFor> sealed) { return sealed; };
  EXPECT_EQ(
      failureOf(crypto.seal<QList<SealedFor>>({target(carol), target(bob)}, PayloadKind::directMessage, "x", then)),
      "KeyPinRefused(" + test::bobId + " device 7)");
  EXPECT_EQ(alice.snapshot(), before);
}

TEST_F(ChatCryptoTest, OpeningRecordsSightingsAndTurnsPinMismatchIntoKeyPinRefused) {
  alice.bundle();
  bob.startTo(alice, alice.bundle());
  QByteArray bytes = *bob.seal(alice, "hi");
  EXPECT_EQ(await(crypto.decryptToBytes(alice.from(bob, bytes), bytes)), "hi");
  EXPECT_EQ(sightings.seen, (QList<SealTarget>{target(bob)}));

  // From here the fake reports an error for each sighting; the message must still open, since the
  // plaintext does not depend on that record.
  sightings.fail = true;
  bytes = *bob.seal(alice, "again");
  EXPECT_EQ(await(crypto.decryptToBytes(alice.from(bob, bytes), bytes)), "again") << "a sighting error is dropped";

  // Another device that claims Bob's device id with other keys.
  Device impostor(test::bobId, 7, clock);
  // The impostor has the user and device ids that Alice already pinned from Bob's first message,
  // so only the keys can give it away.
  impostor.startTo(alice, alice.bundle());
  bytes = *impostor.seal(alice, "trust me");
  EXPECT_EQ(failureOf(crypto.decryptToBytes(alice.from(impostor, bytes), bytes)),
            "KeyPinRefused(" + test::bobId + " device 7)");
}

// Adds a bot that seals voice channel seeds to Alice; no ratchet session is started for it.
class BotSealTest : public ChatCryptoTest {
 protected:
  // Describes the delivery around a seal. The bytes are ignored here because they go to
  // decryptToBytes separately, and the sender is this fixture's bot whoever made the seal.
  Delivery voiceKey(const QByteArray&, const QString& channel = channelA, quint32 version = 4) {
    Delivery delivery;
    delivery.door = Door::voiceKey;
    delivery.senderUserId = bot.userId;
    delivery.senderDeviceId = bot.deviceId;
    delivery.messageType = 13;
    delivery.fromBot = true;
    delivery.channelId = channel;
    delivery.keyVersion = version;
    return delivery;
  }
  // Returns the failure's text, so it is meant for openings that are expected to be refused.
  QString openAs(const Delivery& delivery, const QByteArray& bytes) {
    return failureOf(crypto.decryptToBytes(delivery, bytes));
  }

  static inline const QString channelA = QStringLiteral("0c0c0c0c-5a0e-4d3c-9a57-00000000000a");
  static inline const QString channelB = QStringLiteral("0c0c0c0c-5a0e-4d3c-9a57-00000000000b");
  Bot bot;
  QByteArray seed = randomBytes(32);
};

TEST_F(BotSealTest, OpensOnceAndBindsChannelAndVersion) {
  alice.bundle();
  // Channel A and version 4 are also the defaults of voiceKey, so voiceKey(bytes) is the matching
  // delivery and each refusal below changes one thing.
  const QByteArray bytes = bot.seal(alice, seed, channelA, 4);
  ASSERT_EQ(bytes.size(), 1328);
  EXPECT_EQ(openAs(voiceKey(bytes.left(1327)), bytes.left(1327)), "length");
  EXPECT_EQ(openAs(voiceKey(bytes + 'x'), bytes + 'x'), "length");
  // The seal itself is untouched; a different channel or version in the delivery alone makes
  // authentication fail.
  EXPECT_EQ(openAs(voiceKey(bytes, channelB), bytes), "aead");
  EXPECT_EQ(openAs(voiceKey(bytes, channelA, 5), bytes), "aead");
  Delivery notFromBot = voiceKey(bytes);
  notFromBot.fromBot = false;
  EXPECT_EQ(openAs(notFromBot, bytes), "door");
  Delivery noVersion = voiceKey(bytes);
  noVersion.keyVersion.reset();
  EXPECT_TRUE(openAs(noVersion, bytes).contains("a Bot seal comes for a voice channel's key version"));
  // The refusals above must leave no pin, and they must not use up the seal either: the same bytes
  // open just below.
  EXPECT_EQ(alice.count("key_pins"), 0);

  EXPECT_EQ(await(crypto.decryptToBytes(voiceKey(bytes), bytes)), seed);
  EXPECT_TRUE(sightings.seen.isEmpty()) << "a bot's device is not recorded as seen";
  EXPECT_EQ(alice.count("key_pins", "kind = 'bot'"), 1);
  EXPECT_EQ(alice.count("opened_bot_seals", QStringLiteral("weekly_prekey_id = %1").arg(alice.weekly.classic.id)), 1);
  // Snapshot after the successful opening, so the replay is shown to change neither the pin nor
  // the record of opened seals.
  const QString before = alice.snapshot();
  EXPECT_EQ(openAs(voiceKey(bytes), bytes), "already-opened");
  EXPECT_EQ(alice.snapshot(), before);

  // The last argument changes only the channel inside the plaintext. The outer binding still fits
  // the delivery, so decryption succeeds and the comparison afterwards refuses it.
  const QByteArray mismatched = bot.seal(alice, seed, channelA, 4, channelB);
  EXPECT_EQ(openAs(voiceKey(mismatched), mismatched), "plaintext-mismatch");
  // Here the inner channel is left alone and the inner version is 9 against the delivery's 4.
  const QByteArray otherVersion = bot.seal(alice, seed, channelA, 4, std::nullopt, 9);
  EXPECT_EQ(openAs(voiceKey(otherVersion), otherVersion), "plaintext-mismatch");
}

TEST_F(BotSealTest, AnotherIdentityForThePinnedBotDeviceIsRefused) {
  alice.bundle();
  const QByteArray first = bot.seal(alice, seed, channelA, 1);
  // This first opening pins the bot's identity, which the next seal is measured against.
  EXPECT_EQ(await(crypto.decryptToBytes(voiceKey(first, channelA, 1), first)), seed);
  Bot other;
  const QByteArray forged = other.seal(alice, seed, channelA, 2);
  // The version matches the forged seal, so the refusal comes from the identity and not from the
  // binding.
  EXPECT_EQ(openAs(voiceKey(forged, channelA, 2), forged), "KeyPinRefused(" + bot.userId + " device 1)");
  QByteArray unknownWeekly = bot.seal(alice, seed, channelA, 3);
  // Flips one bit of a seal made by the pinned bot, so that the weekly prekey it refers to is not
  // found among Alice's.
  unknownWeekly[164] = char(unknownWeekly[164] ^ 0x40);
  EXPECT_EQ(openAs(voiceKey(unknownWeekly, channelA, 3), unknownWeekly), "weekly-prekey-unknown");
}

}  // namespace
}  // namespace ravok::crypto
