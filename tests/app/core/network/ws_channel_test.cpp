// The channel against a hand-driven peer that writes raw bytes, for what a well-behaved server
// never sends; the framing also over TLS, with a certificate of the test CA.
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include "core/base/log.h"
#include "core/network/ws_channel.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"
#include "support/test_pki.h"

using namespace ravok;
using namespace ravok::network;
using namespace ravok::test;

namespace {

// Encodes one WebSocket frame. `firstByte` holds the final bit, the reserved bits and the opcode:
// 0x81 is a whole text, 0x01 the first part of one, 0x80 its last part. Nothing is checked, so
// tests can build frames that break the protocol.
QByteArray serverFrame(quint8 firstByte, const QByteArray& payload, bool masked = false) {
  QByteArray out(1, static_cast<char>(firstByte));
  const char maskBit = masked ? char(0x80) : char(0);
  // A length up to 125 fits in the second byte, since 126 and 127 there announce a longer field. A
  // payload of 600 bytes becomes 126 followed by 0x02 0x58.
  if (payload.size() < 126) {
    out.append(static_cast<char>(maskBit | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.append(static_cast<char>(maskBit | 126));
    uchar len[2];
    qToBigEndian<quint16>(static_cast<quint16>(payload.size()), len);
    out.append(reinterpret_cast<const char*>(len), 2);
  } else {
    out.append(static_cast<char>(maskBit | 127));
    uchar len[8];
    qToBigEndian<quint64>(static_cast<quint64>(payload.size()), len);
    out.append(reinterpret_cast<const char*>(len), 8);
  }
  if (!masked) return out + payload;
  const QByteArray mask("\x11\x22\x33\x44", 4);
  out += mask;
  // The four mask bytes repeat over the payload. XOR with the same bytes undoes the masking, as
  // onReadable() does for the client's frames.
  for (qsizetype i = 0; i < payload.size(); ++i) out.append(static_cast<char>(payload[i] ^ mask[i % 4]));
  return out;
}

QByteArray text(const QByteArray& s) { return serverFrame(0x81, s); }

// Accepts one connection (over TLS when `tls`), answers the upgrade as told, then lets the test
// write raw bytes and read the client's (masked) frames.
class RawPeer {
 public:
  // Both kinds of server are children of `owner_`, which deletes them, so `server_` is a plain
  // pointer.
  explicit RawPeer(bool tls = false) : tls_(tls) {
    if (tls) {
      auto* server = new QSslServer(&owner_);
      server->setSslConfiguration(TestPki::instance().server().serverTls());
      server_ = server;
    } else {
      server_ = new QTcpServer(&owner_);
    }
    // No port is given, so the system picks a free one and url() reads it back. The peer therefore
    // has to exist before a channel can be opened to it.
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost));
    QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, [this] {
      socket_ = server_->nextPendingConnection();
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] { onReadable(); });
      // Bytes that came in before readyRead was connected raise no signal of their own, so they
      // are fetched here.
      if (socket_->bytesAvailable() > 0) onReadable();
    });
  }
  QUrl url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/v1/ws?token=t").arg(tls_ ? "wss" : "ws").arg(server_->serverPort()));
  }

  QByteArray reply;  // empty: a proper 101
  QByteArray request;
  QList<std::pair<int, QByteArray>> frames;  // opcode, unmasked payload
  QTcpSocket* socket_ = nullptr;

  void write(const QByteArray& bytes) { socket_->write(bytes); }

 private:
  // Works in two stages over one buffer: until the request is complete it looks for the end of the
  // headers, afterwards it cuts client frames off the front. TCP may split or join both at any
  // point.
  void onReadable() {
    buffer_ += socket_->readAll();
    if (request.isEmpty()) {
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) return;
      request = buffer_.left(end + 4);
      // Bytes behind the headers stay in the buffer and are read as frames by the loop below.
      buffer_.remove(0, end + 4);
      if (reply.isEmpty()) {
        QByteArray key;
        for (const QByteArray& line : request.split('\n')) {
          // The prefix is 18 characters long. Only the comparison is in lower case; the key is cut
          // from the line as sent, because Base64 depends on case.
          if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        }
        // The WebSocket standard's proof that the upgrade was understood: the key joined to this
        // fixed identifier, hashed with SHA-1 and written in Base64.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket_->write(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
      } else {
        socket_->write(reply);
        // Closes only after the pending reply has been written, so the client gets all of it.
        socket_->disconnectFromHost();
      }
    }
    // The shortest masked frame is 6 bytes: two of header and four of mask, with no payload.
    while (buffer_.size() >= 6) {
      const int opcode = buffer_[0] & 0x0F;
      qsizetype length = buffer_[1] & 0x7F;
      qsizetype header = 2;
      if (length == 126) {
        length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(buffer_.constData() + 2));
        header = 4;
      }
      EXPECT_TRUE(buffer_[1] & 0x80) << "client frames must be masked";
      // The frame is still incomplete; it stays in the buffer until the next bytes arrive.
      if (buffer_.size() < header + 4 + length) return;
      const QByteArray mask = buffer_.mid(header, 4);
      QByteArray payload = buffer_.mid(header + 4, length);
      for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
      frames.append({opcode, payload});
      // Removes exactly one frame, so several that came in one read are taken in turn. The text
      // "one" takes 2 + 4 + 3 = 9 bytes.
      buffer_.remove(0, header + 4 + length);
    }
  }

  bool tls_;
  QObject owner_;
  QTcpServer* server_ = nullptr;
  QByteArray buffer_;
};

