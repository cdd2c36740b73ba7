// The strict checks with their refusal words, the argument errors, AES-256-GCM, HKDF limits, UUID
// bytes and sealed boxes.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

#include "core/crypto/building_blocks.h"
#include "core/crypto/key_bundle.h"

namespace ravok::crypto {
namespace {

QByteArray hexBytes(const char* hex) { return QByteArray::fromHex(hex); }

// Little-endian 32-byte encodings used by the checks.
const QByteArray pEncoding = hexBytes("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
// The Ed25519 neutral element has y = 1. It decodes correctly, so only the small-order check can
// refuse it.
const QByteArray neutralPoint = hexBytes("0100000000000000000000000000000000000000000000000000000000000000");
// L is the order of the Ed25519 base point. The S half of a signature must be below it, so L
// itself is the smallest value out of range.
const QByteArray lEncoding = hexBytes("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
// An X25519 u-coordinate of low order: multiplying it by a clamped private key gives all zeros.
const QByteArray lowOrderU = hexBytes("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");

// Any other exception type passes through and fails the test, so an argument error cannot be
// mistaken for a refusal.
QString refusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const StrictCheckRefused& refused) {
    return refused.reason();
  }
  // The brackets keep this apart from the refusal words, so a check that wrongly passes shows up
  // plainly in the comparison.
  return QStringLiteral("<accepted>");
}

// A fresh valid identity with its key pairs. The initializers run in declaration order and later
// fields use earlier ones, so the private halves must stay above the public keys and the encodings
// below them.
struct Keys {
  QByteArray seed = randomBytes(32);
  QByteArray publicKey = ed25519PublicKey(seed);
  QByteArray agreementPrivate = randomBytes(32);
  QByteArray agreementPublic = x25519PublicKey(agreementPrivate);
  // The encoded form is a type byte followed by the raw key, 33 bytes for both kinds here.
  QByteArray signingEncoded = encodeKey(KeyKind::ed25519, publicKey);
  QByteArray agreementEncoded = encodeKey(KeyKind::x25519, agreementPublic);

