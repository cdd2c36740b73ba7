// Encoded keys, signed bytes and the bundle check.

#include <gtest/gtest.h>

#include "core/crypto/building_blocks.h"
#include "core/crypto/key_bundle.h"

namespace ravok::crypto {
namespace {

// A peer device's published keys, validly signed.
struct PeerDevice {
  // The seed has to stay first: members are initialised in declaration order and the signing key
  // is derived from it. It is kept because it also signs the identity and the prekeys.
  QByteArray seed = randomBytes(32);
  QByteArray signingKey = encodeKey(KeyKind::ed25519, ed25519PublicKey(seed));
  QByteArray agreementKey = encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32)));

  // Makes a new random key of the kind the slot calls for, so two calls with the same id give
  // different prekeys. The private half is dropped, as the bundle check needs public data only.
  Prekey prekey(PrekeySlot slot, quint32 id) const {
    const QByteArray encoded = slotKind(slot) == KeyKind::x25519
                                   ? encodeKey(KeyKind::x25519, x25519PublicKey(randomBytes(32)))
                                   : encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(randomBytes(64)));
    // Empty for the classic one-time slot, which then gets no signature. For the other slots the
    // slot, id and encoded key all go into the signed bytes, so changing one of them later
    // invalidates the signature.
    const std::optional<QByteArray> signedBytes = prekeySigned(slot, id, encoded);
    return {id, encoded, signedBytes ? std::optional(ed25519Sign(seed, *signedBytes)) : std::nullopt};
  }
  KeyBundle bundle() const {
    // The identity signature covers both encoded public keys, which ties the agreement key to the
    // signing key.
    return {{signingKey, agreementKey, ed25519Sign(seed, identitySigned(signingKey, agreementKey))},
            prekey(PrekeySlot::weeklyPrekey, 3),
            prekey(PrekeySlot::pqWeeklyPrekey, 3),
            prekey(PrekeySlot::oneTimePrekey, 41),
            prekey(PrekeySlot::pqOneTimePrekey, 17)};
  }
};

// Turns the outcome into a value that can be compared: the refused part and the reason, or two
// empty strings when the bundle passes. Other exceptions go through and fail the test.
std::pair<QString, QString> refusalOf(const KeyBundle& bundle) {
  try {
    checkBundle(bundle);
  } catch (const BundleRefused& refused) {
    return {refused.part(), refused.reason()};
  }
  return {};
}

TEST(KeyBundleTest, EncodedKeys) {
  const QByteArray raw = randomBytes(32);
  const QByteArray encoded = encodeKey(KeyKind::x25519, raw);
  // One byte for the kind followed by the 32 raw bytes.
  ASSERT_EQ(encoded.size(), 33);
  EXPECT_EQ(encoded[0], '\x01');
  EXPECT_EQ(encodeKey(KeyKind::ed25519, raw)[0], '\x02');
  EXPECT_EQ(encodeKey(KeyKind::mlkem768, randomBytes(1184))[0], '\x10');
  QByteArray decoded = decodeKey(KeyKind::x25519, encoded);
  EXPECT_EQ(decoded, raw);
  // Changes the decoded bytes in place; if they shared memory with the encoded key, the comparison
  // below would fail.
  decoded[0] = char(decoded[0] ^ 0xff);
  EXPECT_EQ(encoded.mid(1), raw) << "decoding returns a copy";
  EXPECT_EQ(toString(KeyKind::mlkem768), "KeyKind.mlkem768");
  EXPECT_EQ(toString(PrekeySlot::pqOneTimePrekey), "PrekeySlot.pqOneTimePrekey");
}

