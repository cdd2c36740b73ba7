// The frame cryptor: its format against @noble/ciphers both ways, replays and reordering, and the
// refusal of every frame that did not come whole from the holder of the key.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/crypto/node_reference.h"
#include "core/calls/media/frame_crypto.h"
#include "qt_printers.h"

namespace ravok::calls::media {
namespace {

using State = FrameCryptorState;
using ravok::test::hex;
using ravok::test::unhex;

const QString sender = QStringLiteral("u1:3");

// A sender and a receiver in two rooms that hold the same key for the sender.
struct Pair {
  explicit Pair(FrameCodec codec = FrameCodec::opus, QByteArray key = crypto::randomBytes(32)) : key(key) {
    sendKeys->setKey(sender, 0, key);
    receiveKeys->setKey(sender, 0, key);
    out = std::make_unique<FrameCryptor>(sendKeys, sender, FrameCryptor::Direction::send, codec);
    in = std::make_unique<FrameCryptor>(receiveKeys, sender, FrameCryptor::Direction::receive, codec);
  }
  QByteArray seal(const QByteArray& payload) { return *out->encrypt(payload).frame; }
  std::optional<QByteArray> open(const QByteArray& frame) { return in->decrypt(frame).frame; }

  QByteArray key;
  std::shared_ptr<ReplayMemory> memory = std::make_shared<ReplayMemory>();
  std::shared_ptr<FrameKeyProvider> sendKeys = std::make_shared<FrameKeyProvider>(memory);
  std::shared_ptr<FrameKeyProvider> receiveKeys = std::make_shared<FrameKeyProvider>(memory);
  std::unique_ptr<FrameCryptor> out, in;
};

QByteArray payloadOf(std::uint8_t first, int size) {
  QByteArray payload = crypto::randomBytes(std::size_t(size));
  if (size > 0) payload[0] = char(first);
  return payload;
}

TEST(FrameCryptorTest, FramesOpenWithAnIndependentGcmBothWays) {
  const struct {
    const char* codec;
    FrameCodec frameCodec;
    std::uint8_t first;
    std::size_t clear;
  } codecs[] = {
      {"opus", FrameCodec::opus, 0x78, 1},
      {"vp8", FrameCodec::vp8, 0x10, 10},  // keyframe: low bit 0
      {"vp8", FrameCodec::vp8, 0x11, 3},
      {"vp9", FrameCodec::other, 0x82, 0},
  };
  const int sizes[] = {0, 2, 9, 100, 3400};
  struct Case {
    std::unique_ptr<Pair> pair;
    QByteArray payload, ours, iv;
    std::size_t clear = 0;
    int index = 0;
  };
  std::vector<std::unique_ptr<Case>> cases;
  QJsonArray opens, seals;
  for (const auto& codec : codecs) {
    for (const int size : sizes) {
      auto c = std::make_unique<Case>();
      c->pair = std::make_unique<Pair>(codec.frameCodec);
      c->payload = payloadOf(codec.first, size);
      c->index = int(cases.size() % keyRingSize);
      c->pair->sendKeys->setKey(sender, c->index, c->pair->key);
      c->pair->receiveKeys->setKey(sender, c->index, c->pair->key);
      c->pair->out->setKeyIndex(c->index);
      c->ours = c->pair->seal(c->payload);
      c->clear = std::min(codec.clear, std::size_t(size));
      c->iv = crypto::randomBytes(12);
      opens.append(QJsonObject{{"key", hex(c->pair->key)}, {"codec", codec.codec}, {"frame", hex(c->ours)}});
      seals.append(QJsonObject{{"key", hex(c->pair->key)},
                               {"codec", codec.codec},
                               {"payload", hex(c->payload)},
                               {"iv", hex(c->iv)},
                               {"keyIndex", c->index}});
      cases.push_back(std::move(c));
    }
  }
  ravok::test::NodeReference reference(QJsonObject{{"open", opens}, {"seal", seals}}, "../calls/media_check.mjs");
  const QJsonObject answer = reference.answer();
  ASSERT_FALSE(answer.isEmpty());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case& c = *cases[i];
    // Our frame: the clear head as it was, 29 bytes more, the key index last.
    ASSERT_EQ(c.ours.size(), c.payload.size() + 29) << i;
    EXPECT_EQ(c.ours.left(qsizetype(c.clear)), c.payload.left(qsizetype(c.clear))) << i;
    EXPECT_EQ(int(std::uint8_t(c.ours.back())), c.index) << i;
    EXPECT_EQ(unhex(answer["open"][int(i)]["payload"]), c.payload) << i;
    const QByteArray theirs = unhex(answer["seal"][int(i)]["frame"]);
    EXPECT_EQ(c.pair->open(theirs), c.payload) << i;
  }
}

// The format's vector, as the README gives it beside LiveKit's: key 00..1f used as it stands
// (AES-256-GCM), IV 00..0b, key index 0, an Opus frame whose first byte stays clear (the additional
// data): 78 ‖ ciphertext ‖ tag ‖ IV ‖ 00.
TEST(FrameCryptorTest, TheFormatsVectorOpens) {
  Pair pair(FrameCodec::opus, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
  const QByteArray frame = QByteArray::fromHex(
      "78"
      "3563a074aec5a469ec2cf2"
      "41ef6062601049ba4c7155bb061aa4fd"
      "000102030405060708090a0b"
      "00");
  const std::optional<QByteArray> opened = pair.open(frame);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, QByteArray("\x78ravok frame"));
  // One bit of the tag changed, or the key index another: refused.
  QByteArray forged = frame;
  forged[20] = char(forged[20] ^ 1);
  EXPECT_FALSE(pair.open(forged));
}

TEST(FrameCryptorTest, RepeatsAndFramesOlderThanTheWindowAreRefused) {
  Pair pair;
  std::vector<QByteArray> frames;
  for (int i = 0; i < 2100; ++i) frames.push_back(pair.seal(payloadOf(0x78, 20)));
  const struct {
    int frame;
    bool opens;
  } deliveries[] = {
      {0, true},    {0, false},                            // a repeat
      {5, true},    {3, true},  {4, true},   {3, false},   // reordering inside the window passes once
      {2052, true}, {6, true},  {5, false},  {4, false},   // 5 is 2047 behind and seen; 4 is too old
      {2099, true}, {52, true}, {51, false}, {52, false},  // the window's edge, unseen and seen
  };
  for (const auto& d : deliveries) {
    EXPECT_EQ(pair.open(frames[std::size_t(d.frame)]).has_value(), d.opens) << d.frame;
  }
  EXPECT_EQ(pair.in->state(), State::decryptionFailed);
  // Another track of the same sender shares the key and its counters: a replay across tracks is
  // refused too.
  FrameCryptor video(pair.receiveKeys, sender, FrameCryptor::Direction::receive, FrameCodec::opus);
  EXPECT_FALSE(video.decrypt(frames[2099]).frame);
}

// The media path seals into its packet and opens in the received buffer: the same frames as the
// copying calls, the clear head kept in place, and a refused frame (tampered, replayed) never
// reported as opened.
TEST(FrameCryptorTest, FramesSealedIntoPlaceAndOpenedWhereTheyLieAreTheSameFrames) {
  for (const auto& [codec, first] :
       {std::pair{FrameCodec::opus, std::uint8_t(0x78)}, std::pair{FrameCodec::vp8, std::uint8_t(0x10)}}) {
    Pair pair(codec);
    const QByteArray payload = payloadOf(first, 300);
    QByteArray sealed(payload.size() + qsizetype(frame_format::trailerSize), Qt::Uninitialized);
    const FrameCryptor::Outcome done = pair.out->encryptInto(payload, reinterpret_cast<std::uint8_t*>(sealed.data()));
    ASSERT_TRUE(done.done);
    EXPECT_EQ(done.state, State::ok);
    EXPECT_EQ(pair.open(sealed), payload);  // the copying receiver opens it

    QByteArray again = pair.seal(payload);
    QByteArray tampered = again;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    EXPECT_FALSE(pair.in->decryptInPlace(reinterpret_cast<std::uint8_t*>(tampered.data()), tampered.size()).done);
    QByteArray inPlace = again;
    const FrameCryptor::Outcome opened =
        pair.in->decryptInPlace(reinterpret_cast<std::uint8_t*>(inPlace.data()), inPlace.size());
    ASSERT_TRUE(opened.done);
    EXPECT_EQ(inPlace.left(payload.size()), payload);
    QByteArray replay = again;
    const FrameCryptor::Outcome repeated =
        pair.in->decryptInPlace(reinterpret_cast<std::uint8_t*>(replay.data()), replay.size());
    EXPECT_FALSE(repeated.done);
    EXPECT_EQ(repeated.state, State::decryptionFailed);
    EXPECT_TRUE(repeated.stateChanged);
  }
}

TEST(FrameCryptorTest, AFrameNotWholeFromTheKeyHolderNeverOpens) {
  Pair pair(FrameCodec::vp8);
  pair.receiveKeys->setKey(sender, 5, crypto::randomBytes(32));
  const QByteArray frame = pair.seal(payloadOf(0x10, 200));
  const auto flipped = [&](qsizetype at) {
    QByteArray f = frame;
    f[at] = char(f[at] ^ 0x01);
    return f;
  };
  const auto withIndex = [&](int index) {
    QByteArray f = frame;
    f.back() = char(index);
    return f;
  };
  const struct {
    const char* what;
    QByteArray frame;
    State state;
  } cases[] = {
      {"clear head (authenticated)", flipped(3), State::decryptionFailed},
      {"ciphertext", flipped(50), State::decryptionFailed},
      {"tag", flipped(frame.size() - 20), State::decryptionFailed},
      {"IV", flipped(frame.size() - 5), State::decryptionFailed},
      {"index of another key", withIndex(5), State::decryptionFailed},
      {"index without a key", withIndex(6), State::missingKey},
      {"index beyond the ring", withIndex(16), State::decryptionFailed},
      {"trailer cut short", frame.left(28), State::decryptionFailed},
      {"empty", QByteArray(), State::decryptionFailed},
  };
  for (const auto& c : cases) {
    const FrameCryptor::Result result = pair.in->decrypt(c.frame);
    EXPECT_FALSE(result.frame) << c.what;
    EXPECT_EQ(result.state, c.state) << c.what;
  }
  // A wrong key at the right index.
  Pair other(FrameCodec::vp8);
  EXPECT_EQ(other.in->decrypt(frame).state, State::decryptionFailed);
  // The untouched frame still opens: the refusals above left no trace in the window.
  const FrameCryptor::Result good = pair.in->decrypt(frame);
  EXPECT_TRUE(good.frame);
  EXPECT_TRUE(good.stateChanged);
  EXPECT_EQ(good.state, State::ok);
}

TEST(FrameCryptorTest, NothingIsSentWithoutAKeyAndIndexSwitchesLoseNoFrame) {
  auto keys = std::make_shared<FrameKeyProvider>(std::make_shared<ReplayMemory>());
  FrameCryptor out(keys, sender, FrameCryptor::Direction::send, FrameCodec::opus);
  const FrameCryptor::Result none = out.encrypt(payloadOf(0x78, 50));
  EXPECT_FALSE(none.frame);
  EXPECT_EQ(none.state, State::missingKey);
  EXPECT_TRUE(none.stateChanged);

  Pair pair;
  const QByteArray before = pair.seal(payloadOf(0x78, 50));
  const QByteArray next = crypto::randomBytes(32);
  pair.receiveKeys->setKey(sender, 1, next);
  pair.sendKeys->setKey(sender, 1, next);
  FrameCryptor later(pair.sendKeys, sender, FrameCryptor::Direction::send, FrameCodec::opus);
  EXPECT_EQ(later.keyIndex(), 1) << "a new track starts at the identity's latest index";
  pair.out->setKeyIndex(1);
  const QByteArray after = pair.seal(payloadOf(0x78, 50));
  EXPECT_EQ(std::uint8_t(after.back()), 1);
  EXPECT_TRUE(pair.open(after));
  EXPECT_TRUE(pair.open(before)) << "a frame still under the old index arrives late";

  // A reconnect makes a new key provider with the same key: its windows stay, so frames of before
  // remain refused, while the sender starts at a fresh IV prefix.
  const QByteArray old = pair.seal(payloadOf(0x78, 50));
  ASSERT_TRUE(pair.open(old));
  auto reconnectedKeys = std::make_shared<FrameKeyProvider>(pair.memory);
  reconnectedKeys->setKey(sender, 1, next);
  FrameCryptor reconnected(reconnectedKeys, sender, FrameCryptor::Direction::receive, FrameCodec::opus);
  EXPECT_EQ(reconnected.decrypt(old).state, State::decryptionFailed);
  auto resentKeys = std::make_shared<FrameKeyProvider>(pair.memory);
  resentKeys->setKey(sender, 1, next);
  FrameCryptor resender(resentKeys, sender, FrameCryptor::Direction::send, FrameCodec::opus);
  const QByteArray fresh = *resender.encrypt(payloadOf(0x78, 50)).frame;
  EXPECT_NE(fresh.right(13).left(4), old.right(13).left(4));
  EXPECT_TRUE(reconnected.decrypt(fresh).frame);
}

}  // namespace
}  // namespace ravok::calls::media
