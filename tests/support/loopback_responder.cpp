/*
 * Plays an HTTP and WebSocket server on one listening port. Each accepted connection is peeked at
 * until a whole request has arrived; an upgrade is then either refused with a plain response or
 * handed over to a WebSocket server that does not listen itself, and any other request is
 * recorded, matched to a handler and answered. Each plain answer closes its connection. All of it
 * runs on the event loop through Qt signals, so a test has to keep the loop turning, and listen()
 * must come before the port or the URLs are of use.
 */
#include "support/loopback_responder.h"

#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace ravok::test {
namespace {

// The most bytes a connection may send without finishing its request head; it does not limit the
// body.
constexpr int kMaxHeader = 64 * 1024;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // Gives codes outside the table a phrase too, so a test can answer with a status not listed
      // here.
      return "Status";
  }
}

// Parses a complete request head; nullopt while incomplete.
std::optional<std::pair<HttpRequest, qsizetype>> parseHead(const QByteArray& data) {
  // The blank line ends the head. Until it has arrived nothing is parsed, and the caller tries
  // again on the next bytes.
  const qsizetype end = data.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  HttpRequest req;
  const QList<QByteArray> lines = data.left(end).split('\n');
  // Splitting at '\n' leaves a '\r' that trimmed() removes. "GET /a?x=1 HTTP/1.1" gives method
  // "GET", target "/a?x=1", path "/a" and query x=1. value() yields an empty string for a missing
  // part instead of failing.
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  req.method = first.value(0);
  req.target = first.value(1);
  const QUrl url(QString::fromUtf8(req.target));
  req.path = url.path(QUrl::FullyDecoded);
  req.query = QUrlQuery(url);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    // Skips lines with no colon or no name before it.
    if (colon <= 0) continue;
    // Names are stored in lower case, which HttpRequest::header relies on. A repeated header keeps
    // its last value.
    req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  // The length includes the four bytes of the blank line, so it is also the offset at which the
  // body starts.
  return std::make_pair(req, end + 4);
}

}  // namespace

HttpResponse HttpResponse::json(int status, const QJsonDocument& doc, int delayMs) {
  return json(status, doc.toJson(QJsonDocument::Compact), delayMs);
}

HttpResponse HttpResponse::json(int status, const QByteArray& rawJson, int delayMs) {
  HttpResponse r;
  r.status = status;
  r.body = rawJson;
  r.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
  r.delayMs = delayMs;
  return r;
}

HttpResponse HttpResponse::error(int status, const QString& code, const QString& message, const QJsonObject& details) {
  return json(status, QJsonDocument(QJsonObject{{"message", message}, {"code", code}, {"details", details}}));
}

LoopbackResponder::LoopbackResponder(QObject* parent)
    : QObject(parent),
      server_(std::make_unique<QTcpServer>()),
      wsServer_(QStringLiteral("loopback"), QWebSocketServer::NonSecureMode) {
  // This server gets its connections from onReadable through handleConnection, and signals here
  // once the WebSocket handshake is done.
  connect(&wsServer_, &QWebSocketServer::newConnection, this, &LoopbackResponder::onWebSocket);
}

LoopbackResponder::~LoopbackResponder() {
  for (auto& s : sockets_) {
    // Entries of sockets already deleted are null. The others are cut at once, without a closing
    // handshake.
    if (s) s->abort();
  }
}

bool LoopbackResponder::listen(std::optional<QSslConfiguration> tls) {
  tls_ = tls.has_value();
  if (tls) {
    // The socket reaches the queue only after a completed handshake.
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(*tls);
    // Counts attempts, including those whose handshake then fails; such connections never reach
    // onConnection, where the completed ones are counted.
    connect(server.get(), &QSslServer::startedEncryptionHandshake, this, [this] { ++tlsStarted_; });
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackResponder::onConnection);
  // Port 0 lets the system choose a free port; port() tells which.
  return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackResponder::port() const { return server_->serverPort(); }

QUrl LoopbackResponder::httpUrl(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port()).arg(path));
}

QUrl LoopbackResponder::wsUrl(const QString& path) const {
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "wss" : "ws").arg(port()).arg(path));
}

void LoopbackResponder::on(const QByteArray& method, const QString& path, Handler handler) {
  // Routes are tried in the order they were added, so the first of two with the same method and
  // path answers.
  routes_.append({method, path, std::move(handler)});
}

QList<HttpRequest> LoopbackResponder::requestsTo(const QString& path) const {
  QList<HttpRequest> out;
  for (const auto& r : requests_) {
    if (r.path == path) out.append(r);
  }
  return out;
}

