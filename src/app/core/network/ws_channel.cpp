#include "core/network/ws_channel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QtEndian>

#include "core/base/log.h"
#include "core/network/network_log.h"

namespace ravok::network {
namespace {

constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum Opcode : quint8 {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

QByteArray randomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return out;
}

bool hasToken(const QByteArray& headerValue, const QByteArray& token) {
  for (const QByteArray& part : headerValue.split(',')) {
    if (part.trimmed().toLower() == token) return true;
  }
  return false;
}

void dropped(const QString& why) { log::debug(logCategory(), QStringLiteral("WebSocket frame dropped: %1").arg(why)); }

// The payload of a confirmation ping: its number, 8 bytes big-endian (keep-alive pings are empty).
QByteArray pingPayload(quint64 id) {
  QByteArray out(8, Qt::Uninitialized);
  qToBigEndian<quint64>(id, reinterpret_cast<uchar*>(out.data()));
  return out;
}

struct ConfirmationAwaiter {
  std::shared_ptr<detail::WriteConfirmation> confirmation;
  bool await_ready() const noexcept { return confirmation->result.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { confirmation->waiter = waiter; }
  bool await_resume() const { return *confirmation->result; }
};

}  // namespace

void detail::WriteConfirmation::settle(bool confirmed) {
  if (result) return;
  result = confirmed;
  // Never inside the channel's own reading or teardown: the waiter may write again or let the
  // channel go.
  if (const std::coroutine_handle<> handle = std::exchange(waiter, nullptr)) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
}

WsChannel::~WsChannel() { settleConfirmations(false); }

QCoro::Task<bool> WsChannel::confirmWrites() {
  auto confirmation = std::make_shared<detail::WriteConfirmation>();
  if (!isOpen()) {
    confirmation->result = false;
  } else if (confirmed_ == written_) {
    confirmation->result = true;
  } else {
    waiting_.push_back(Waiting{written_, confirmation});
    if (!confirmPing_) writeConfirmPing();
  }
  ConfirmationAwaiter awaiter{confirmation};
  co_return co_await std::move(awaiter);
}

void WsChannel::writeConfirmPing() {
  confirmPing_ = ConfirmPing{++pings_, written_};
  writePing(pingPayload(confirmPing_->id));
}

void WsChannel::notePong(const QByteArray& payload) {
  if (!confirmPing_ || payload != pingPayload(confirmPing_->id)) return;
  confirmed_ = std::max(confirmed_, confirmPing_->covers);
  confirmPing_.reset();
  std::vector<Waiting> still;
  for (Waiting& w : waiting_) {
    if (w.written <= confirmed_) {
      w.confirmation->settle(true);
    } else {
      still.push_back(std::move(w));
    }
  }
  waiting_ = std::move(still);
  if (!waiting_.empty() && isOpen()) writeConfirmPing();
}

QByteArray WsChannel::keepAlivePayload() const { return confirmPing_ ? pingPayload(confirmPing_->id) : QByteArray(); }

void WsChannel::settleConfirmations(bool confirmed) {
  for (Waiting& w : std::exchange(waiting_, {})) w.confirmation->settle(confirmed);
  confirmPing_.reset();
}

namespace {

class TcpWsChannel final : public WsChannel {
 public:
  TcpWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers, Millis pingInterval, WsChannelLimits limits,
               const QSslConfiguration& tls)
      : clock_(clock), url_(url), headers_(headers), pingInterval_(pingInterval), limits_(limits) {
    const bool secure = url.scheme() == QLatin1String("wss");
    if (secure) {
      auto* ssl = new QSslSocket(this);
      ssl->setSslConfiguration(tls);
      socket_ = ssl;
      // Only `encrypted`, which follows a verified handshake, lets the upgrade (and its token) out.
      connect(ssl, &QSslSocket::encrypted, this, [this] { sendUpgrade(); });
      connect(ssl, &QSslSocket::sslErrors, this,
              [this](const QList<QSslError>& errors) { certificateErrors_ = errors; });
    } else {
      socket_ = new QTcpSocket(this);
      connect(socket_, &QTcpSocket::connected, this, [this] { sendUpgrade(); });
    }
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadable(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { onSocketGone(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { onSocketGone(); });
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
    if (secure) {
      static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(url.host(), port);
    } else {
      socket_->connectToHost(url.host(), port);
    }
  }

  ~TcpWsChannel() override {
    if (socket_) {
      socket_->disconnect(this);
      socket_->abort();
    }
  }

  void sendText(const QByteArray& utf8) override {
    if (isOpen() && !closeSent_) {
      writeFrame(kText, utf8);
      noteTextWritten();
    }
  }

  void close() override {
    if (finished_) return;
    if (!open_) {
      abort();
      return;
    }
    if (!closeSent_) {
      closeSent_ = true;
      writeFrame(kClose, {});
    }
    if (closeReceived_) socket_->disconnectFromHost();
  }

  void abort() override {
    if (finished_) return;
    socket_->disconnect(this);
    socket_->abort();
    finish(open_ ? 1006 : 0);
  }

 private:
  void sendUpgrade() {
    key_ = randomBytes(16).toBase64();
    QByteArray host = url_.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';
    if (url_.port() != -1) host += ':' + QByteArray::number(url_.port());
    QByteArray target = url_.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (url_.hasQuery()) target += '?' + url_.query(QUrl::FullyEncoded).toUtf8();
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                         "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : headers_) request += name + ": " + value + "\r\n";
    request += "\r\n";
    socket_->write(request);
  }

  void onReadable() {
    buffer_ += socket_->readAll();
    if (!open_) {
      if (!readHandshake()) return;
    }
    readFrames();
  }

  // True once the channel is open; a refusal ends the channel.
  bool readHandshake() {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer_.size() > limits_.maxHeadBytes) failHandshake(0, QStringLiteral("oversized upgrade reply"));
      return false;
    }
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/") || !ok) {
      failHandshake(0, QStringLiteral("malformed upgrade reply"));
      return false;
    }
    if (status != 101) {
      failHandshake(status, QStringLiteral("upgrade refused with HTTP %1").arg(status));
      return false;
    }
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QByteArray expected = QCryptographicHash::hash(key_ + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    if (headers.value("upgrade").toLower() != "websocket" || !hasToken(headers.value("connection"), "upgrade") ||
        headers.value("sec-websocket-accept") != expected) {
      failHandshake(101, QStringLiteral("invalid upgrade reply"));
      return false;
    }
    buffer_.remove(0, end + 4);
    pingTimer_ = clock_.periodic(pingInterval_, [this] { onPingDue(); });
    markOpen();
    return !finished_;
  }

