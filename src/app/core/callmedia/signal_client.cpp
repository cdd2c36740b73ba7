/*
 * Carries protocol-buffer messages to and from the SFU over one WebSocket at a time. connect()
 * opens the socket and waits for the first reply, which received() passes to it through
 * `firstReply_`; later replies collect in a backlog until deliver() opens the way to `onResponse`.
 * A connection ends through lose(), which reports, or close(), which does not. Both clear
 * `socket_` first, and the socket's handlers compare themselves with it, so a socket that was
 * replaced has no further say.
 */
#include "core/callmedia/signal_client.h"

#include <QPointer>

#include <QDateTime>
#include <QUrlQuery>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"

namespace ravok::callmedia {

namespace {
constexpr int kProtocolVersion = 15;
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;
}  // namespace

// Polls on the event loop. `done` is tested before the clock, so a condition that already holds
// succeeds even with a timeout of 0. The steady clock keeps changes of the system time out of it.
QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) co_return false;
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  }
  co_return true;
}

SignalClient::SignalClient(QSslConfiguration tls, QObject* parent) : QObject(parent), tls_(std::move(tls)) {
  QObject::connect(&pingTimer_, &QTimer::timeout, this, [this] {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With a timeout of 15 s, a pong 15000 ms old still passes and one 15001 ms old ends the
    // connection. It is tested when the timer fires, so a loss shows up to one interval late. A
    // timeout of 0 turns the test off.
    if (pingTimeoutMs_ > 0 && now - lastPong_ > pingTimeoutMs_) {
      lose(QStringLiteral("the SFU stopped answering pings"));
      return;
    }
    livekit::SignalRequest ping;
    ping.mutable_ping_req()->set_timestamp(now);
    send(ping);
  });
}

SignalClient::~SignalClient() { close(false); }

bool SignalClient::isOpen() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

QCoro::Task<SignalClient::Joined> SignalClient::connect(QString url, QString token, bool autoSubscribe,
                                                        std::optional<Resume> resume,
                                                        std::chrono::milliseconds timeout) {
  // An earlier connection is dropped without a report before the new one is set up.
  close(false);
  QUrl address(url.endsWith(QLatin1Char('/')) ? url + QStringLiteral("rtc") : url + QStringLiteral("/rtc"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("access_token"), token);
  query.addQueryItem(QStringLiteral("auto_subscribe"), autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
  query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocolVersion));
  query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
  if (resume) {
    query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("sid"), resume->participantSid);
  }
  address.setQuery(query);

  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  socket->setSslConfiguration(tls_);
  socket_ = socket;
  // What belongs to the connection before is reset, so that its unread responses do not reach the
  // handlers of this one.
  joined_ = false;
  firstTaken_ = false;
  delivering_ = false;
  backlog_.clear();

  // The first reply settles connect(); it is a join, a reconnect or a leave.
  auto reply = std::make_shared<std::optional<livekit::SignalResponse>>();
  auto failure = std::make_shared<QString>();
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
    if (socket == socket_) received(bytes);
  });
  // The protocol is binary here, so a text message ends the connection as malformed.
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket] {
    if (socket == socket_) lose(QStringLiteral("malformed signal message"));
  });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
    if (socket != socket_) return;
    QString reason = socket->closeReason();
    // A refused upgrade (401 for a bad token) shows only in the error text.
    if (reason.isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError) reason = socket->errorString();
    lose(reason.isEmpty() ? QStringLiteral("the signalling connection closed") : reason);
  });
  bool settled = false;
  firstReply_ = [reply, &settled](const livekit::SignalResponse& response) {
    *reply = response;
    settled = true;
  };
  // The owner's handler is set aside during the wait: a loss now settles connect() and becomes its
  // exception. It is put back once the wait is over.
  auto lostBefore = onLost;
  onLost = [failure, &settled](const QString& why) {
    *failure = why;
    settled = true;
  };
  socket->open(QNetworkRequest(address));
  QPointer<SignalClient> self(this);
  // Also ends the wait when the client is destroyed; `this` must not be touched after that, which
  // is why `self` is tested first.
  const std::function<bool()> isSettled = [&settled, self] { return settled || !self; };
  const bool inTime = co_await waitUntil(isSettled, timeout);
  // Its owner may have let this client go meanwhile.
  if (!self) throw std::runtime_error("the connection was closed");
  if (!inTime) settled = false;
  firstReply_ = nullptr;
  onLost = lostBefore;
  if (!settled) {
    close(false);
    throw std::runtime_error("the SFU did not answer in time");
  }
  // Settled without a reply means that the connection was lost, and `failure` holds the reason.
  if (!reply->has_value()) {
    close(false);
    throw std::runtime_error(("the SFU refused the connection: " + *failure).toStdString());
  }
  // The reply came, but the connection was lost or closed before the coroutine resumed, which can
  // take a polling step of 5 ms.
  if (socket != socket_) throw std::runtime_error("the connection was closed");
  const livekit::SignalResponse& first = **reply;
  Joined joined;
  // The reply must fit the question: a join for a new session, a reconnect for a resumed one.
  // Either in the other's place is refused below.
  if (first.has_join() && !resume) {
    joined.join = first.join();
    startPings(joined.join.ping_interval(), joined.join.ping_timeout());
  } else if (first.has_reconnect() && resume) {
    joined.reconnect = first.reconnect();
    // A resumed session uses a fixed 5 s interval and 15 s timeout, not values taken from the
    // reply.
    startPings(5, 15);
  } else {
    close(false);
    throw std::runtime_error(first.has_leave() ? "the SFU turned the connection away"
                                               : "the SFU answered the connection with an unexpected message");
  }
  joined_ = true;
  co_return joined;
}