  IdentityKey identity() const {
    // The signature covers both encoded keys, which binds the agreement key to the signing key.
    return {signingEncoded, agreementEncoded, ed25519Sign(seed, identitySigned(signingEncoded, agreementEncoded))};
  }
  Prekey signedPrekey(PrekeySlot slot, quint32 id, const QByteArray& encoded) const {
    // The signed bytes include slot and id as well as the key. The result of prekeySigned() is
    // dereferenced directly, so the slot must be one that gets signed, not the classic
    // oneTimePrekey.
    return {id, encoded, ed25519Sign(seed, *prekeySigned(slot, id, encoded))};
  }
};

// An Ed25519 signature is R followed by S, 32 bytes each, so a case can replace one half and keep
// the other valid.
QByteArray withSignature(const QByteArray& r, const QByteArray& s) { return r + s; }

// Many inputs are wrong in more than one way. The expected word is that of the first check to
// fail, so the table pins the order of the checks as well as the words.
TEST(BuildingBlocksTest, EveryRefusalWordInCheckOrder) {
  const Keys keys;
  const QByteArray message = "hello";
  const QByteArray goodSignature = ed25519Sign(keys.seed, message);
  const QByteArray goodR = goodSignature.left(32);
  const QByteArray goodS = goodSignature.mid(32);
  // Starts from a valid key and spoils one coefficient, so the length is right and the modulus
  // check alone can refuse it.
  QByteArray modulusKey = mlkem768EncapsulationKey(randomBytes(64));
  modulusKey[3] = '\x01';  // second group: c0 = 0x01 + 256 * 0x0D = 3329
  modulusKey[4] = '\x0D';
  // Three bytes hold two 12-bit coefficients. The second is the high half of the middle byte plus
  // 16 times this one, here 0, so just the first is out of range.
  modulusKey[5] = '\x00';
  const QByteArray seed64 = randomBytes(64);
  // A matching, valid ciphertext, so that the cases using it fail for the length of the seed or of
  // the shortened ciphertext and nothing else.
  const QByteArray ciphertext = mlkem768Encapsulate(mlkem768EncapsulationKey(seed64), randomBytes(32)).ciphertext;
  const QByteArray key = randomBytes(32), nonce = randomBytes(12);
  IdentityKey badSignature = keys.identity();
  badSignature.signature[0] = char(badSignature.signature[0] ^ 1);
  // Signs a prekey for an identity other than the one it is checked against.
  const QByteArray otherSeed = randomBytes(32);
  const QByteArray pqKey = encodeKey(KeyKind::mlkem768, mlkem768EncapsulationKey(seed64));

  const struct {
    const char* what;
    std::function<void()> action;
    const char* reason;
  } cases[] = {
      // Building blocks, in the order of their table.
      {"x25519 key of 31 bytes", [&] { x25519CheckPublicKey(randomBytes(31)); }, "public-key-length"},
      {"ed25519 key of 31 bytes", [&] { ed25519CheckPublicKey(randomBytes(31)); }, "public-key-length"},
      {"31-byte key comes before a bad signature", [&] { ed25519Verify(randomBytes(31), message, randomBytes(10)); },
       "public-key-length"},
      {"x25519 low-order point", [&] { x25519CheckPublicKey(lowOrderU); }, "low-order-public-key"},
      {"x25519 p + 1 with the top bit set",
       [&] { x25519CheckPublicKey(hexBytes("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")); },
       "low-order-public-key"},
      // Every key whose product is all zeros is one of the low-order values, which are refused
      // before the multiplication: "zero-output" is a second line that no 32-byte key reaches.
      {"x25519 agreement with a low-order key", [&] { x25519(keys.agreementPrivate, lowOrderU); },
       "low-order-public-key"},
      {"ed25519 y = p", [&] { ed25519CheckPublicKey(pEncoding); }, "public-key-encoding"},
      {"ed25519 x = 0 with the sign bit",
       [&] { ed25519CheckPublicKey(hexBytes("0100000000000000000000000000000000000000000000000000000000000080")); },
       "public-key-encoding"},
      {"ed25519 neutral element", [&] { ed25519CheckPublicKey(neutralPoint); }, "public-key-small-order"},
      {"ed25519 order-8 point",
       [&] { ed25519CheckPublicKey(hexBytes("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05")); },
       "public-key-small-order"},
      {"signature of 63 bytes", [&] { ed25519Verify(keys.publicKey, message, randomBytes(63)); }, "signature-length"},
      {"S = L even with an invalid key", [&] { ed25519Verify(pEncoding, message, withSignature(goodR, lEncoding)); },
       "s-out-of-range"},
      {"invalid key after S", [&] { ed25519Verify(neutralPoint, message, goodSignature); }, "public-key-small-order"},
      {"R does not decode", [&] { ed25519Verify(keys.publicKey, message, withSignature(pEncoding, goodS)); },
       "r-encoding"},
      {"R of small order", [&] { ed25519Verify(keys.publicKey, message, withSignature(neutralPoint, goodS)); },
       "r-small-order"},
      {"another message", [&] { ed25519Verify(keys.publicKey, "hellO", goodSignature); }, "verify-equation"},
      {"encapsulation key of 1183 bytes", [&] { mlkem768CheckEncapsulationKey(randomBytes(1183)); },
       "encapsulation-key-length"},
      {"encapsulation with a short key", [&] { mlkem768Encapsulate(randomBytes(1183), randomBytes(32)); },
       "encapsulation-key-length"},
      {"coefficient 3329", [&] { mlkem768CheckEncapsulationKey(modulusKey); }, "encapsulation-key-modulus"},
      {"key expansion from 63 bytes", [&] { mlkem768EncapsulationKey(randomBytes(63)); }, "seed-length"},
      {"decapsulation with 63 bytes", [&] { mlkem768Decapsulate(randomBytes(63), ciphertext); }, "seed-length"},
      {"ciphertext of 1087 bytes", [&] { mlkem768Decapsulate(seed64, ciphertext.left(1087)); }, "ciphertext-length"},
      {"sealed text of 15 bytes", [&] { aes256GcmOpen({}, key, nonce, randomBytes(15)); }, "aead"},
      {"altered sealed text",
       [&] {
         // The sealed text is 6 ciphertext bytes and a 16-byte tag. The flipped bit is in the
         // ciphertext, and the tag check notices it.
         QByteArray sealed = aes256GcmSeal("ad", key, nonce, "secret");
         sealed[0] = char(sealed[0] ^ 1);
         aes256GcmOpen("ad", key, nonce, sealed);
       },
       "aead"},
      // Encoded keys.
      {"empty encoded key", [&] { decodeKey(KeyKind::x25519, QByteArray()); }, "length"},
      {"type byte 0x03", [&] { decodeKey(KeyKind::x25519, QByteArray(1, '\x03') + randomBytes(32)); }, "unknown-type"},
      {"ed25519 key where x25519 is expected", [&] { decodeKey(KeyKind::x25519, keys.signingEncoded); },
       "type-mismatch"},
      {"the single byte 0x01", [&] { decodeKey(KeyKind::x25519, QByteArray(1, '\x01')); }, "length"},
      // Identity, in its check order.
      {"identity signing key of another kind",
       [&] {
         // The signature is random too, but the signing key comes first: its type byte names the
         // other kind of key.
         checkIdentity({keys.agreementEncoded, keys.agreementEncoded, randomBytes(64)});
       },
       "signing-key-encoding"},
      {"identity signing key of small order",
       [&] {
         // The agreement key is empty as well, which shows that a weak signing key is reported
         // before the agreement key is looked at.
         checkIdentity({encodeKey(KeyKind::ed25519, neutralPoint), QByteArray(), randomBytes(64)});
       },
       "signing-key-weak"},
      {"identity agreement key missing",
       [&] {
         // The signing key is good and the signature random, so the missing agreement key must be
         // noticed before the signature is verified.
         checkIdentity({keys.signingEncoded, QByteArray(), randomBytes(64)});
       },
       "agreement-key-encoding"},
      {"identity agreement key of low order, validly signed",
       [&] {
         const QByteArray weak = encodeKey(KeyKind::x25519, lowOrderU);
         // The signature is made over the weak key itself and would verify, so the refusal can
         // only come from the low-order check.
         checkIdentity({keys.signingEncoded, weak, ed25519Sign(keys.seed, identitySigned(keys.signingEncoded, weak))});
       },
       "agreement-key-weak"},
      {"identity signature altered", [&] { checkIdentity(badSignature); }, "signature"},
      // Prekeys, in their check order.
      {"prekey of the wrong kind",
       [&] {
         // The signature is missing as well, yet the wrong key kind is reported first.
         checkPrekey(keys.signingEncoded, PrekeySlot::pqWeeklyPrekey, {1, keys.agreementEncoded, std::nullopt});
       },
       "encoding"},
      {"prekey of low order",
       [&] {
         // Properly signed, so that a valid signature is shown not to excuse a weak key.
         checkPrekey(keys.signingEncoded, PrekeySlot::weeklyPrekey,
                     keys.signedPrekey(PrekeySlot::weeklyPrekey, 1, encodeKey(KeyKind::x25519, lowOrderU)));
       },
       "weak-key"},
      {"post-quantum prekey over the modulus",
       [&] {
         // The modulus refusal of the ML-KEM check appears here as "weak-key", the same word as
         // for a low-order point. No signature is given, and the refusal still names the key.
         checkPrekey(keys.signingEncoded, PrekeySlot::pqOneTimePrekey,
                     {1, encodeKey(KeyKind::mlkem768, modulusKey), std::nullopt});
       },
       "weak-key"},
      {"unsigned weekly prekey",
       [&] {
         // A missing signature gives the same word as a wrong one.
         checkPrekey(keys.signingEncoded, PrekeySlot::weeklyPrekey, {1, keys.agreementEncoded, std::nullopt});
       },
       "signature"},
      {"weekly post-quantum prekey signed as one-time",
       [&] {
         // Id, key and signer all match; the slot in the signed bytes differs. Without the slot in
         // them, a one-time prekey could be passed off as a weekly one.
         checkPrekey(keys.signingEncoded, PrekeySlot::pqWeeklyPrekey,
                     keys.signedPrekey(PrekeySlot::pqOneTimePrekey, 4, pqKey));
       },
       "signature"},
      {"prekey signed by another identity",
       [&] {
         // The signature is valid under the other seed's key, but it is checked against
         // keys.signingEncoded.
         checkPrekey(keys.signingEncoded, PrekeySlot::weeklyPrekey,
                     {7, keys.agreementEncoded,
                      ed25519Sign(otherSeed, *prekeySigned(PrekeySlot::weeklyPrekey, 7, keys.agreementEncoded))});
       },
       "signature"},
  };
  // The actions capture the locals above by reference, so they have to run while this test's scope
  // is alive.
  for (const auto& c : cases) EXPECT_EQ(refusalOf(c.action), c.reason) << c.what;
}

TEST(BuildingBlocksTest, AnIdentityThatPassedIsRememberedOnlyForItsExactBytes) {
  const Keys keys;
  const IdentityKey good = keys.identity();
  EXPECT_NO_THROW(checkIdentity(good));
  // The second call may be answered from memory and must give the same result as the first.
  EXPECT_NO_THROW(checkIdentity(good)) << "remembered";
  IdentityKey altered = good;
  // Both keys are unchanged, so a memory that looked at the keys alone would wrongly let this one
  // pass.
  altered.signature[5] = char(altered.signature[5] ^ 1);
  EXPECT_EQ(refusalOf([&] { checkIdentity(altered); }), "signature");
  // The same bytes split elsewhere are another identity.
  const IdentityKey shifted{good.signingKey.left(32), good.signingKey.right(1) + good.agreementKey, good.signature};
  // The signing key is one byte short and the agreement key one byte long, 32 and 34 instead of 33
  // each. Joined together they equal the good identity, so the memory has to tell the fields
  // apart.
  EXPECT_EQ(refusalOf([&] { checkIdentity(shifted); }), "signing-key-encoding");
}

TEST(BuildingBlocksTest, ValidValuesPass) {
  const Keys keys;
  EXPECT_NO_THROW(x25519CheckPublicKey(keys.agreementPublic));
  // p + 2 is no low-order value.
  EXPECT_NO_THROW(x25519CheckPublicKey(hexBytes("efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")));
  EXPECT_NO_THROW(ed25519CheckPublicKey(keys.publicKey));
  EXPECT_NO_THROW(checkIdentity(keys.identity()));
  // The largest coefficient allowed is 3328, one below the modulus of 3329 that the refusal table
  // uses. The rest of the key stays valid.
  QByteArray edge = mlkem768EncapsulationKey(randomBytes(64));
  edge[0] = '\x00';  // c0 = 0x00 + 256 * 0x0D = 3328, c1 = 0
  edge[1] = '\x0D';
  edge[2] = '\x00';
  EXPECT_NO_THROW(mlkem768CheckEncapsulationKey(edge));
  // A classic one-time prekey passes whatever its signature holds: that slot is never signed.
  EXPECT_NO_THROW(
      checkPrekey(keys.signingEncoded, PrekeySlot::oneTimePrekey, {9, keys.agreementEncoded, randomBytes(64)}));
}

TEST(BuildingBlocksTest, MlKemImplicitRejectionAndRoundTrip) {
  const QByteArray seed = randomBytes(64);
  // Both the encapsulation and the decapsulation start from the same 64-byte seed, so the shared
  // secrets must agree.
  const Encapsulation enc = mlkem768Encapsulate(mlkem768EncapsulationKey(seed), randomBytes(32));
  EXPECT_EQ(enc.ciphertext.size(), 1088);
  EXPECT_TRUE(sameBytes(mlkem768Decapsulate(seed, enc.ciphertext), enc.sharedSecret));
  QByteArray tampered = enc.ciphertext;
  // The length stays at 1088, so the strict length check passes. ML-KEM does not report a bad
  // ciphertext; it returns a different secret.
  tampered[100] = char(tampered[100] ^ 0x40);
  // The implicit-rejection secret is J(z || c): SHAKE-256 of the seed's second half and the
  // ciphertext, 32 bytes.
  const QByteArray input = seed.mid(32) + tampered;
  QByteArray expected(32, '\0');
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // SHAKE-256 has no fixed output length; the 32 bytes are requested in the final call below.
  ASSERT_EQ(EVP_DigestInit_ex(ctx, EVP_shake256(), nullptr), 1);
  EVP_DigestUpdate(ctx, input.constData(), std::size_t(input.size()));
  EVP_DigestFinalXOF(ctx, reinterpret_cast<unsigned char*>(expected.data()), 32);
  EVP_MD_CTX_free(ctx);
  // The secret depends on the seed and the altered ciphertext alone, so the result can be compared
  // exactly and not just as "different".
  EXPECT_EQ(mlkem768Decapsulate(seed, tampered).exposeCopy(), expected);
}

TEST(BuildingBlocksTest, ArgumentErrorsNameTheParameter) {
  // Arguments of the wrong size from the caller raise ArgumentError, unlike received keys and
  // texts, which raise StrictCheckRefused. In the "randomness" row the random 1184-byte key would
  // hardly pass the modulus check, so the argument has to be checked before the key.
  const struct {
    std::function<void()> action;
    const char* name;
  } cases[] = {
      {[] { x25519PublicKey(randomBytes(31)); }, "privateKey"},
      {[] { x25519(randomBytes(33), randomBytes(32)); }, "privateKey"},
      {[] { ed25519Sign(randomBytes(31), "m"); }, "seed"},
      {[] { mlkem768Encapsulate(randomBytes(1184), randomBytes(31)); }, "randomness"},
      {[] { aes256GcmSeal({}, randomBytes(31), randomBytes(12), "m"); }, "key"},
      {[] { aes256GcmOpen({}, randomBytes(32), randomBytes(11), randomBytes(40)); }, "nonce"},
      {[] { sealedBoxOpen(randomBytes(80), randomBytes(31), randomBytes(32)); }, "publicKey"},
      {[] { hkdfSha256(randomBytes(32), "info", 0, QByteArray(32, '\0')); }, "length"},
      {[] { hkdfSha256(randomBytes(32), "info", 8161, QByteArray(32, '\0')); }, "length"},
      {[] { hkdfSha256(randomBytes(32), QByteArray("\x80", 1), 32, QByteArray(32, '\0')); }, "info"},
      {[] { encodeKey(KeyKind::mlkem768, randomBytes(32)); }, "key"},
  };
  for (const auto& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const ArgumentError& error) {
      // The name tells which of several byte arguments was wrong, which the message alone does
      // not.
      EXPECT_EQ(error.name(), c.name);
    }
  }
  // The table above has shown that this call throws, so here just the details of the error are
  // checked.
  try {
    x25519PublicKey(randomBytes(31));
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "must be 32 bytes");
    // The error carries the length that was given, as text, and not the bytes of the private key.
    EXPECT_EQ(error.invalidValue(), "31");
  }
  try {
    encodeKey(KeyKind::mlkem768, randomBytes(32));
  } catch (const ArgumentError& error) {
    // The required length depends on the kind of key, so the message names the kind.
    EXPECT_EQ(error.message(), "a mlkem768 key is 1184 bytes");
  }
  // HKDF-SHA-256 can give at most 255 blocks of 32 bytes, 255 * 32 = 8160. The table above refuses
  // 8161.
  EXPECT_EQ(hkdfSha256(randomBytes(32), "info", 8160, QByteArray(32, '\0')).size(), 8160u);
}

