#pragma once
// What the client socket reads from the wire, apart from the socket itself: the server's reply to
// the upgrade request and the frames after it. Both take bytes straight from the network, so they
// are plain functions and objects without I/O that tests and fuzz targets feed directly.
//
// The frame reader keeps what it has not read yet in its own buffer; bytes come in pieces of any
// size, and a frame is read once it is whole. A frame it cannot use (reserved bits, an unknown
// opcode, a fragmented control frame, a message over the limit, a binary message, text that is not
// UTF-8) is dropped with its reason and the stream goes on; only a length no frame can have ends it.
// One thread at a time.

#include <QByteArray>
#include <QString>

namespace ravok::network {

// The verdict on the upgrade reply's head (the bytes before its blank line): accepted, or the HTTP
// status (0 for a reply that is not HTTP) and why the upgrade failed.
struct UpgradeVerdict {
  bool accepted = false;
  int status = 0;
  QString why;
};
// `key` is the Base64 Sec-WebSocket-Key the request sent.
UpgradeVerdict checkUpgradeReply(const QByteArray& head, const QByteArray& key);

namespace ws_opcode {
inline constexpr quint8 continuation = 0x0;
inline constexpr quint8 text = 0x1;
inline constexpr quint8 binary = 0x2;
inline constexpr quint8 close = 0x8;
inline constexpr quint8 ping = 0x9;
inline constexpr quint8 pong = 0xA;
}  // namespace ws_opcode

// One frame as a client writes it (masked with `mask`, 4 bytes) or, with an empty mask, as a
// server does.
QByteArray wsFrame(quint8 opcode, bool fin, const QByteArray& payload, const QByteArray& mask);

class WsFrameReader {
 public:
  // Told what the reader finds, in stream order.
  class Sink {
   public:
    virtual ~Sink() = default;
    // A frame head was seen: the peer is alive.
    virtual void alive() = 0;
    // A ping, pong or close frame (payload at most 125 bytes).
    virtual void control(quint8 opcode, const QByteArray& payload) = 0;
    // A whole text message.
    virtual void text(const QString& text) = 0;
    virtual void dropped(const QString& why) = 0;
    // A frame length no frame can have: nothing after it can be found. Reading stops.
    virtual void broken() = 0;
    // Asked after each callback: true stops reading (the channel finished meanwhile).
    virtual bool stopped() const = 0;
    // Asked after each text message: true leaves the frames after it for a later read (the
    // caller's share of this turn of the event loop is spent).
    virtual bool paused() { return false; }
  };

  explicit WsFrameReader(qsizetype maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // The bytes received; those before the read position have been read. The channel appends what
  // the socket gives, and reads the upgrade reply from the front before the first frame (the read
  // position is then still at the front).
  QByteArray& buffer() { return buffer_; }
  // Reads the whole frames in the buffer, until none is left or the sink pauses; true when it
  // paused with bytes still unread.
  bool read(Sink& sink);

 private:
  bool assembling() const { return messageOpcode_ >= 0; }
  // Reads on from `at_`; frames read are dropped from the buffer in one piece now and then
  // (dropping each from the front moved the rest of a burst of thousands of frames once per frame).
  bool readFrames(Sink& sink);
  // True when a whole text message was handed to the sink.
  bool onData(Sink& sink, quint8 opcode, bool fin, const QByteArray& payload);

  qsizetype maxMessageBytes_;
  QByteArray buffer_;
  qsizetype at_ = 0;
  QByteArray message_;
  int messageOpcode_ = -1;
  bool discardingMessage_ = false;
  qsizetype skipRemaining_ = 0;
  bool broken_ = false;
};

}  // namespace ravok::network