  void failHandshake(int status, const QString& why) {
    log::debug(logCategory(), QStringLiteral("WebSocket to %1 failed: %2").arg(url_.host(), why));
    upgradeStatus_ = status;
    socket_->disconnect(this);
    socket_->abort();
    emit handshakeFailed();
    finish(0);
  }

  void onSocketGone() {
    if (finished_) return;
    if (socket_->bytesAvailable() > 0) {
      onReadable();  // a refusal or a close frame may still wait in the buffer
      if (finished_) return;
    }
    if (!open_) {
      failHandshake(
          0, certificateErrors_.isEmpty() ? socket_->errorString() : describeCertificateErrors(certificateErrors_));
      return;
    }
    finish(closeReceived_ ? closeCode_ : 1006);
  }

  void finish(int code) {
    if (finished_) return;
    if (!closeReceived_) closeCode_ = code;
    pingTimer_.cancel();
    markFinished();
  }

  void onPingDue() {
    if (!isOpen()) return;
    if (awaitingPong_) {
      log::debug(logCategory(), QStringLiteral("WebSocket to %1 failed: no answer to ping").arg(url_.host()));
      abort();
      return;
    }
    awaitingPong_ = true;
    writeFrame(kPing, keepAlivePayload());
  }

  void writePing(const QByteArray& payload) override {
    if (isOpen() && !closeSent_) writeFrame(kPing, payload);
  }

  void writeFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray out;
    out.reserve(payload.size() + 14);
    out.append(static_cast<char>(0x80 | opcode));
    const quint64 n = static_cast<quint64>(payload.size());
    if (n < 126) {
      out.append(static_cast<char>(0x80 | n));
    } else if (n <= 0xFFFF) {
      out.append(static_cast<char>(0x80 | 126));
      uchar len[2];
      qToBigEndian<quint16>(static_cast<quint16>(n), len);
      out.append(reinterpret_cast<const char*>(len), 2);
    } else {
      out.append(static_cast<char>(0x80 | 127));
      uchar len[8];
      qToBigEndian<quint64>(n, len);
      out.append(reinterpret_cast<const char*>(len), 8);
    }
    const QByteArray mask = randomBytes(4);
    out.append(mask);
    const qsizetype start = out.size();
    out.append(payload);
    for (qsizetype i = 0; i < payload.size(); ++i) out[start + i] = static_cast<char>(out[start + i] ^ mask[i % 4]);
    socket_->write(out);
  }