struct Observed {
  bool ready = false;
  bool refused = false;
  bool finished = false;
  QStringList texts;
};

// Opens a channel to the peer and notes its signals in `seen`. The handlers keep a reference, so
// `seen` must be declared before the channel, as the tests do, to outlive it.
std::unique_ptr<WsChannel> open(FakeClock& clock, RawPeer& peer, Observed& seen, WsChannelLimits limits = {}) {
  auto channel = connectWsChannel(clock, peer.url(), {{"X-Ravok-Platform", "windows"}}, Millis(10000), limits,
                                  TestPki::instance().clientTls());
  QObject::connect(channel.get(), &WsChannel::ready, [&seen] { seen.ready = true; });
  QObject::connect(channel.get(), &WsChannel::handshakeFailed, [&seen] { seen.refused = true; });
  QObject::connect(channel.get(), &WsChannel::finished, [&seen] { seen.finished = true; });
  QObject::connect(channel.get(), &WsChannel::textReceived, [&seen](const QString& t) { seen.texts << t; });
  return channel;
}

}  // namespace

TEST(WsChannel, RefusedUpgradeTellsItsHttpStatus) {
  for (int status : {426, 429, 401, 503}) {
    FakeClock clock;
    RawPeer peer;
    // The status varies while the rest stays the same, so upgradeStatus() has to come from the
    // reply itself.
    peer.reply = "HTTP/1.1 " + QByteArray::number(status) + " No\r\nContent-Length: 2\r\n\r\n{}";
    Observed seen;
    auto channel = open(clock, peer, seen);
    ASSERT_TRUE(waitUntil([&] { return seen.finished; })) << status;
    EXPECT_TRUE(seen.refused);
    EXPECT_FALSE(seen.ready);
    EXPECT_EQ(channel->upgradeStatus(), status);
    EXPECT_TRUE(peer.request.startsWith("GET /v1/ws?token=t HTTP/1.1\r\n"));
    EXPECT_TRUE(peer.request.contains("\r\nX-Ravok-Platform: windows\r\n"));
  }
}

TEST(WsChannel, AcceptWithAWrongKeyIsNotAnOpenSocket) {
  FakeClock clock;
  RawPeer peer;
  // The accept value is fixed and so can't match the key of this connection; the 101 status alone
  // must not make the channel ready.
  peer.reply =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: bm90IHRoZSBrZXk=\r\n\r\n";
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
  EXPECT_TRUE(seen.refused);
  EXPECT_FALSE(seen.ready);
}

// The framing's checks, over ws and over wss.
class WsChannelFrames : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Transports, WsChannelFrames, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "wss" : "ws"; });