// The backlog is handed on from the event loop, not within this call. If A and B are waiting and C
// arrives before that, received() sees a backlog and appends C, so the order stays A, B, C.
// Nothing is handed on if the socket has changed by then.
void SignalClient::deliver() {
  delivering_ = true;
  QPointer<QWebSocket> socket = socket_;
  QMetaObject::invokeMethod(
      this,
      [this, socket] {
        // Each is handed on by itself: a handler may close the connection on the way.
        while (socket && socket == socket_ && !backlog_.isEmpty() && onResponse) onResponse(backlog_.takeFirst());
      },
      Qt::QueuedConnection);
}

void SignalClient::startPings(int intervalSeconds, int timeoutSeconds) {
  // Starts the timeout from now, as no pong has come yet.
  lastPong_ = QDateTime::currentMSecsSinceEpoch();
  pingTimeoutMs_ = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0;
  if (intervalSeconds > 0) pingTimer_.start(intervalSeconds * 1000);
}

// True means the message was passed to the socket, not that the SFU has received it.
bool SignalClient::send(const livekit::SignalRequest& request) {
  if (!isOpen()) return false;
  std::string bytes;
  if (!request.SerializeToString(&bytes)) return false;
  socket_->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
  return true;
}

void SignalClient::received(const QByteArray& bytes) {
  livekit::SignalResponse response;
  // An empty message parses without error but has no kind set, so it is tested for separately.
  if (!response.ParseFromArray(bytes.constData(), int(bytes.size())) ||
      response.message_case() == livekit::SignalResponse::MESSAGE_NOT_SET) {
    lose(QStringLiteral("malformed signal message"));
    return;
  }
  if (response.has_pong_resp() || response.has_pong()) lastPong_ = QDateTime::currentMSecsSinceEpoch();
  if (!firstTaken_) {
    // The first response is used up here even if nobody waits for it any more, and does not go to
    // `onResponse`.
    firstTaken_ = true;
    if (firstReply_) firstReply_(response);
    return;
  }
  // While older responses wait, a new one must queue behind them to keep the order.
  if (!delivering_ || !onResponse || !backlog_.isEmpty()) {
    backlog_.append(response);
    return;
  }
  onResponse(response);
}

// Runs from the socket's own signals, hence deleteLater(). With `socket_` cleared, a second call
// for the same connection returns at once, so a loss is reported once.
void SignalClient::lose(const QString& why) {
  if (!socket_) return;
  log::debug(logCategory(), QStringLiteral("the signalling connection ended: ") + why);
  QWebSocket* socket = socket_;
  socket_ = nullptr;
  pingTimer_.stop();
  // Closing would otherwise raise `disconnected` and lead back here.
  socket->disconnect(this);
  socket->close(why.startsWith(QLatin1String("malformed")) ? QWebSocketProtocol::CloseCodeProtocolError
                                                           : QWebSocketProtocol::CloseCodeNormal,
                why);
  socket->deleteLater();
  if (onLost) {
    // Copied now, so the report goes to the handler in place when the connection was lost, even if
    // `onLost` is changed before the event loop runs it. With `this` as context it is dropped if
    // the client is destroyed first.
    auto report = onLost;
    QMetaObject::invokeMethod(
        this, [report, why] { report(why); }, Qt::QueuedConnection);
  }
}

void SignalClient::close(bool leave) {
  if (!socket_) return;
  if (leave) {
    livekit::SignalRequest request;
    request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    send(request);
    // Pushes the leave out before the socket is closed below.
    socket_->flush();
  }
  QWebSocket* socket = socket_;
  socket_ = nullptr;
  pingTimer_.stop();
  // Detached before closing, so that this end is not taken for a loss and reported.
  socket->disconnect(this);
  socket->close();
  socket->deleteLater();
}

}  // namespace ravok::callmedia