  void readFrames() {
    while (!finished_) {
      if (skipRemaining_ > 0) {
        const qsizetype n = std::min<qsizetype>(skipRemaining_, buffer_.size());
        buffer_.remove(0, n);
        skipRemaining_ -= n;
        if (skipRemaining_ > 0) return;
        continue;
      }
      if (buffer_.size() < 2) return;
      awaitingPong_ = false;  // the peer is alive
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
          // No way to find the next frame after this.
          log::debug(logCategory(), QStringLiteral("WebSocket to %1 failed: malformed frame length").arg(url_.host()));
          abort();
          return;
        }
      }
      if (masked) header += 4;
      if (buffer_.size() < header) return;
      const QByteArray mask = masked ? buffer_.mid(header - 4, 4) : QByteArray();
      const qsizetype size = static_cast<qsizetype>(length);

      const bool control = opcode >= 0x8;
      const bool known = opcode == kContinuation || opcode == kText || opcode == kBinary || opcode == kClose ||
                         opcode == kPing || opcode == kPong;
      const qsizetype sofar = opcode == kContinuation && assembling() ? message_.size() : 0;
      const bool tooLarge = control ? size > 125 : sofar + size > limits_.maxMessageBytes;
      if (reserved || !known || (control && !fin) || tooLarge) {
        buffer_.remove(0, header);
        skipRemaining_ = size;
        if (!control && known) {
          // The rest of this message goes too.
          discardingMessage_ = !fin;
          message_.clear();
          messageOpcode_ = -1;
        }
        dropped(reserved   ? QStringLiteral("reserved bits set")
                : !known   ? QStringLiteral("unknown opcode %1").arg(opcode)
                : tooLarge ? QStringLiteral("%1 bytes over the limit").arg(size)
                           : QStringLiteral("fragmented control frame"));
        continue;
      }
      if (buffer_.size() < header + size) return;
      QByteArray payload = buffer_.mid(header, size);
      buffer_.remove(0, header + size);
      if (masked) {
        for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
      }
      if (control) {
        onControl(opcode, payload);
      } else {
        onData(opcode, fin, payload);
      }
    }
  }

  bool assembling() const { return messageOpcode_ >= 0; }

  void onControl(quint8 opcode, const QByteArray& payload) {
    if (opcode == kPing) {
      if (!closeSent_) writeFrame(kPong, payload);
    } else if (opcode == kPong) {
      notePong(payload);
    } else if (opcode == kClose) {
      closeReceived_ = true;
      if (payload.size() >= 2) {
        closeCode_ = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(payload.constData()));
        closeReason_ = QString::fromUtf8(payload.mid(2));
      } else {
        closeCode_ = 1005;
      }
      if (!closeSent_) {
        closeSent_ = true;
        writeFrame(kClose, payload.left(2));
      }
      socket_->disconnectFromHost();
    }
  }

  void onData(quint8 opcode, bool fin, const QByteArray& payload) {
    if (opcode == kContinuation) {
      if (discardingMessage_) {
        discardingMessage_ = !fin;
        return;
      }
      if (!assembling()) {
        dropped(QStringLiteral("continuation without a message"));
        return;
      }
      message_ += payload;
    } else {
      if (assembling()) dropped(QStringLiteral("unfinished message"));
      discardingMessage_ = false;
      messageOpcode_ = opcode;
      message_ = payload;
    }
    if (!fin) return;
    const int kind = messageOpcode_;
    const QByteArray whole = std::exchange(message_, {});
    messageOpcode_ = -1;
    if (kind == kBinary) {
      dropped(QStringLiteral("binary frame"));
      return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(whole);
    if (decoder.hasError()) {
      dropped(QStringLiteral("text that is not UTF-8"));
      return;
    }
    emit textReceived(text);
  }

  Clock& clock_;
  QUrl url_;
  HeaderList headers_;
  Millis pingInterval_;
  WsChannelLimits limits_;
  QTcpSocket* socket_ = nullptr;
  QList<QSslError> certificateErrors_;
  QByteArray key_;
  QByteArray buffer_;
  QByteArray message_;
  int messageOpcode_ = -1;
  bool discardingMessage_ = false;
  qsizetype skipRemaining_ = 0;
  bool closeSent_ = false;
  bool closeReceived_ = false;
  bool awaitingPong_ = false;
  TimerHandle pingTimer_;
};

}  // namespace

std::unique_ptr<WsChannel> connectWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers,
                                            Millis pingInterval, WsChannelLimits limits, const QSslConfiguration& tls) {
  if (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")) {
    throw std::invalid_argument("WebSocket address must use ws or wss");
  }
  if (url.host().isEmpty()) throw std::invalid_argument("WebSocket address has no host");
  return std::make_unique<TcpWsChannel>(clock, url, headers, pingInterval, limits, tls);
}

}  // namespace ravok::network