TEST_P(WsChannelFrames, BadFramesAreDroppedWithOneLineEachAndTheConnectionGoesOn) {
  QStringList lines;
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  FakeClock clock;
  RawPeer peer(GetParam());
  Observed seen;
  WsChannelLimits limits;
  // Puts the 1001-byte frame just over the limit, and makes the two 600-byte parts pass it only
  // together, at 1200.
  limits.maxMessageBytes = 1000;
  auto channel = open(clock, peer, seen, limits);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));

  QByteArray bytes;
  bytes += serverFrame(0x82, "binary");                  // binary message
  bytes += serverFrame(0x83, "reserved opcode");         // unknown opcode
  bytes += serverFrame(0xC1, "rsv1 without extension");  // reserved bit
  bytes += text(QByteArray(1001, 'x'));                  // one frame over the limit
  bytes += serverFrame(0x01, QByteArray(600, 'y'));      // a message over the limit in two
  bytes += serverFrame(0x80, QByteArray(600, 'y'));
  bytes += text("\xC3\x28");  // not UTF-8
  bytes += serverFrame(0x80, "stray continuation");
  // Control frames may stand between the parts of a message, so the ping must neither end nor
  // spoil "fragmented".
  bytes += serverFrame(0x01, "frag") + serverFrame(0x89, "ping-in-between") + serverFrame(0x80, "mented");
  bytes += serverFrame(0x81, "masked by the server", true);
  bytes += text(R"({"type":"ok"})");
  // The first frame is 8 bytes long, 2 of header and 6 of payload, so this cut leaves it one byte
  // short.
  peer.write(bytes.left(7));  // arrives in pieces
  // The condition never holds; the call only runs the event loop for 30 ms so that the first piece
  // is read by itself.
  waitUntil([] { return false; }, 30);
  peer.write(bytes.mid(7));
  ASSERT_TRUE(waitUntil([&] { return seen.texts.size() == 3; }));
  log::setSink(previous);
  EXPECT_EQ(seen.texts, (QStringList{"fragmented", "masked by the server", R"({"type":"ok"})"}));
  EXPECT_TRUE(channel->isOpen());
  // Seven drops: binary, unknown opcode, reserved bit, frame too long, message too long in two
  // parts, bad UTF-8 and the stray continuation. The message in two parts counts once.
  EXPECT_EQ(lines.filter("WebSocket frame dropped").size(), 7) << lines.join('\n').toStdString();
  // The ping in the middle of the fragmented message was answered with its payload.
  ASSERT_TRUE(waitUntil([&] { return !peer.frames.isEmpty(); }));
  EXPECT_EQ(peer.frames.first(), (std::pair<int, QByteArray>{0xA, "ping-in-between"}));
}

TEST_P(WsChannelFrames, ABurstIsHandedOverAFewMillisecondsPerTurnInOrderAndWhollyBeforeThePeerGoes) {
  FakeClock clock;
  RawPeer peer(GetParam());
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));
  // Each text costs its consumer a millisecond on this thread; the loop gets a turn in between.
  std::optional<qsizetype> beforeTheLoopRan;
  // The queued call goes with this test: the second burst queues one that may still wait when
  // the test ends.
  QObject turn;
  QObject::connect(channel.get(), &WsChannel::textReceived, [&] {
    // The handler from open() was connected first and so runs first; `seen.texts` already holds
    // the current text here. The call queued at the first text runs when the loop gets its turn
    // and notes how many had been delivered by then.
    if (seen.texts.size() == 1) {
      QMetaObject::invokeMethod(
          &turn, [&] { beforeTheLoopRan = seen.texts.size(); }, Qt::QueuedConnection);
    }
    // Forty texts need at least 40 ms, so a channel that delivered them all in one go would leave
    // 40 in the note and fail the limit of 20.
    QThread::usleep(1000);
  });
  QByteArray burst;
  QStringList sent;
  for (int i = 0; i < 40; ++i) {
    sent << QStringLiteral("message %1").arg(i);
    burst += text(sent.last().toUtf8());
  }
  peer.write(burst);
  ASSERT_TRUE(waitUntil([&] { return seen.texts.size() == 40; }));
  EXPECT_EQ(seen.texts, sent);
  // Without a value the queued call never ran, and the next line would read an empty optional.
  ASSERT_TRUE(beforeTheLoopRan);
  EXPECT_LT(*beforeTheLoopRan, 20);

  // A peer that writes a burst and its close, then goes: every text, then the close.
  seen.texts.clear();
  // A close frame's payload starts with the code as two bytes in network order; 1000 is 0x03 0xE8.
  QByteArray close(2, 0);
  qToBigEndian<quint16>(1000, close.data());
  peer.write(burst + serverFrame(0x88, close));
  // The connection ends after the written bytes are sent, so the channel may learn of the end
  // while texts still wait. They must come out first, and the code must be the one in the close
  // frame.
  peer.socket_->disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
  EXPECT_EQ(seen.texts, sent);
  EXPECT_EQ(channel->closeCode(), 1000);
}

