#include "core/network/ws_frames.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QtEndian>

namespace ravok::network {
namespace {

constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool hasToken(const QByteArray& headerValue, const QByteArray& token) {
  for (const QByteArray& part : headerValue.split(',')) {
    if (part.trimmed().toLower() == token) return true;
  }
  return false;
}

}  // namespace

UpgradeVerdict checkUpgradeReply(const QByteArray& head, const QByteArray& key) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  bool ok = false;
  const int status = statusLine.value(1).toInt(&ok);
  if (!statusLine.value(0).startsWith("HTTP/") || !ok) return {false, 0, QStringLiteral("malformed upgrade reply")};
  if (status != 101) return {false, status, QStringLiteral("upgrade refused with HTTP %1").arg(status)};
  QHash<QByteArray, QByteArray> headers;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  const QByteArray expected = QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
  if (headers.value("upgrade").toLower() != "websocket" || !hasToken(headers.value("connection"), "upgrade") ||
      headers.value("sec-websocket-accept") != expected) {
    return {false, 101, QStringLiteral("invalid upgrade reply")};
  }
  return {true, 101, {}};
}

QByteArray wsFrame(quint8 opcode, bool fin, const QByteArray& payload, const QByteArray& mask) {
  const bool masked = mask.size() == 4;
  QByteArray out;
  out.reserve(payload.size() + 14);
  out.append(static_cast<char>((fin ? 0x80 : 0) | opcode));
  const char maskBit = masked ? char(0x80) : char(0);
  const quint64 n = static_cast<quint64>(payload.size());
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

void WsFrameReader::read(Sink& sink) {
  while (!broken_ && !sink.stopped()) {
    if (skipRemaining_ > 0) {
      const qsizetype n = std::min<qsizetype>(skipRemaining_, buffer_.size());
      buffer_.remove(0, n);
      skipRemaining_ -= n;
      if (skipRemaining_ > 0) return;
      continue;
    }
    if (buffer_.size() < 2) return;
    sink.alive();
    const auto b0 = static_cast<quint8>(buffer_[0]);
    const auto b1 = static_cast<quint8>(buffer_[1]);
    const bool fin = b0 & 0x80;
    const bool reserved = b0 & 0x70;
    const quint8 opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    quint64 length = b1 & 0x7F;
    qsizetype header = 2;
    if (length == 126) {
      if (buffer_.size() < 4) return;
      length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(buffer_.constData() + 2));
      header = 4;
    } else if (length == 127) {
      if (buffer_.size() < 10) return;
      length = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(buffer_.constData() + 2));
      header = 10;
      if (length >> 62) {
        broken_ = true;
        sink.broken();
        return;
      }
    }
    if (masked) header += 4;
    if (buffer_.size() < header) return;
    const QByteArray mask = masked ? buffer_.mid(header - 4, 4) : QByteArray();
    const qsizetype size = static_cast<qsizetype>(length);

    using namespace ws_opcode;
    const bool control = opcode >= 0x8;
    const bool known = opcode == continuation || opcode == text || opcode == binary || opcode == close ||
                       opcode == ping || opcode == pong;
    const qsizetype sofar = opcode == continuation && assembling() ? message_.size() : 0;
    const bool tooLarge = control ? size > 125 : size > maxMessageBytes_ - sofar;
    if (reserved || !known || (control && !fin) || tooLarge) {
      buffer_.remove(0, header);
      skipRemaining_ = size;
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
    if (buffer_.size() - header < size) return;
    QByteArray payload = buffer_.mid(header, size);
    buffer_.remove(0, header + size);
    if (masked) {
      for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    }
    if (control) {
      sink.control(opcode, payload);
    } else {
      onData(sink, opcode, fin, payload);
    }
  }
}

void WsFrameReader::onData(Sink& sink, quint8 opcode, bool fin, const QByteArray& payload) {
  if (opcode == ws_opcode::continuation) {
    if (discardingMessage_) {
      discardingMessage_ = !fin;
      return;
    }
    if (!assembling()) {
      sink.dropped(QStringLiteral("continuation without a message"));
      return;
    }
    message_ += payload;
  } else {
    if (assembling()) sink.dropped(QStringLiteral("unfinished message"));
    discardingMessage_ = false;
    messageOpcode_ = opcode;
    message_ = payload;
  }
  if (!fin) return;
  const int kind = messageOpcode_;
  const QByteArray whole = std::exchange(message_, {});
  messageOpcode_ = -1;
  if (kind == ws_opcode::binary) {
    sink.dropped(QStringLiteral("binary frame"));
    return;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(whole);
  if (decoder.hasError()) {
    sink.dropped(QStringLiteral("text that is not UTF-8"));
    return;
  }
  sink.text(text);
}

}  // namespace ravok::network
