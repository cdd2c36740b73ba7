/*
 * Checks the HTTP reply that opens a WebSocket, writes single frames, and takes the incoming byte
 * stream apart into messages. WsFrameReader::read drives readFrames, which walks buffer_ from at_,
 * unmasks each whole payload and passes control frames straight to the sink and data frames to
 * onData. onData joins fragments in message_ and decodes the text when the final one arrives. What
 * is left half done, a partial frame, a message still being assembled or bytes still to be
 * skipped, stays in the members, so the next read carries on from there.
 */
#include "core/network/ws_frames.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QtEndian>

namespace ravok::network {
namespace {

constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Connection may list several tokens: "keep-alive, Upgrade" matches "upgrade". Only the header's
// side is lowered, so `token` must be passed in lower case.
bool hasToken(const QByteArray& headerValue, const QByteArray& token) {
  for (const QByteArray& part : headerValue.split(',')) {
    if (part.trimmed().toLower() == token) return true;
  }
  return false;
}

}  // namespace

UpgradeVerdict checkUpgradeReply(const QByteArray& head, const QByteArray& key) {
  const QList<QByteArray> lines = head.split('\n');
  // "HTTP/1.1 101 Switching Protocols" gives "101" at index 1. value() yields an empty array past
  // the end, so a short or empty line leaves `ok` false instead of reading out of range.
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  bool ok = false;
  const int status = statusLine.value(1).toInt(&ok);
  if (!statusLine.value(0).startsWith("HTTP/") || !ok) return {false, 0, QStringLiteral("malformed upgrade reply")};
  if (status != 101) return {false, status, QStringLiteral("upgrade refused with HTTP %1").arg(status)};
  QHash<QByteArray, QByteArray> headers;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    // Names are lowered because header names ignore case. A repeated header keeps its last value,
    // and a line without a name before the colon is skipped.
    if (colon > 0) headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  // The server proves it understood the request by hashing the key it was sent. The result is
  // compared exactly, since case matters in Base64.
  const QByteArray expected = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
  if (headers.value("upgrade").toLower() != "websocket" || !hasToken(headers.value("connection"), "upgrade") ||
      headers.value("sec-websocket-accept") != expected) {
    return {false, 101, QStringLiteral("invalid upgrade reply")};
  }
  return {true, 101, {}};
}

// A mask of any size but 4 gives an unmasked frame. The 14 spare bytes reserved are the longest
// header: 2 fixed, 8 of length, 4 of mask.
QByteArray wsFrame(quint8 opcode, bool fin, const QByteArray& payload, const QByteArray& mask) {
  const bool masked = mask.size() == 4;
  QByteArray out;
  out.reserve(payload.size() + 14);
  out.append(static_cast<char>((fin ? 0x80 : 0) | opcode));
  const char maskBit = masked ? char(0x80) : char(0);
  const quint64 n = static_cast<quint64>(payload.size());
  // The shortest of three length forms is chosen. A masked payload of 200 bytes writes 0xFE (mask
  // bit and 126), then 0x00 0xC8.
  if (n < 126) {
    out.append(static_cast<char>(maskBit | char(n)));
  } else if (n <= 0xFFFF) {
    out.append(static_cast<char>(maskBit | 126));
    uchar len[2];
    qToBigEndian<quint16>(static_cast<quint16>(n), len);
    out.append(reinterpret_cast<const char*>(len), 2);
  } else {
    out.append(static_cast<char>(maskBit | 127));
    uchar len[8];
    qToBigEndian<quint64>(n, len);
    out.append(reinterpret_cast<const char*>(len), 8);
  }
  if (!masked) return out + payload;
  out.append(mask);
  const qsizetype start = out.size();
  out.append(payload);
  for (qsizetype i = 0; i < payload.size(); ++i) out[start + i] = static_cast<char>(out[start + i] ^ mask[i % 4]);
  return out;
}

// With 100 bytes buffered, a read position of 50 moves the rest to the front, while 49 leaves it
// for a later call.
bool WsFrameReader::read(Sink& sink) {
  const bool paused = readFrames(sink);
  // Dropped once they are at least half of the buffer, so that a long backlog read in many turns
  // is moved a bounded number of times rather than once per turn.
  if (at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  } else if (at_ >= buffer_.size() / 2) {
    buffer_.remove(0, at_);
    at_ = 0;
  }
  return paused;
}

// An incomplete frame leaves at_ on its first byte, so its header is parsed again, and alive()
// called again, once more bytes are there. `head` points into buffer_, so alive() must not change
// the buffer.
bool WsFrameReader::readFrames(Sink& sink) {
  while (!broken_ && !sink.stopped()) {
    const qsizetype available = buffer_.size() - at_;
    const char* const head = buffer_.constData() + at_;
    // The payload of a dropped frame is passed over as it arrives. With 1000 bytes to skip and 300
    // available, 700 remain for later reads.
    if (skipRemaining_ > 0) {
      const qsizetype n = std::min<qsizetype>(skipRemaining_, available);
      at_ += n;
      skipRemaining_ -= n;
      if (skipRemaining_ > 0) return false;
      continue;
    }
    if (available < 2) return false;
    sink.alive();
    const auto b0 = static_cast<quint8>(head[0]);
    const auto b1 = static_cast<quint8>(head[1]);
    const bool fin = b0 & 0x80;
    const bool reserved = b0 & 0x70;
    const quint8 opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    quint64 length = b1 & 0x7F;
    qsizetype header = 2;
    if (length == 126) {
      if (available < 4) return false;
      length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(head + 2));
      header = 4;
    } else if (length == 127) {
      if (available < 10) return false;
      length = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(head + 2));
      header = 10;
      // A length of 2^62 or more is refused here, which keeps the signed size below positive. With
      // broken_ set, later reads end at the loop condition.
      if (length >> 62) {
        broken_ = true;
        sink.broken();
        return false;
      }
    }
    if (masked) header += 4;
    if (available < header) return false;
    const QByteArray mask = masked ? QByteArray(head + header - 4, 4) : QByteArray();
    const qsizetype size = static_cast<qsizetype>(length);