TEST(WsChannel, PingsOnTheClockAndDropsAPeerThatNeverAnswers) {
  FakeClock clock;
  RawPeer peer;
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));
  // On the fake clock: a ping at 10 s is answered, a second at 20 s is not, and at 30 s the
  // channel gives up.
  clock.advance(Millis(10000));
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 1; }));
  EXPECT_EQ(peer.frames[0].first, 0x9);
  peer.write(serverFrame(0x8A, {}));  // pong
  // Gives the pong real time to arrive. If the clock moved on before it was read, the first ping
  // would count as unanswered.
  waitUntil([] { return false; }, 50);
  clock.advance(Millis(10000));
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 2; }));
  EXPECT_FALSE(seen.finished);
  clock.advance(Millis(10000));  // the second ping went unanswered
  // Checked without waiting: the timer fires inside advance(), and the drop is reported there.
  EXPECT_TRUE(seen.finished);
  // 1006 is the code the standard keeps for a connection that ended without a close frame; it is
  // never sent by a peer.
  EXPECT_EQ(channel->closeCode(), 1006);
  // An ended channel must leave no ping timer behind on the clock.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_P(WsChannelFrames, ClosesWithoutACodeAndReportsThePeersCodeAndReason) {
  FakeClock clock;
  RawPeer peer(GetParam());
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));
  channel->sendText(R"({"type":"presence"})");
  channel->close();
  // The text was queued before the close and must also reach the peer before it.
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 2; }));
  EXPECT_EQ(peer.frames[0], (std::pair<int, QByteArray>{0x1, R"({"type":"presence"})"}));
  EXPECT_EQ(peer.frames[1], (std::pair<int, QByteArray>{0x8, QByteArray()}));
  EXPECT_FALSE(seen.finished);  // waits for the peer's answer
  QByteArray close(2, 0);
  qToBigEndian<quint16>(1008, close.data());
  // Two bytes of code and then the reason as text, 11 bytes in all.
  peer.write(serverFrame(0x88, close + "suspended"));
  ASSERT_TRUE(waitUntil([&] { return seen.finished; }));
  EXPECT_EQ(channel->closeCode(), 1008);
  EXPECT_EQ(channel->closeReason(), "suspended");
  // Lets work that is tied to the channel's life see that it has ended.
  EXPECT_TRUE(channel->finishedToken().isCancelled());
}

namespace {

// Stores the answer of a confirmation so a test can poll it. A QCoro task starts running when it
// is called, so confirmWrites() has got as far as its first wait by the time keep() returns. `out`
// must live until the answer is in.
QCoro::Task<void> keep(QCoro::Task<bool> task, std::optional<bool>& out) { out = co_await std::move(task); }

// The payload expected in a confirming ping: its number as eight bytes in network order, so 1 is
// seven zero bytes and a 1.
QByteArray pingNumber(quint64 n) {
  QByteArray out(8, 0);
  qToBigEndian<quint64>(n, out.data());
  return out;
}

}  // namespace

