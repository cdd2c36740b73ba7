// The socket's inbound bytes: the upgrade reply and the frames after it. The first input byte picks:
// - 0: the upgrade reply's head, checked against a fixed request key: accepted only with status
//   101 and the right accept value;
// - 1: a frame stream, read whole and again in pieces whose sizes come from the input: both give
//   the same messages, drops and control frames. Every message is UTF-8 within the size limit, and
//   writing the messages out again as (fragmented, masked or not) frames reads back to themselves.

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>
#include <cstdint>

#include "core/network/ws_frames.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// Counted in UTF-8 bytes. The three readers in frames() share it, so a message the first one let
// through also fits when it is written out and read again.
constexpr qsizetype kLimit = 4096;  // small, so that the fuzzer reaches it
// Being fixed, it lets a seed carry the accept value that belongs to it. With a changing key the
// fuzzer would have to hit upon a SHA-1 hash to get a reply accepted.
const QByteArray requestKey = "dGhlIHNhbXBsZSBub25jZQ==";

// What a reader told, as lines.
class Record final : public WsFrameReader::Sink {
 public:
  // Leaves no event, so how often it is called plays no part when two readings are compared.
  void alive() override {}
  // 125 bytes is the most the WebSocket protocol allows a control frame. The payload is noted in
  // hex so that arbitrary bytes compare exactly: a ping with "p" gives "control 9 70".
  void control(quint8 opcode, const QByteArray& payload) override {
    FUZZ_CHECK(payload.size() <= 125);
    events << QStringLiteral("control %1 %2").arg(opcode).arg(QString::fromLatin1(payload.toHex()));
    controls.append({opcode, payload});
  }
  void text(const QString& text) override {
    FUZZ_CHECK(text.toUtf8().size() <= kLimit, "a message over the limit");
    events << "text " + text;
    texts << text;
  }
  // The event keeps the full reason, so both readings must agree on it. The mark folds two
  // families of reasons into one phrase each, so that varying details do not count as new marks.
  void dropped(const QString& why) override {
    events << "dropped " + why;
    ++drops;
    fuzz::reached(why.startsWith(QLatin1String("unknown opcode")) ? QStringLiteral("unknown opcode")
                  : why.endsWith(QLatin1String("over the limit")) ? QStringLiteral("over the limit")
                                                                  : why);
  }
  void broken() override {
    events << QStringLiteral("broken");
    fuzz::reached("broken");
  }
  // Never asks the reader to stop, so the sink does not cut a reading short.
  bool stopped() const override { return false; }

  QStringList events;
  QStringList texts;
  QList<std::pair<quint8, QByteArray>> controls;
  int drops = 0;
};

void upgradeReply(const QByteArray& head) {
  const UpgradeVerdict verdict = checkUpgradeReply(head, requestKey);
  // The protocol's rule: Base64 of the SHA-1 of the key and a fixed GUID. It is worked out here
  // separately, so the verdict is not checked against itself.
  const QByteArray accept =
      QCryptographicHash::hash(requestKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
          .toBase64();
  if (verdict.accepted) {
    fuzz::reached("upgrade accepted");
    // One-sided: an accepted reply must hold the value somewhere in its head, but a good reply
    // that was refused would go unnoticed here.
    FUZZ_CHECK(verdict.status == 101 && head.contains(accept), "an upgrade accepted without its accept value");
  } else {
    fuzz::reached(verdict.why.startsWith(QLatin1String("upgrade refused")) ? QStringLiteral("upgrade refused")
                                                                           : verdict.why);
    FUZZ_CHECK(!verdict.why.isEmpty());
  }
}

// The input is used up in a fixed order: the stream, one byte for each piece, the mask flag, then
// one byte for each non-empty message. Changing the order changes what saved inputs mean.
void frames(fuzz::Input& in) {
  const QByteArray stream = in.piece();
  Record whole;
  WsFrameReader reader(kLimit);
  reader.buffer() = stream;
  reader.read(whole);

  Record pieces;
  WsFrameReader pieceReader(kLimit);
  qsizetype at = 0;
  while (at < stream.size()) {
    // A piece has 1 to 64 bytes, capped by what is left: a byte of 200 gives 200 % 64 + 1 = 9. The
    // added 1 keeps the loop moving when the byte is 0.
    const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + in.byte() % 64);
    // Appended, not assigned, because the buffer may still hold the start of a frame that the last
    // read could not finish.
    pieceReader.buffer().append(stream.constData() + at, n);
    pieceReader.read(pieces);
    at += n;
  }
  FUZZ_CHECK(pieces.events == whole.events, "pieces read otherwise than the whole stream");

  // The messages written out again, as a client would (masked) or a server (not), in fragments.
  QByteArray rewritten;
  const QByteArray mask = in.flag() ? QByteArray::fromHex("a1b2c3d4") : QByteArray();
  for (const QString& text : whole.texts) {
    const QByteArray utf8 = text.toUtf8();
    // Can fall anywhere from 0 to the full size: for 5 bytes, a byte of 200 gives 200 % 6 = 2. It
    // counts bytes, so it may split a character, and UTF-8 can only be judged on the joined
    // message.
    const qsizetype cut = utf8.isEmpty() ? 0 : qsizetype(in.byte()) % (utf8.size() + 1);
    if (cut == 0 || cut == utf8.size()) {
      rewritten += wsFrame(ws_opcode::text, true, utf8, mask);
    } else {
      rewritten += wsFrame(ws_opcode::text, false, utf8.left(cut), mask);
      // Control frames may come between fragments and must not disturb the message around them.
      rewritten += wsFrame(ws_opcode::ping, true, "in between", mask);
      rewritten += wsFrame(ws_opcode::continuation, true, utf8.mid(cut), mask);
    }
  }
  Record again;
  WsFrameReader againReader(kLimit);
  againReader.buffer() = rewritten;
  againReader.read(again);
  // Only the texts are compared, since the pings put in above add control events that the first
  // reading did not have.
  FUZZ_CHECK(again.texts == whole.texts, "rewritten messages read back otherwise");
  FUZZ_CHECK(again.drops == 0, "a rewritten message was dropped");
  if (!whole.texts.isEmpty()) fuzz::reached("text");
}

