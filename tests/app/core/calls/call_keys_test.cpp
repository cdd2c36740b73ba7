// Media keys: identities and key indexes, frame keys and the seed ratchet against @noble/hashes,
// and seeds sealed and opened over the real pairwise layer of two devices.

#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QJsonArray>

#include "app/chat_crypto_seal.h"
#include "app/core/crypto/node_reference.h"
#include "app/core/crypto/session_fixture.h"
#include "core/calls/call_crypto.h"
#include "core/calls/room_identity.h"

namespace ravok::calls {
namespace {

using crypto::SecretBytes;
using ravok::test::hex;
using ravok::test::unhex;

QByteArray bytesOf(const SecretBytes& secret) { return secret.exposeCopy(); }

// The number must fill the rest of the text: a minus sign is taken, but a plus sign, a space or
// trailing letters refuse the whole identity. A second colon does too, so "a:b:3" is not read as
// user "a:b".
TEST(RoomIdentityTest, ParsesOnlyTwoPartsWithAWholeDeviceNumber) {
  const struct {
    const char* text;
    std::optional<RoomIdentity> parsed;
  } cases[] = {
      {"u1:3", RoomIdentity{"u1", 3}},
      {"u1:0", RoomIdentity{"u1", 0}},
      {"u1:-4", RoomIdentity{"u1", -4}},
      {"u1:9223372036854775807", RoomIdentity{"u1", std::numeric_limits<qint64>::max()}},
      {"u1:-9223372036854775808", RoomIdentity{"u1", std::numeric_limits<qint64>::min()}},
      {"u1", std::nullopt},
      {"u1:", std::nullopt},
      {":3", std::nullopt},
      {"u1:x", std::nullopt},
      {"u1:3x", std::nullopt},
      {"u1: 3", std::nullopt},
      {"u1:+3", std::nullopt},
      {"u1:-", std::nullopt},
      {"a:b:3", std::nullopt},
      // Beyond 64 bits: refused, never wrapped (2^64 + 3 would wrap to 3).
      {"u1:9223372036854775808", std::nullopt},
      {"u1:-9223372036854775809", std::nullopt},
      {"u1:18446744073709551619", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RoomIdentity::parse(QString::fromLatin1(c.text)), c.parsed) << c.text;
  EXPECT_EQ((RoomIdentity{"u1", 3}).identity(), "u1:3");
  EXPECT_EQ(userOfIdentity("u1:3"), "u1");
  // Without a colon the whole text is the user, although parse() refuses such a text.
  EXPECT_EQ(userOfIdentity("bot"), "bot");
}

TEST(RoomIdentityTest, KeyIndexIsTheVersionsLowFourBits) {
  // 19 is 16 + 3 and 4294967299 is 2^32 + 3, so both give 3. Versions 16 apart share an index, as
  // 0 and 16 do here.
  const std::pair<qint64, int> cases[] = {{0, 0}, {3, 3}, {15, 15}, {16, 0}, {19, 3}, {255, 15}, {4294967299, 3}};
  for (const auto& [version, index] : cases) EXPECT_EQ(keyIndexOf(version), index) << version;
}

TEST(FrameKeyTest, SaltJoinsItsPartsWithoutSeparators) {
  // u1:3 at version 12 and u1:31 at version 2 in room c9 share the salt "c9u1312": only their seeds
  // tell their keys apart.
  const QByteArray seed(32, '\x07');
  // The salt's order is room, user, device, version, which is not the order of the parameters:
  // "c9" + "u1" + "3" + "12" here, "c9" + "u1" + "31" + "2" in the next call.
  const SecretBytes a = CallCrypto::deriveLiveKitKey("c9", 12, seed, 3, "u1");
  const SecretBytes b = CallCrypto::deriveLiveKitKey("c9", 2, seed, 31, "u1");
  EXPECT_EQ(bytesOf(a), bytesOf(b));
  // Same salt as the two above with another seed, so a difference can come from the seed alone.
  const SecretBytes c = CallCrypto::deriveLiveKitKey("c9", 2, QByteArray(32, '\x08'), 31, "u1");
  EXPECT_NE(bytesOf(a), bytesOf(c));
  EXPECT_EQ(a.size(), 32u);
}

TEST(FrameKeyTest, KeysAndRatchetStepsMatchAnIndependentImplementation) {
  struct KeyCase {
    QString room, user;
    qint64 device, version;
  };
  // The cases reach past easy values: a user name outside ASCII, whose encoding must agree on both
  // sides, a device of 2^53 + 1, and a version of 2^32, which 32 bits cannot hold.
  const QList<KeyCase> keyCases{{"c9", "u1", 3, 12},
                                {"0b1e7c4e-5a0e-4d3c-9a57-0a11ce000001", "Ünïcode-user", 9007199254740993, 0},
                                {"call-1", "u2", 1, 4294967296}};
  QList<QByteArray> seeds;
  QJsonArray frameKeys, ratchets;
  for (int i = 0; i < keyCases.size(); ++i) {
    // Seeds are fresh in each run, so no expected key can be written down here; the reference
    // computes them from the same input.
    seeds.append(crypto::randomBytes(32));
    // Device and version travel as decimal strings, because a JavaScript number would round
    // 9007199254740993 to 9007199254740992 and the salts would differ.
    frameKeys.append(QJsonObject{{"seed", hex(seeds[i])},
                                 {"room", keyCases[i].room},
                                 {"user", keyCases[i].user},
                                 {"device", QString::number(keyCases[i].device)},
                                 {"version", QString::number(keyCases[i].version)}});
    ratchets.append(QJsonObject{{"seed", hex(seeds[i])}, {"steps", 3}});
  }
  ravok::test::NodeReference reference(QJsonObject{{"frameKeys", frameKeys}, {"ratchets", ratchets}},
                                       "../calls/media_check.mjs");
  const QJsonObject answer = reference.answer();
  // Stops the test before the loop below compares keys with an empty answer.
  ASSERT_FALSE(answer.isEmpty());
  for (int i = 0; i < keyCases.size(); ++i) {
    const KeyCase& k = keyCases[i];
    EXPECT_EQ(bytesOf(CallCrypto::deriveLiveKitKey(k.room, k.version, seeds[i], k.device, k.user)),
              unhex(answer["frameKeys"][i]["key"]))
        << i;
    // Each step replaces the seed with its own result, so the third value is the ratchet applied
    // three times and a wrong first step shows in the later ones as well.
    SecretBytes seed = SecretBytes::copyOf(seeds[i]);
    const QJsonArray steps = answer["ratchets"][i]["seeds"].toArray();
    ASSERT_EQ(steps.size(), 3);
    for (const QJsonValue& step : steps) {
      seed = CallCrypto::ratchetSeed(seed);
      EXPECT_EQ(bytesOf(seed), unhex(step)) << i;
    }
  }
}

// Two devices with the real pairwise layer between them.
class CallSeedTest : public ::testing::Test {
 protected:
  // Runs after all members are built. Bob's bundle is filed under his user and device, where a
  // sealer looking for device 7 can find it; none is filed for alice, who only sends in these
  // tests.
  CallSeedTest() {
    bundles.bundles[{bob.userId, bob.deviceId}] = bob.bundle();
    alice.ensureIdentity();
  }
  // The order of these members matters: each is built from ones declared above it, from the clock
  // through the devices and chats to the seals and calls, and destruction runs the other way.
  ravok::test::FakeClock clock;
  crypto::test::Device alice{crypto::test::aliceId, 1, clock};
  crypto::test::Device bob{crypto::test::bobId, 7, clock};
  crypto::test::FakeBundles bundles;
  crypto::test::FakeSightings sightings;
  crypto::ChatCrypto aliceChat{alice.db, bundles, alice.sessions, sightings};
  crypto::ChatCrypto bobChat{bob.db, bundles, bob.sessions, sightings};
  app::ChatCryptoSeal aliceSeal{aliceChat};
  app::ChatCryptoSeal bobSeal{bobChat};
  CallCrypto aliceCalls{aliceSeal};
  CallCrypto bobCalls{bobSeal};
};

TEST_F(CallSeedTest, ASeedOpensOnceAtItsDoorAndARepeatIsAlreadyOpened) {
  const SecretBytes seed = aliceCalls.generateSeed();
  ASSERT_EQ(seed.size(), 32u);
  const PairwiseSeal::Sealed sealed =
      ravok::test::await(aliceCalls.wrapForRecipient(crypto::PayloadKind::callSeed, 7, bob.userId, seed));
  EXPECT_EQ(sealed.messageType, 10);

  // Ciphertext, message id and sender stay the same in every call, so the door is the only thing
  // that varies. The 1 is alice's device number, as set in the fixture.
  const auto unwrap = [&](SeedDoor door) {
    return bobCalls.unwrapFromSender(sealed.ciphertext, door, QStringLiteral("m-1"), sealed.messageType, 1,
                                     alice.userId);
  };
  const SecretBytes opened = ravok::test::await(unwrap(SeedDoor::callInvite));
  EXPECT_EQ(bytesOf(opened), bytesOf(seed));
  // The second try has the same id and ciphertext, and must be told apart from a message that
  // fails to decrypt, hence an exception type of its own.
  EXPECT_THROW(ravok::test::await(unwrap(SeedDoor::callInvite)), AlreadyOpened);
  // Voice seeds go through openVoiceSeed() instead, so this door is an argument error here and not
  // one more repeat.
  EXPECT_THROW(ravok::test::await(unwrap(SeedDoor::voiceKey)), crypto::ArgumentError);
}

TEST_F(CallSeedTest, VoiceSeedsOpenOnlyAtTheVoiceDoorWithAVersionInRange) {
  const SecretBytes seed = aliceCalls.generateSeed();
  const PairwiseSeal::Sealed voice =
      ravok::test::await(aliceCalls.wrapForRecipient(crypto::PayloadKind::voiceSeed, 7, bob.userId, seed));
  EXPECT_EQ(crypto::test::failureOf(bobCalls.unwrapFromSender(voice.ciphertext, SeedDoor::callKey, std::nullopt,
                                                              voice.messageType, 1, alice.userId)),
            "payload-kind")
      << "a voice seed is no call seed";
  // Version -1 lies below the range and is reported as such, although the ciphertext itself is
  // good.
  EXPECT_EQ(crypto::test::failureOf(
                bobCalls.openVoiceSeed("ch", voice.ciphertext, false, -1, voice.messageType, 1, alice.userId)),
            "key-version");
  // The same ciphertext still opens after two refusals, so neither the wrong door nor the bad
  // version may use the message up.
  const SecretBytes opened =
      ravok::test::await(bobCalls.openVoiceSeed("ch", voice.ciphertext, false, 5, voice.messageType, 1, alice.userId));
  EXPECT_EQ(bytesOf(opened), bytesOf(seed));
}

}  // namespace
}  // namespace ravok::calls