TEST(KeyBundleTest, SignedBytesLayout) {
  const QByteArray s = QByteArray(33, 'S'), a = QByteArray(33, 'A');
  // The label takes 17 bytes and each encoded key 33, so the total is 17 + 33 + 33 = 83. The fixed
  // sizes make separators unnecessary.
  EXPECT_EQ(identitySigned(s, a), "ravok:identity:v1" + s + a);
  EXPECT_EQ(identitySigned(s, a).size(), 83);
  // An encoded ML-KEM-768 key is 1 kind byte plus 1184 key bytes.
  const QByteArray x = QByteArray(33, 'X'), pq = QByteArray(1185, 'Q');
  // The id is written as four bytes, highest first, so 0x01020304 becomes 01 02 03 04.
  EXPECT_EQ(*prekeySigned(PrekeySlot::weeklyPrekey, 0x01020304, x),
            "ravok:weekly-prekey:v1" + QByteArray::fromHex("01020304") + x);
  // Both post-quantum slots share a label, and the byte before the id separates them: 01 for
  // weekly, 00 for one-time. A signature made for one slot therefore does not fit the other, even
  // with the same id and key.
  EXPECT_EQ(*prekeySigned(PrekeySlot::pqWeeklyPrekey, 5, pq),
            "ravok:pq-prekey:v1" + QByteArray::fromHex("0100000005") + pq);
  EXPECT_EQ(*prekeySigned(PrekeySlot::pqOneTimePrekey, 5, pq),
            "ravok:pq-prekey:v1" + QByteArray::fromHex("0000000005") + pq);
  EXPECT_FALSE(prekeySigned(PrekeySlot::oneTimePrekey, 5, x).has_value());
}

TEST(KeyBundleTest, BundleChecksInOrder) {
  const PeerDevice peer;
  const KeyBundle good = peer.bundle();
  EXPECT_EQ(refusalOf(good), (std::pair<QString, QString>{}));

  KeyBundle withoutOneTime = good;
  withoutOneTime.oneTimePrekey.reset();
  withoutOneTime.pqOneTimePrekey.reset();
  EXPECT_EQ(refusalOf(withoutOneTime), (std::pair<QString, QString>{})) << "one-time prekeys are optional";

  // Each case damages a copy of the good bundle and names the refusal expected. Some carry two
  // faults at once, and the one reported shows which check comes first.
  const struct {
    const char* what;
    std::function<void(KeyBundle&)> change;
    std::pair<QString, QString> refusal;
  } cases[] = {
      {"no post-quantum prekey at all",
       [](KeyBundle& b) { b.pqWeeklyPrekey.reset(), b.pqOneTimePrekey.reset(); },
       {"bundle", "missing-pq-prekey"}},
      {"one-time but no weekly post-quantum prekey",
       [](KeyBundle& b) { b.pqWeeklyPrekey.reset(); },
       {"bundle", "missing-weekly-prekey"}},
      {"no weekly prekey, and a broken identity",
       [](KeyBundle& b) { b.weeklyPrekey.reset(), b.identity.signature.clear(); },
       {"bundle", "missing-weekly-prekey"}},
      {"identity signature, and a broken prekey",
       [](KeyBundle& b) {
         // Flipping one bit breaks the identity signature, and the weekly prekey loses its own.
         // The refusal names the identity, so it is checked before the prekeys.
         b.identity.signature[5] = char(b.identity.signature[5] ^ 1), b.weeklyPrekey->signature.reset();
       },
       {"identity", "signature"}},
      {"weekly prekey unsigned",
       [](KeyBundle& b) { b.weeklyPrekey->signature.reset(); },
       {"weeklyPrekey", "signature"}},
      {"weekly post-quantum prekey under another id",
       [](KeyBundle& b) { b.pqWeeklyPrekey->id = 4; },
       {"pqWeeklyPrekey", "signature"}},
      {"classic one-time prekey of the wrong kind",
       [&](KeyBundle& b) { b.oneTimePrekey->publicKey = peer.signingKey; },
       {"oneTimePrekey", "encoding"}},
      {"post-quantum one-time prekey truncated",
       [](KeyBundle& b) { b.pqOneTimePrekey->publicKey.chop(1); },
       {"pqOneTimePrekey", "encoding"}},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so that no damage carries over to the next.
    KeyBundle bundle = good;
    c.change(bundle);
    EXPECT_EQ(refusalOf(bundle), c.refusal) << c.what;
  }

  KeyBundle signedOneTime = good;
  // Three bytes cannot be a valid signature, yet the bundle passes because a signature in this
  // slot is ignored.
  signedOneTime.oneTimePrekey->signature = randomBytes(3);
  EXPECT_EQ(refusalOf(signedOneTime), (std::pair<QString, QString>{})) << "the classic one-time slot is never signed";
  EXPECT_EQ(BundleRefused("identity", "signature").toString(), "BundleRefused(identity, signature)");
  EXPECT_EQ(StrictCheckRefused("pin").toString(), "StrictCheckRefused(pin)");
}

}  // namespace
}  // namespace ravok::crypto