void writeSeeds() {
  const QByteArray accept =
      QCryptographicHash::hash(requestKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
          .toBase64();
  fuzz::writeSeed("upgrade", QByteArray(1, '\0') +
                                 "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                 "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: " +
                                 accept);
  fuzz::writeSeed("upgrade-426", QByteArray(1, '\0') + "HTTP/1.1 426 Upgrade Required\r\nContent-Length: 0");
  const QByteArray mask = QByteArray::fromHex("01020304");
  // Read as piece sizes first: the 24-byte frame of the "text" seed arrives as 4, 6, 8 and the
  // last 6 bytes. The next byte then decides on the mask.
  const QByteArray sizes = QByteArray::fromHex("0305070b0d1113171d1f2529");
  const auto stream = [&](const QString& name, const QByteArray& bytes) {
    fuzz::writeSeed(name, QByteArray(1, '\1') + fuzz::piece(bytes) + sizes);
  };
  stream("text", wsFrame(ws_opcode::text, true, R"({"type":"prekeys_low"})", {}));
  stream("masked", wsFrame(ws_opcode::text, true, "masked text", mask));
  stream("fragments", wsFrame(ws_opcode::text, false, "frag", {}) + wsFrame(ws_opcode::ping, true, "p", {}) +
                          wsFrame(ws_opcode::continuation, true, "ments", {}));
  stream("medium", wsFrame(ws_opcode::text, true, QByteArray(300, 'm'), {}));
  // One byte too many, followed by a short message that shows how reading goes on after the drop.
  stream("over-limit",
         wsFrame(ws_opcode::text, true, QByteArray(kLimit + 1, 'o'), {}) + wsFrame(ws_opcode::text, true, "after", {}));
  stream("binary", wsFrame(ws_opcode::binary, true, "\x00\x01", {}) + wsFrame(ws_opcode::text, true, "t", {}));
  stream("bad-utf8", wsFrame(ws_opcode::text, true, "\xc3\x28", {}));
  stream("close", wsFrame(ws_opcode::close, true, QByteArray::fromHex("03e8") + "bye", {}));
  // 0xc1 is a final text frame with a reserved bit set, here with length 0.
  stream("reserved", QByteArray::fromHex("c100") + wsFrame(ws_opcode::text, true, "x", {}));
  // Announces 2^62 bytes through the 64-bit length field, with no payload behind it.
  stream("long-length", QByteArray::fromHex("817f4000000000000000"));
  fuzz::writeDictionary({QByteArray::fromHex("81"), QByteArray::fromHex("01"), QByteArray::fromHex("80"),
                         QByteArray::fromHex("88"), QByteArray::fromHex("89"), QByteArray::fromHex("8a"),
                         QByteArray::fromHex("7e"), QByteArray::fromHex("7f"), "HTTP/1.1 ", "\r\n",
                         "Sec-WebSocket-Accept: ", "Upgrade: websocket", "Connection: Upgrade", accept});
}

// One input.
void testOne(fuzz::Input& in) {
  if (in.byte() % 2 == 0) {
    upgradeReply(in.rest());
  } else {
    frames(in);
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