TEST(BuildingBlocksTest, AesGcmKnownAnswers) {
  // The AES-256 cases of the original GCM test vectors (zero key and nonce).
  const QByteArray key(32, '\0'), nonce(12, '\0');
  // Empty plaintext leaves just the 16-byte tag, 32 hex digits.
  EXPECT_EQ(aes256GcmSeal({}, key, nonce, QByteArray()).toHex(), "530f8afbc74536b9a963b4f1c4cb738b");
  // The first 32 hex digits are the ciphertext and the last 32 the tag, which shows that the tag
  // is appended.
  EXPECT_EQ(aes256GcmSeal({}, key, nonce, QByteArray(16, '\0')).toHex(),
            "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
}

TEST(BuildingBlocksTest, AesGcmOpensWhatItSealed) {
  const QByteArray key = randomBytes(32), nonce = randomBytes(12);
  EXPECT_EQ(aes256GcmOpen("ad", key, nonce, aes256GcmSeal("ad", key, nonce, "attack at dawn")), "attack at dawn");
  const QByteArray emptySealed = aes256GcmSeal("ad", key, nonce, QByteArray());
  ASSERT_EQ(emptySealed.size(), 16);
  // An empty result is a successful opening; a failure would throw instead.
  EXPECT_TRUE(aes256GcmOpen("ad", key, nonce, emptySealed).isEmpty());
  // The associated data is not part of the sealed text. The opener must supply the same bytes, or
  // the tag does not match.
  EXPECT_EQ(refusalOf([&] { aes256GcmOpen("other", key, nonce, emptySealed); }), "aead");
}

TEST(BuildingBlocksTest, UuidBytes) {
  const QByteArray expected = hexBytes("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(uuidBytes("01234567-89ab-cdef-0123-456789abcdef"), expected);
  // Dashes are skipped wherever they stand, and upper-case digits count the same as lower-case
  // ones.
  EXPECT_EQ(uuidBytes("--0123456789ABCDEF-0123456789AB-CDEF-"), expected);
  // In turn: 31 digits, 33 digits, a letter beyond f, and a sign that a lenient number parser
  // would take.
  for (const char* bad : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                          "0123456789abcdef0123456789abcdeg", "+123456789abcdef0123456789abcdef"}) {
    try {
      uuidBytes(bad);
      ADD_FAILURE() << bad;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "not a UUID");
      // The error keeps the input text as it was given.
      EXPECT_EQ(error.source(), bad);
    }
  }
}

