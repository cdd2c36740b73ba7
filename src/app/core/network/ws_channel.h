#pragma once
// A client WebSocket channel of our own over a TCP (or TLS) socket. Qt's QWebSocket does not tell
// why an upgrade was refused, and the service answers with meaningful HTTP statuses (426: the app
// is too old, 429: too many connects). Owning the opening handshake gives us that status; owning
// the framing lets a bad frame be dropped without ending the connection.
//
// Over wss the upgrade request, which carries the access token, is written only once the TLS
// handshake has verified the service's certificate; a certificate that does not verify fails the
// handshake (`handshakeFailed` with no status), logged once with its reason, and nothing is sent.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>
#include <utility>

#include "core/base/cancellation.h"
#include "core/base/clock.h"
#include "core/network/api_headers.h"
#include "core/network/service_tls.h"

class QTcpSocket;

namespace ravok::network {

class WsChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Writes one text frame; ignored unless open.
  virtual void sendText(const QByteArray& utf8) = 0;
  // Closes the outbound side without a close code; `finished` follows once the peer answered
  // (or at once when the handshake has not completed).
  virtual void close() = 0;
  // Drops the connection at once.
  virtual void abort() = 0;

  // The opening handshake completed and the channel has not finished.
  bool isOpen() const { return open_ && !finished_; }
  bool isFinished() const { return finished_; }
  // Cancelled when the channel finishes.
  CancellationToken finishedToken() const { return finishedSource_.token(); }
  // HTTP status of a refused upgrade (0 when the failure had none).
  int upgradeStatus() const { return upgradeStatus_; }
  int closeCode() const { return closeCode_; }
  const QString& closeReason() const { return closeReason_; }

 signals:
  void ready();
  // The opening handshake failed; upgradeStatus() tells the HTTP status, if any.
  void handshakeFailed();
  void textReceived(const QString& text);
  // Emitted once, after which nothing else is emitted.
  void finished();

 protected:
  void markOpen() {
    open_ = true;
    emit ready();
  }
  void markFinished() {
    if (finished_) return;
    finished_ = true;
    finishedSource_.cancel();
    emit finished();
  }

  bool open_ = false;
  bool finished_ = false;
  int upgradeStatus_ = 0;
  int closeCode_ = 0;
  QString closeReason_;
  CancellationSource finishedSource_;
};

// Limits of the channel that tests shrink.
struct WsChannelLimits {
  qsizetype maxMessageBytes = 1024 * 1024;
  qsizetype maxHeadBytes = 16 * 1024;
};

// Opens a client channel to `url` (ws or wss) with the given upgrade headers and protocol pings every
// `pingInterval`; a peer that answers no ping for a whole interval is dropped. A wss peer is checked
// against `tls`. The channel is owned by the caller (deleteLater once finished).
std::unique_ptr<WsChannel> connectWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers,
                                            Millis pingInterval = Millis(10000), WsChannelLimits limits = {},
                                            const QSslConfiguration& tls = appServiceTlsConfiguration());

}  // namespace ravok::network