    using namespace ws_opcode;
    const bool control = opcode >= 0x8;
    const bool known = opcode == continuation || opcode == text || opcode == binary || opcode == close ||
                       opcode == ping || opcode == pong;
    // The limit holds for the message, not the frame: with a limit of 1000 and 600 bytes held, a
    // continuation of 500 is refused because 500 > 400. A new text or binary frame counts from
    // zero, as onData gives up the unfinished message.
    const qsizetype sofar = opcode == continuation && assembling() ? message_.size() : 0;
    const bool tooLarge = control ? size > 125 : size > maxMessageBytes_ - sofar;
    if (reserved || !known || (control && !fin) || tooLarge) {
      at_ += header;
      skipRemaining_ = size;
      // A refused data frame spoils its whole message, so onData must swallow the fragments still
      // to come. A refused control frame may sit between two fragments and leaves the message
      // alone.
      if (!control && known) {
        // The rest of this message goes too.
        discardingMessage_ = !fin;
        message_.clear();
        messageOpcode_ = -1;
      }
      sink.dropped(reserved   ? QStringLiteral("reserved bits set")
                   : !known   ? QStringLiteral("unknown opcode %1").arg(opcode)
                   : tooLarge ? QStringLiteral("%1 bytes over the limit").arg(size)
                              : QStringLiteral("fragmented control frame"));
      continue;
    }
    if (available - header < size) return false;
    QByteArray payload(head + header, size);
    // Moved on before the sink is called, so the frame counts as read even if the callback stops
    // the reading.
    at_ += header + size;
    if (masked) {
      for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    }
    if (control) {
      sink.control(opcode, payload);
    } else if (onData(sink, opcode, fin, payload) && sink.paused()) {
      return at_ < buffer_.size() || skipRemaining_ > 0;
    }
  }
  return false;
}

bool WsFrameReader::onData(Sink& sink, quint8 opcode, bool fin, const QByteArray& payload) {
  if (opcode == ws_opcode::continuation) {
    // The reason was reported with the refused frame, so the remaining fragments go silently, up
    // to and including the final one.
    if (discardingMessage_) {
      discardingMessage_ = !fin;
      return false;
    }
    if (!assembling()) {
      sink.dropped(QStringLiteral("continuation without a message"));
      return false;
    }
    message_ += payload;
  } else {
    if (assembling()) sink.dropped(QStringLiteral("unfinished message"));
    discardingMessage_ = false;
    messageOpcode_ = opcode;
    message_ = payload;
  }
  if (!fin) return false;
  const int kind = messageOpcode_;
  // The assembly state is cleared before any of the exits below, so a dropped message leaves
  // nothing behind for the next.
  const QByteArray whole = std::exchange(message_, {});
  messageOpcode_ = -1;
  if (kind == ws_opcode::binary) {
    sink.dropped(QStringLiteral("binary frame"));
    return false;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoded as a whole because a character may be split over two fragments. The conversion runs on
  // this assignment, so hasError() has an answer only after it.
  const QString text = decoder(whole);
  if (decoder.hasError()) {
    sink.dropped(QStringLiteral("text that is not UTF-8"));
    return false;
  }
  sink.text(text);
  return true;
}

}  // namespace ravok::network