TEST(WsChannel, APingWrittenAfterTheFramesConfirmsThemAndLaterCallersShareTheNextOne) {
  FakeClock clock;
  RawPeer peer;
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));
  std::optional<bool> nothingWritten;
  // With nothing written there is nothing to confirm, so the answer is true at once. No ping is
  // sent for it either: the first one the peer sees comes third, after two texts.
  auto none = keep(channel->confirmWrites(), nothingWritten);
  ASSERT_TRUE(waitUntil([&] { return nothingWritten.has_value(); }));
  EXPECT_TRUE(*nothingWritten);

  channel->sendText("one");
  channel->sendText("two");
  std::optional<bool> first, second, third;
  // The ping goes out during this call, ahead of "three". The peer therefore sees "one", "two",
  // ping 1, "three".
  auto a = keep(channel->confirmWrites(), first);
  channel->sendText("three");
  // Ping 1 was written before "three", so its pong says nothing about that text; this caller needs
  // a later ping.
  auto b = keep(channel->confirmWrites(), second);
  auto c = keep(channel->confirmWrites(), third);
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 4; }));
  // One ping for the first caller; the others wait for the next instead of a ping each.
  EXPECT_EQ(peer.frames[2], (std::pair<int, QByteArray>{0x9, pingNumber(1)}));
  EXPECT_EQ(peer.frames[3].second, "three");

  // A keep-alive ping meanwhile repeats the unanswered one; a pong of another payload confirms nothing.
  clock.advance(Millis(10000));
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 5; }));
  EXPECT_EQ(peer.frames[4], (std::pair<int, QByteArray>{0x9, pingNumber(1)}));
  peer.write(serverFrame(0x8A, pingNumber(7)));
  peer.write(serverFrame(0x8A, {}));
  // Real time for both pongs to be read, so the check below sees their effect if they have one.
  waitUntil([] { return false; }, 50);
  EXPECT_FALSE(first || second || third);

  peer.write(serverFrame(0x8A, pingNumber(1)));
  // The answer to ping 1 releases the first caller and sends ping 2 for the two that wait, which
  // makes it the sixth frame.
  ASSERT_TRUE(waitUntil([&] { return first.has_value() && peer.frames.size() == 6; }));
  EXPECT_TRUE(*first);
  EXPECT_FALSE(second || third);
  EXPECT_EQ(peer.frames[5], (std::pair<int, QByteArray>{0x9, pingNumber(2)}));
  peer.write(serverFrame(0x8A, pingNumber(2)));
  // One pong answers both callers, since ping 2 was written after everything either of them had
  // sent.
  ASSERT_TRUE(waitUntil([&] { return second && third; }));
  EXPECT_TRUE(*second && *third);
}

TEST(WsChannel, ConfirmationsStillWaitingWhenTheChannelEndsOrGoesAreRefused) {
  FakeClock clock;
  RawPeer peer;
  Observed seen;
  auto channel = open(clock, peer, seen);
  ASSERT_TRUE(waitUntil([&] { return seen.ready; }));
  // Leaves something unconfirmed; without it confirmWrites() would answer true straight away.
  channel->sendText("lost");
  std::optional<bool> dropped;
  auto a = keep(channel->confirmWrites(), dropped);
  // The text and the ping have both arrived, so the confirmation is surely waiting when the
  // connection is cut.
  ASSERT_TRUE(waitUntil([&] { return peer.frames.size() == 2; }));
  // Drops the connection at once, with no close frame and no pong.
  peer.socket_->abort();
  ASSERT_TRUE(waitUntil([&] { return dropped.has_value(); }));
  EXPECT_FALSE(*dropped);
  EXPECT_TRUE(seen.finished);
  std::optional<bool> afterwards;
  // On an ended channel the answer is false without a wait, because the lost text can no longer be
  // confirmed.
  auto b = keep(channel->confirmWrites(), afterwards);
  ASSERT_TRUE(waitUntil([&] { return afterwards.has_value(); }));
  EXPECT_FALSE(*afterwards);

  RawPeer otherPeer;
  Observed otherSeen;
  auto other = open(clock, otherPeer, otherSeen);
  ASSERT_TRUE(waitUntil([&] { return otherSeen.ready; }));
  other->sendText("gone with the channel");
  std::optional<bool> gone;
  auto c = keep(other->confirmWrites(), gone);
  // Destroying the channel must wake the waiting coroutine with false; otherwise it would stay
  // suspended with nobody left to resume it.
  other.reset();
  ASSERT_TRUE(waitUntil([&] { return gone.has_value(); }));
  EXPECT_FALSE(*gone);
}
