#pragma once
// A client WebSocket channel of our own over a TCP (or TLS) socket. Qt's QWebSocket does not tell
// why an upgrade was refused, and the service answers with meaningful HTTP statuses (426: the app
// is too old, 429: too many connects). Owning the opening handshake gives us that status; owning
// the framing lets a bad frame be dropped without ending the connection.
//
// Over wss the upgrade request, which carries the access token, is written only once the TLS
// handshake has verified the service's certificate; a certificate that does not verify fails the
// handshake (`handshakeFailed` with no status), logged once with its reason, and nothing is sent.
//
// Owning the pings lets a caller learn that the peer has read what was written: a frame handed to
// the socket may still sit in this process's write buffer, and is lost with it when the process
// dies, while a ping written after it and answered proves the peer read both (TCP keeps their
// order).
//
// Text frames are handed over a few milliseconds' worth per turn of the event loop, the rest from
// the next turn, in order: a backlog that arrives at a connect no longer holds the thread for all
// of it at once. Main thread only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/cancellation.h"
#include "core/base/clock.h"
#include "core/network/api_headers.h"
#include "core/network/service_tls.h"

class QTcpSocket;

namespace ravok::network {

namespace detail {
// One caller waiting for its frames to be confirmed; settled once, resumed from the event loop.
struct WriteConfirmation {
  std::optional<bool> result;
  std::coroutine_handle<> waiter;
  void settle(bool confirmed);
};
}  // namespace detail

class WsChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Callers still waiting for a confirmation get false.
  ~WsChannel() override;

  // Writes one text frame; ignored unless open.
  virtual void sendText(const QByteArray& utf8) = 0;
  // Closes the outbound side without a close code; `finished` follows once the peer answered
  // (or at once when the handshake has not completed).
  virtual void close() = 0;
  // Drops the connection at once.
  virtual void abort() = 0;

  // Completes true once the peer has answered a ping written after every text frame written on
  // this channel so far (at once when those are confirmed already); false when the channel is not
  // open, or finishes or goes before the answer. Callers share pings: while one is unanswered,
  // later callers wait for the next, written when it is answered, so a burst of frames costs at
  // most two round trips however many callers wait. The caller resumes from the event loop and
  // may outlive the channel.
  QCoro::Task<bool> confirmWrites();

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
    settleConfirmations(false);
    emit finished();
  }

  // Writes a ping carrying `payload`; the peer's answer goes to notePong.
  virtual void writePing(const QByteArray& payload) = 0;
  // Called by the implementation for every text frame it writes and every pong it reads.
  void noteTextWritten() { ++written_; }
  void notePong(const QByteArray& payload);
  // What a keep-alive ping should carry: the unanswered confirmation ping's payload, so that a
  // peer that answers only the newest of several pings still answers it.
  QByteArray keepAlivePayload() const;

  bool open_ = false;
  bool finished_ = false;
  int upgradeStatus_ = 0;
  int closeCode_ = 0;
  QString closeReason_;
  CancellationSource finishedSource_;

 private:
  struct Waiting {
    quint64 written = 0;
    std::shared_ptr<detail::WriteConfirmation> confirmation;
  };
  struct ConfirmPing {
    quint64 id = 0;
    quint64 covers = 0;  // the text frames written before it
  };
  void writeConfirmPing();
  void settleConfirmations(bool confirmed);

  quint64 written_ = 0;
  quint64 confirmed_ = 0;
  quint64 pings_ = 0;
  std::optional<ConfirmPing> confirmPing_;
  std::vector<Waiting> waiting_;
};

// Limits of the channel that tests shrink.
struct WsChannelLimits {
  qsizetype maxMessageBytes = 1024 * 1024;
  qsizetype maxHeadBytes = 16 * 1024;
};

// Opens a client channel to `url` (ws or wss) with the given upgrade headers and protocol pings every
// `pingInterval`; a peer that answers no ping for a whole interval is dropped. A wss peer is checked
// against `tls` (none: the app's, taken only for a wss address). The channel is owned by the caller
// (deleteLater once finished).
std::unique_ptr<WsChannel> connectWsChannel(Clock& clock, const QUrl& url, const HeaderList& headers,
                                            Millis pingInterval = Millis(10000), WsChannelLimits limits = {},
                                            const std::optional<QSslConfiguration>& tls = std::nullopt);

}  // namespace ravok::network
