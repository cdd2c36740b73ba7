#include "core/network/ws_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtEndian>

#include "core/base/log.h"
#include "core/network/network_log.h"
#include "core/network/ws_frames.h"

namespace ravok::network {
namespace {

QByteArray randomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return out;
}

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

class TcpWsChannel final : public WsChannel, private WsFrameReader::Sink {
 public:
  TcpWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers, Millis pingInterval, WsChannelLimits limits,
               const std::optional<QSslConfiguration>& tls)
      : clock_(clock),
        url_(url),
        headers_(headers),
        pingInterval_(pingInterval),
        limits_(limits),
        reader_(limits.maxMessageBytes) {
    const bool secure = url.scheme() == QLatin1String("wss");
    if (secure) {
      auto* ssl = new QSslSocket(this);
      ssl->setSslConfiguration(tls ? *tls : appServiceTlsConfiguration());
      socket_ = ssl;
      // Only `encrypted`, which follows a verified handshake, lets the upgrade (and its token) out.
      connect(ssl, &QSslSocket::encrypted, this, [this] { sendUpgrade(); });
      connect(ssl, &QSslSocket::sslErrors, this,
              [this](const QList<QSslError>& errors) { certificateErrors_ = errors; });
    } else {
      socket_ = new QTcpSocket(this);
      connect(socket_, &QTcpSocket::connected, this, [this] { sendUpgrade(); });
    }
    socket_->setReadBufferSize(kSocketBufferBytes);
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
      writeFrame(ws_opcode::text, utf8);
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
      writeFrame(ws_opcode::close, {});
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
    if (!open_) {
      reader_.buffer() += socket_->readAll();
      if (!readHandshake()) return;
    }
    // A turn is already on its way: it takes these bytes too.
    if (readOnPosted_ && !draining_) return;
    readFrames();
  }

  // Hands over the frames read, a turn's share at a time: a backlog that arrives at a connect is
  // thousands of frames, and each starts its consumers' work on this thread. The rest follows from
  // the event loop, so that what else waits there runs in between. Bytes are taken from the socket
  // only as the frames before them are read: what waits stays in the socket (whose buffer is
  // bounded, so the peer waits too) rather than piling up here, where copying megabytes about
  // would itself hold the thread.
  void readFrames() {
    turn_.start();
    while (!finished_) {
      if (reader_.read(*this)) break;  // paused: the turn is spent
      if (socket_->bytesAvailable() == 0) return;
      reader_.buffer() += socket_->read(draining_ ? socket_->bytesAvailable() : kPullBytes);
      if (paused()) break;
    }
    if (finished_ || readOnPosted_) return;
    readOnPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          readOnPosted_ = false;
          if (!finished_) readFrames();
        },
        Qt::QueuedConnection);
  }

  // True once the channel is open; a refusal ends the channel.
  bool readHandshake() {
    QByteArray& buffer = reader_.buffer();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer.size() > limits_.maxHeadBytes) failHandshake(0, QStringLiteral("oversized upgrade reply"));
      return false;
    }
    const UpgradeVerdict verdict = checkUpgradeReply(buffer.left(end), key_);
    if (!verdict.accepted) {
      failHandshake(verdict.status, verdict.why);
      return false;
    }
    buffer.remove(0, end + 4);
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
    // A refusal or a close frame may still wait in the buffer, behind every frame not read yet.
    draining_ = true;
    onReadable();
    if (finished_) return;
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
    writeFrame(ws_opcode::ping, keepAlivePayload());
  }

  void writePing(const QByteArray& payload) override {
    if (isOpen() && !closeSent_) writeFrame(ws_opcode::ping, payload);
  }

  void writeFrame(quint8 opcode, const QByteArray& payload) {
    // What a gone peer left is still read (an answer to its close or ping has nowhere to go).
    if (draining_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    socket_->write(wsFrame(opcode, true, payload, randomBytes(4)));
  }

  // The frame reader's sink.
  void alive() override { awaitingPong_ = false; }
  void text(const QString& text) override { emit textReceived(text); }
  void dropped(const QString& why) override {
    log::debug(logCategory(), QStringLiteral("WebSocket frame dropped: %1").arg(why));
  }
  bool stopped() const override { return finished_; }
  bool paused() override { return !draining_ && turn_.nsecsElapsed() >= kReadTurn.count(); }
  void broken() override {
    log::debug(logCategory(), QStringLiteral("WebSocket to %1 failed: malformed frame length").arg(url_.host()));
    abort();
  }

  void control(quint8 opcode, const QByteArray& payload) override {
    if (opcode == ws_opcode::ping) {
      if (!closeSent_) writeFrame(ws_opcode::pong, payload);
    } else if (opcode == ws_opcode::pong) {
      notePong(payload);
    } else if (opcode == ws_opcode::close) {
      closeReceived_ = true;
      if (payload.size() >= 2) {
        closeCode_ = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(payload.constData()));
        closeReason_ = QString::fromUtf8(payload.mid(2));
      } else {
        closeCode_ = 1005;
      }
      if (!closeSent_) {
        closeSent_ = true;
        writeFrame(ws_opcode::close, payload.left(2));
      }
      socket_->disconnectFromHost();
    }
  }

  Clock& clock_;
  QUrl url_;
  HeaderList headers_;
  Millis pingInterval_;
  WsChannelLimits limits_;
  WsFrameReader reader_;
  QTcpSocket* socket_ = nullptr;
  QList<QSslError> certificateErrors_;
  QByteArray key_;
  bool closeSent_ = false;
  bool closeReceived_ = false;
  bool awaitingPong_ = false;
  TimerHandle pingTimer_;
  // The share of one turn of the event loop that handing over frames may take: the database hands
  // results back in turns as long in the same pass of the loop, and what else waits (a timer, an
  // input event) may wait two passes.
  static constexpr std::chrono::nanoseconds kReadTurn = std::chrono::milliseconds(1);
  // What the socket holds for us at most, and takes from it at a time.
  static constexpr qint64 kSocketBufferBytes = 1024 * 1024;
  static constexpr qint64 kPullBytes = 64 * 1024;
  QElapsedTimer turn_;
  bool readOnPosted_ = false;
  // The socket is gone: whatever it left is read at once.
  bool draining_ = false;
};

}  // namespace

std::unique_ptr<WsChannel> connectWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers,
                                            Millis pingInterval, WsChannelLimits limits,
                                            const std::optional<QSslConfiguration>& tls) {
  if (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")) {
    throw std::invalid_argument("WebSocket address must use ws or wss");
  }
  if (url.host().isEmpty()) throw std::invalid_argument("WebSocket address has no host");
  return std::make_unique<TcpWsChannel>(clock, url, headers, pingInterval, limits, tls);
}

}  // namespace ravok::network
