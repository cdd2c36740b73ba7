// Encrypted media frames of a call. The first input byte picks the codec and what the rest is:
// - a frame from the SFU, decrypted by a receiver holding the sender's keys at two indexes: it
//   passes only with a valid trailer, a held key, authentication and a fresh counter;
// - payloads that a sender encrypts and the receiver decrypts: each comes back whole with its clear
//   head kept, a second delivery of the same frame is refused as replayed, and a changed byte is
//   refused.
// Every input gets key providers and replay memory of its own.

#include <QByteArray>
#include <cstdint>
#include <memory>

#include "core/calls/media/frame_crypto.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::calls::media;

namespace {

const QString sender = QStringLiteral("alice:2");
const QByteArray key0(32, '\x11'), key3(32, '\x33');

struct Pair {
  std::shared_ptr<FrameKeyProvider> sendKeys = std::make_shared<FrameKeyProvider>(std::make_shared<ReplayMemory>());
  std::shared_ptr<FrameKeyProvider> receiveKeys = std::make_shared<FrameKeyProvider>(std::make_shared<ReplayMemory>());
  FrameCryptor encryptor, decryptor;

  explicit Pair(FrameCodec codec)
      : encryptor((install(*sendKeys), sendKeys), sender, FrameCryptor::Direction::send, codec),
        decryptor((install(*receiveKeys), receiveKeys), sender, FrameCryptor::Direction::receive, codec) {}
  static void install(FrameKeyProvider& keys) {
    keys.setKey(sender, 0, key0);
    keys.setKey(sender, 3, key3);
  }
};

const FrameCodec codecs[] = {FrameCodec::opus, FrameCodec::vp8, FrameCodec::other};

void outsideFrame(FrameCodec codec, const QByteArray& frame) {
  Pair pair(codec);
  const FrameCryptor::Result result = pair.decryptor.decrypt(frame);
  fuzz::reached(toString(result.state));
  if (result.frame) {
    FUZZ_CHECK(result.state == FrameCryptorState::ok);
    FUZZ_CHECK(!pair.decryptor.decrypt(frame).frame, "an outside frame opened twice");
  }
}

void roundTrips(FrameCodec codec, fuzz::Input& in) {
  Pair pair(codec);
  pair.encryptor.setKeyIndex(in.flag() ? 3 : 0);
  for (int n = 1 + in.byte() % 4; n > 0 && in.left() > 0; --n) {
    const QByteArray payload = in.piece();
    const FrameCryptor::Result sealed = pair.encryptor.encrypt(payload);
    if (!sealed.frame) {
      fuzz::reached("not-encrypted:" + toString(sealed.state));
      continue;
    }
    const QByteArray frame = *sealed.frame;
    FUZZ_CHECK(frame.size() == payload.size() + qsizetype(frame_format::trailerSize));
    const std::size_t clear = clearBytesOf(
        codec, payload.isEmpty() ? std::nullopt : std::optional(std::uint8_t(payload[0])), std::size_t(payload.size()));
    FUZZ_CHECK(frame.left(qsizetype(clear)) == payload.left(qsizetype(clear)), "the clear head changed");
    if (!frame.isEmpty() && in.flag()) {
      QByteArray changed = frame;
      const qsizetype at = qsizetype(in.u16()) % changed.size();
      changed[at] = char(changed[at] ^ (in.byte() | 1));
      FUZZ_CHECK(!pair.decryptor.decrypt(changed).frame, "a changed frame opened");
      fuzz::reached("changed-refused");
    }
    const FrameCryptor::Result opened = pair.decryptor.decrypt(frame);
    FUZZ_CHECK(opened.frame == payload, "a frame opened to another payload");
    FUZZ_CHECK(!pair.decryptor.decrypt(frame).frame, "a replayed frame opened");
    fuzz::reached("round-trip");
  }
}

void writeSeeds() {
  for (int c = 0; c < 3; ++c) {
    const QByteArray payloads =
        fuzz::piece(QByteArray::fromHex("9c0102030405060708090a0b")) + fuzz::piece("second frame");
    fuzz::writeSeed(QStringLiteral("round-%1").arg(c), QByteArray(1, char(2 * c + 1)) + '\1' + '\2' + payloads);
    Pair pair(codecs[c]);
    const QByteArray frame = *pair.encryptor.encrypt(QByteArray::fromHex("b00102030405060708090a0b0c0d")).frame;
    fuzz::writeSeed(QStringLiteral("frame-%1").arg(c), QByteArray(1, char(2 * c)) + frame);
  }
  fuzz::writeSeed("short", QByteArray(1, '\0') + QByteArray(20, '\7'));
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t how = in.byte();
  const FrameCodec codec = codecs[(how >> 1) % 3];
  if (how & 1) {
    roundTrips(codec, in);
  } else {
    outsideFrame(codec, in.rest());
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
