// Our primitives against independent implementations (@noble/post-quantum, @noble/hashes,
// @noble/curves) on random inputs, all in one node process.

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QRandomGenerator>

#include "core/crypto/building_blocks.h"
#include "node_reference.h"

namespace ravok::crypto {
namespace {

using test::hex;
using test::unhex;

// Random inputs for ML-KEM-768, HKDF-SHA-256, Ed25519 and X25519 are sent as hex in one JSON
// request to a node process, computed here as well, and compared byte for byte. Every input has to
// be drawn before the reference is constructed, since that takes the whole request. The inputs are
// also kept in vectors, and answers are matched to them by index, so the JSON arrays and the
// vectors must be filled in the same order.
QByteArray bytes(int n) { return randomBytes(std::size_t(n)); }

TEST(CrossCheckTest, AgreesWithNobleOnRandomInputs) {
  constexpr int kemCases = 1000;
  QJsonArray mlkem, hkdf, ed, x;
  std::vector<QByteArray> seeds, messages;
  std::vector<int> tamperAt;
  for (int i = 0; i < kemCases; ++i) {
    // The 64-byte seed determines the key pair and the 32-byte message replaces the randomness of
    // encapsulation, so both sides must reach identical ciphertexts.
    seeds.push_back(bytes(64));
    messages.push_back(bytes(32));
    // An ML-KEM-768 ciphertext has 1088 bytes and the bound is exclusive, so the index runs from 0
    // to 1087.
    tamperAt.push_back(int(QRandomGenerator::global()->bounded(1088)));
    mlkem.append(QJsonObject{{"seed", hex(seeds.back())}, {"msg", hex(messages.back())}, {"tamper", tamperAt.back()}});
  }
  struct HkdfCase {
    QByteArray ikm, salt, info;
    int length;
  };
  // Edge cases that random draws would rarely or never hit: an empty key, an empty salt and info
  // with 8160 bytes of output, which is 255 blocks of 32 and the most HKDF-SHA-256 can give, and a
  // single byte of output.
  std::vector<HkdfCase> hkdfCases{{QByteArray(), QByteArray(32, '\0'), "ravok:test:v1", 32},
                                  {bytes(80), QByteArray(), "", 8160},
                                  {bytes(1), bytes(13), "x", 1}};
  for (int i = 0; i < 100; ++i) {
    // From 1 to 199, as the upper bound is exclusive. The key, salt and info may come out empty.
    const auto length = int(QRandomGenerator::global()->bounded(1, 200));
    QByteArray info = bytes(int(QRandomGenerator::global()->bounded(40)));
    // Clearing the top bit keeps info within ASCII, for example 0xE9 becomes 0x69, so it is the
    // same bytes whether handled as text or as binary.
    for (char& c : info) c = char(c & 0x7f);
    hkdfCases.push_back({bytes(int(QRandomGenerator::global()->bounded(100))),
                         bytes(int(QRandomGenerator::global()->bounded(64))), info, length});
  }
  for (const HkdfCase& c : hkdfCases) {
    hkdf.append(QJsonObject{{"ikm", hex(c.ikm)}, {"salt", hex(c.salt)}, {"info", hex(c.info)}, {"length", c.length}});
  }
  std::vector<std::pair<QByteArray, QByteArray>> edCases, xCases;
  for (int i = 0; i < 100; ++i) {
    edCases.emplace_back(bytes(32), bytes(int(QRandomGenerator::global()->bounded(300))));
    ed.append(QJsonObject{{"seed", hex(edCases.back().first)}, {"message", hex(edCases.back().second)}});
    xCases.emplace_back(bytes(32), bytes(32));
    // Both private keys are sent; the reference derives the peer's public key and returns it for
    // our side of the exchange.
    x.append(QJsonObject{{"privateKey", hex(xCases.back().first)}, {"peerPrivateKey", hex(xCases.back().second)}});
  }

  test::NodeReference reference(QJsonObject{{"mlkem", mlkem}, {"hkdf", hkdf}, {"ed25519", ed}, {"x25519", x}});

  // Our side, while node computes its own.
  struct Kem {
    QByteArray ek, ciphertext, sharedSecret, decapsulated;
  };
  std::vector<Kem> ours;
  for (int i = 0; i < kemCases; ++i) {
    const QByteArray ek = mlkem768EncapsulationKey(seeds[std::size_t(i)]);
    Encapsulation enc = mlkem768Encapsulate(ek, messages[std::size_t(i)]);
    // Decapsulation takes the same 64-byte seed that produced the encapsulation key.
    const QByteArray decapsulated = mlkem768Decapsulate(seeds[std::size_t(i)], enc.ciphertext).exposeCopy();
    ours.push_back({ek, enc.ciphertext, enc.sharedSecret.exposeCopy(), decapsulated});
  }

  const QJsonObject answer = reference.answer();
  // Fatal, like the size checks below: without an answer there is nothing to index.
  ASSERT_FALSE(answer.isEmpty());

  const QJsonArray kemAnswers = answer["mlkem"].toArray();
  ASSERT_EQ(kemAnswers.size(), kemCases);
  int mismatches = 0;
  // Gives up after five differing cases, so a broken primitive does not print a thousand failures.
  for (int i = 0; i < kemCases && mismatches < 5; ++i) {
    const QJsonObject ref = kemAnswers[i].toObject();
    const Kem& mine = ours[std::size_t(i)];
    // The reference flipped one bit of the ciphertext: decapsulation must reject it implicitly.
    const QByteArray tampered = unhex(ref["tampered"]);
    // ML-KEM does not report a bad ciphertext; it returns another secret derived from the seed and
    // that ciphertext. Being deterministic, this can be compared too.
    const QByteArray rejected = mlkem768Decapsulate(seeds[std::size_t(i)], tampered).exposeCopy();
    // The two inequalities keep the rejection check meaningful: the ciphertext must really have
    // changed, and the secret with it.
    const bool same = mine.ek == unhex(ref["publicKey"]) && mine.ciphertext == unhex(ref["cipherText"]) &&
                      mine.sharedSecret == unhex(ref["sharedSecret"]) &&
                      mine.decapsulated == unhex(ref["decapsulated"]) && tampered != mine.ciphertext &&
                      rejected == unhex(ref["rejected"]) && rejected != mine.sharedSecret;
    if (!same) {
      ++mismatches;
      // Inputs differ on each run, so the seed is printed to identify the failing case.
      ADD_FAILURE() << "ML-KEM-768 differs for seed " << hex(seeds[std::size_t(i)]).toStdString();
    }
  }
  const QJsonArray hkdfAnswers = answer["hkdf"].toArray();
  ASSERT_EQ(hkdfAnswers.size(), qsizetype(hkdfCases.size()));
  for (std::size_t i = 0; i < hkdfCases.size(); ++i) {
    const HkdfCase& c = hkdfCases[i];
    // The salt comes last in this call, unlike in HkdfCase, where it precedes info.
    EXPECT_EQ(hkdfSha256(c.ikm, c.info, std::size_t(c.length), c.salt).exposeCopy(),
              unhex(hkdfAnswers[qsizetype(i)].toObject()["okm"]))
        << "HKDF case " << i;
  }

  const QJsonArray edAnswers = answer["ed25519"].toArray();
  const QJsonArray xAnswers = answer["x25519"].toArray();
  ASSERT_EQ(edAnswers.size(), 100);
  ASSERT_EQ(xAnswers.size(), 100);
  for (int i = 0; i < 100; ++i) {
    const QJsonObject e = edAnswers[i].toObject();
    const QByteArray publicKey = ed25519PublicKey(edCases[std::size_t(i)].first);
    EXPECT_EQ(publicKey, unhex(e["publicKey"]));
    // Ed25519 signatures are deterministic, so equality with the reference can be required.
    EXPECT_EQ(ed25519Sign(edCases[std::size_t(i)].first, edCases[std::size_t(i)].second), unhex(e["signature"]));
    // Verification reports a bad signature by throwing; here it is given the reference's
    // signature, not ours.
    EXPECT_NO_THROW(ed25519Verify(publicKey, edCases[std::size_t(i)].second, unhex(e["signature"])));
    const QJsonObject r = xAnswers[i].toObject();
    EXPECT_EQ(x25519PublicKey(xCases[std::size_t(i)].first), unhex(r["publicKey"]));
    // Our private key meets a public key computed by the reference, so the exchange crosses both
    // implementations.
    EXPECT_EQ(x25519(xCases[std::size_t(i)].first, unhex(r["peerPublicKey"])).exposeCopy(), unhex(r["shared"]));
  }
}

}  // namespace
}  // namespace ravok::crypto