QList<QWebSocket*> LoopbackResponder::sockets() const {
  QList<QWebSocket*> out;
  for (const auto& s : sockets_) {
    // A closed socket stays in the list, as null once deleted, so both the pointer and the state
    // are checked.
    if (s && s->state() == QAbstractSocket::ConnectedState) out.append(s);
  }
  return out;
}

void LoopbackResponder::sendText(const QString& text) {
  for (auto* s : sockets()) s->sendTextMessage(text);
}

void LoopbackResponder::closeSockets(QWebSocketProtocol::CloseCode code, const QString& reason) {
  for (auto* s : sockets()) s->close(code, reason);
}

void LoopbackResponder::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (tls_) ++tlsCompleted_;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    // The socket deletes itself when its connection ends. This connection has the socket as its
    // receiver, so it survives the disconnect(this) made on an upgrade.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A request may have come with the end of the handshake.
    if (socket->bytesAvailable() > 0) onReadable(socket);
  }
}

void LoopbackResponder::onReadable(QTcpSocket* socket) {
  // Only peek until the request is complete: an accepted upgrade hands the untouched bytes to the
  // WebSocket server.
  const QByteArray data = socket->peek(socket->bytesAvailable());
  // Without this limit, a peer that never ends its head would make every new piece be peeked at
  // again, at a growing size.
  if (data.size() > kMaxHeader && data.indexOf("\r\n\r\n") < 0) {
    socket->abort();
    return;
  }
  auto parsed = parseHead(data);
  if (!parsed) return;
  auto [request, headLength] = *parsed;

  if (request.header("upgrade").toLower() == "websocket") {
    // Upgrades are kept apart from `requests_`, whether accepted or refused.
    upgrades_.append(request);
    std::optional<HttpResponse> refusal;
    if (upgradeHandler_) refusal = upgradeHandler_(request);
    if (refusal) {
      socket->read(socket->bytesAvailable());
      answer(socket, *refusal);
      return;
    }
    // From here the bytes belong to the WebSocket server; were onReadable still connected, it
    // would go on treating them as HTTP.
    socket->disconnect(this);
    wsServer_.handleConnection(socket);
    return;
  }

  // A missing or unreadable length counts as 0, so the request is complete with its head.
  const qsizetype length = request.header("content-length").toLongLong();
  // With a head of 100 bytes and a length of 20, this waits until 120 bytes are there. Nothing has
  // been consumed yet, so the next readyRead parses the same request from its start.
  if (data.size() < headLength + length) return;
  socket->read(headLength + length);
  request.body = data.mid(headLength, length);
  // Recorded and signalled before the handler runs, so a handler already finds its own request in
  // requests().
  requests_.append(request);
  emit requestReceived(request);

  HttpResponse response;
  response.status = 404;
  bool routed = false;
  for (const auto& [method, path, handler] : routes_) {
    if (method == request.method && path == request.path) {
      response = handler(request);
      routed = true;
      break;
    }
  }
  if (!routed && handler_) response = handler_(request);
  answer(socket, response);
}

void LoopbackResponder::answer(QTcpSocket* socket, const HttpResponse& response) {
  // The peer may hang up during a delay, and the socket is then deleted; the guarded pointer turns
  // null and the answer is dropped. The response is captured by copy because the caller's own is
  // gone by then.
  QPointer<QTcpSocket> target(socket);
  auto write = [target, response] {
    if (!target) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (!response.omitLength) {
      // A body of 10 bytes with a claimed length of 20 is sent as it is, so the peer sees the
      // connection close 10 bytes early.
      out += "Content-Length: " + QByteArray::number(response.claimedLength.value_or(response.body.size())) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    out += response.body;
    target->write(out);
    // Closes only after the written bytes have gone out, unlike abort(). With `omitLength` this
    // close is what ends the body.
    target->disconnectFromHost();
  };
  if (response.delayMs > 0) {
    QTimer::singleShot(response.delayMs, this, write);
  } else {
    write();
  }
}

void LoopbackResponder::onWebSocket() {
  while (QWebSocket* ws = wsServer_.nextPendingConnection()) {
    // The socket starts as a child of the WebSocket server; from here the responder owns it.
    ws->setParent(this);
    sockets_.append(ws);
    connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
      texts_.append(text);
      emit textReceived(ws, text);
    });
    connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
    emit socketConnected(ws);
  }
}

}  // namespace ravok::test