TEST(BuildingBlocksTest, SealedBoxes) {
  const QByteArray privateKey = randomBytes(32);
  const QByteArray publicKey = x25519PublicKey(privateKey);
  // The box is sealed with the public key alone; opening takes both halves of the pair.
  EXPECT_EQ(sealedBoxOpen(sealedBoxSeal("push", publicKey), publicKey, privateKey), QByteArray("push"));
  // A sealed box adds 48 bytes, a 32-byte ephemeral public key and a 16-byte tag, so 47 bytes
  // cannot hold even an empty message.
  EXPECT_FALSE(sealedBoxOpen(randomBytes(47), publicKey, privateKey).has_value()) << "shorter than the overhead";
  // Long enough but random, so authentication fails. Contents that do not open give an empty
  // optional, whereas a key of the wrong size raises ArgumentError.
  EXPECT_FALSE(sealedBoxOpen(randomBytes(60), publicKey, privateKey).has_value());
}

TEST(BuildingBlocksTest, SecretBytesAreWipedAndNeverShared) {
  SecretBytes secret = SecretBytes::copyOf(QByteArray("key material"));
  SecretBytes copy = secret.clone();
  copy[0] = 'K';
  EXPECT_EQ(secret[0], 'k') << "a clone is a separate buffer";
  // Moving hands the 12 bytes over and leaves the source empty, so the secret does not stay behind
  // in two places.
  SecretBytes moved = std::move(secret);
  EXPECT_TRUE(secret.empty());  // NOLINT: the moved-from value is empty
  EXPECT_EQ(moved.size(), 12u);
  QByteArray exposed = moved.exposeCopy();
  QByteArray shared = exposed;  // implicit sharing: wiping must detach, not clear the other copy's bytes
  wipeBytes(exposed);
  // Wiping also empties the array, so its old length is gone as well.
  EXPECT_TRUE(exposed.isEmpty());
  EXPECT_EQ(shared, "key material");
}

TEST(BuildingBlocksTest, SecretBase64MatchesTheStandardForm) {
  // Sizes 1, 2 and 3 need two, one and no padding characters; 0 gives empty text.
  for (const int size : {0, 1, 2, 3, 32, 64}) {
    const QByteArray raw = randomBytes(std::size_t(size));
    const QString text = secretToBase64(SecretBytes::copyOf(raw));
    EXPECT_EQ(text, QString::fromLatin1(raw.toBase64())) << size;
    // Decoding must give back the exact bytes, including the empty value.
    EXPECT_EQ(secretFromBase64(text).exposeCopy(), raw) << size;
  }
  EXPECT_EQ(secretFromBase64("AAE").exposeCopy(), QByteArray::fromHex("0001")) << "padding may be left out";
  // In turn: characters outside the alphabet, a space inside, a trailing newline, data after the
  // padding, and too much padding. A lenient decoder would skip some of these without a word.
  for (const char* bad : {"%%%", "AA E=", "AAE=\n", "AAE=A", "AAE==="}) {
    EXPECT_THROW(secretFromBase64(QString::fromLatin1(bad)), FormatError) << bad;
  }
}

}  // namespace
}  // namespace ravok::crypto
