#pragma once
// The SFU's signalling connection: binary protocol-buffer messages (livekit.SignalRequest out,
// livekit.SignalResponse in) over one WebSocket to `<url>/rtc?access_token=…`. connect() completes
// with the join reply (or, when resuming, the reconnect reply); pings keep the connection checked
// at the interval the SFU asked for, and a missing pong counts as a lost connection. Over TLS the
// SFU's certificate is checked against the TLS settings it is given (the app's, which trust what
// the service's clients trust); one that does not verify fails the connect before the token leaves.
//
// Threads: main thread only; responses and the close are handed on from the event loop.
// Failures: connect() throws std::runtime_error ("the SFU refused the connection: 401", "the SFU
// did not answer in time"). A message that does not parse closes the connection with a protocol
// error and reports "malformed signal message"; the client never crashes on what the SFU sends.
// After close() nothing more is reported.

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QWebSocket>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "livekit/signal.pb.h"

namespace ravok::callmedia {

// Completes true once `done` holds (checked every 5 ms), false after `timeout`.
QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout);

class SignalClient : public QObject {
  Q_OBJECT
 public:
  explicit SignalClient(QSslConfiguration tls, QObject* parent = nullptr);
  ~SignalClient() override;

  struct Resume {
    QString participantSid;
  };
  // Opens the connection. A resume asks the SFU to keep the session and answers with its
  // reconnect reply (JoinResponse left empty then).
  struct Joined {
    livekit::JoinResponse join;
    livekit::ReconnectResponse reconnect;
  };
  QCoro::Task<Joined> connect(QString url, QString token, bool autoSubscribe, std::optional<Resume> resume,
                              std::chrono::milliseconds timeout);
  bool isOpen() const;
  // False when the connection is not open.
  bool send(const livekit::SignalRequest& request);
  // Closes without reporting; a leave is sent first when `leave` is set.
  void close(bool leave);

  // Every response after the join reply, in order: those that arrive before deliver() is called
  // are kept for it (a connect completes from the event loop, after more may have come).
  std::function<void(const livekit::SignalResponse&)> onResponse;
  void deliver();
  // The connection ended other than by close(): the socket closed, a message was malformed, or
  // pongs stopped.
  std::function<void(const QString& why)> onLost;

 private:
  void received(const QByteArray& bytes);
  void lose(const QString& why);
  void startPings(int intervalSeconds, int timeoutSeconds);

  QSslConfiguration tls_;
  QPointer<QWebSocket> socket_;
  QTimer pingTimer_;
  qint64 lastPong_ = 0;
  int pingTimeoutMs_ = 0;
  bool joined_ = false;
  bool firstTaken_ = false;
  bool delivering_ = false;
  QList<livekit::SignalResponse> backlog_;
  std::function<void(const livekit::SignalResponse&)> firstReply_;
};

}  // namespace ravok::callmedia
