/*
 * Serves HTTP requests and WebSocket upgrades on one loopback port. The splitter peeks at the head
 * of each new connection and decides once who owns the socket. Upgrades go to the relay or the
 * SFU, or are refused on the raw socket; anything else is queued for the Qt HTTP server, whose
 * requests come back through `handleRequest` to `ServiceCore::handle`. The bytes must stay unread
 * until the handover, because the new owner parses the request from its start.
 */
#include "http_front.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include "relay.h"
#include "service_core.h"
#include "sfu.h"
#include "sfu_token.h"

namespace ravok::devservice {
namespace {

// Bounds what a connection may send before the blank line that ends its head; a longer unfinished
// head gets the connection aborted.
constexpr qsizetype kMaxHead = 64 * 1024;

// Used only for refused upgrades, whose status line is written by hand; a status not listed still
// gets a valid line with "Error".
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

// Reads the head of each new connection without consuming it, then routes the connection.
class UpgradeSplitter : public QTcpServer {
 public:
  UpgradeSplitter(ServiceCore& core, Relay& relay, Sfu& sfu, std::optional<QSslConfiguration> tls)
      : core_(core), relay_(relay), sfu_(sfu), tls_(std::move(tls)) {}

 protected:
  // Replaces the default of QTcpServer, which would queue the socket and announce it at once. Here
  // nothing is announced until `inspect` has seen the head. `secure` and `socket` are the same
  // object over TLS; otherwise `secure` is null.
  void incomingConnection(qintptr handle) override {
    QSslSocket* secure = tls_ ? new QSslSocket(this) : nullptr;
    QTcpSocket* socket = secure ? secure : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
      socket->deleteLater();
      return;
    }
    // Over TLS, readyRead only brings data that came after a completed handshake.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    // The socket itself is the receiver, so this cleanup outlives the `disconnect(this)` in
    // `inspect`.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (secure) {
      // Drops a connection whose handshake fails. Errors after encryption is up are left to
      // whoever owns the socket by then.
      connect(secure, &QSslSocket::errorOccurred, secure, [secure] {
        if (!secure->isEncrypted()) secure->abort();
      });
      secure->setSslConfiguration(*tls_);
      secure->startServerEncryption();
    }
  }

 private:
  // Runs on each arrival of data until the head is complete, starting over from the first byte,
  // which `peek` allows because it consumes nothing.
  void inspect(QTcpSocket* socket) {
    const QByteArray data = socket->peek(socket->bytesAvailable());
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
      if (data.size() > kMaxHead) socket->abort();
      return;
    }
    HttpCall call;
    // Trimming takes off the '\r' that splitting at '\n' leaves. `value()` gives an empty text for
    // a missing part, so a malformed request line yields an empty path rather than an access out
    // of range.
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    call.method = first.value(0).toUpper();
    const QUrl target(QString::fromLatin1(first.value(1)));
    call.path = target.path(QUrl::FullyEncoded);
    call.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Names are lowercased, so the lookups below must be lowercase too. A line without a colon,
      // or with nothing before it, is skipped.
      if (colon > 0) call.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // From here the socket belongs to someone else. Without this, the `readyRead` emitted below
    // and all later data would run `inspect` again.
    socket->disconnect(this);

    if (call.headers.value("upgrade").toLower() != "websocket") {
      // Ordinary HTTP: the HTTP server takes the connection with its unread request.
      addPendingConnection(socket);
      emit newConnection();
      // The request has already arrived, so no further signal may come to wake the HTTP server.
      // The call is queued to run after the server has taken the connection, and is dropped if the
      // socket is destroyed first.
      QMetaObject::invokeMethod(
          socket, [socket] { emit socket->readyRead(); }, Qt::QueuedConnection);
      return;
    }
    const bool toSfu = call.path == QLatin1String("/rtc");
    // A bot program proves its key on the socket itself.
    if (call.path == QLatin1String("/v1/bots/ws")) {
      relay_.adoptBot(socket);
      return;
    }
    std::optional<QString> sfuRefusal;
    if (toSfu) {
      sfuRefusal = sfu_.refusal(sfuTokenOf(call.query, call.headers.value("authorization")));
    }
    // An ApiError refuses and a Caller admits. For the SFU the empty Caller only marks success;
    // neither `adopt` is given it.
    std::variant<ApiError, Caller> admission =
        toSfu
            ? (sfuRefusal ? std::variant<ApiError, Caller>(ApiError{401, QStringLiteral("INVALID_TOKEN"), *sfuRefusal})
                          : std::variant<ApiError, Caller>(Caller{}))
        : call.path == QLatin1String("/v1/ws")
            ? core_.admitSocket(call, QUrlQuery(target).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded))
            : std::variant<ApiError, Caller>(
                  ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such socket")});
    if (const auto* refusal = std::get_if<ApiError>(&admission)) {
      const QByteArray body = QJsonDocument(refusal->body()).toJson(QJsonDocument::Compact);
      // The request was only peeked at, and no other owner will read it, so it is discarded here.
      socket->read(socket->bytesAvailable());
      socket->write("HTTP/1.1 " + QByteArray::number(refusal->status) + ' ' + reasonPhrase(refusal->status) +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      // Closes only after the pending bytes are written, so the refusal still goes out; `abort`
      // would drop it.
      socket->disconnectFromHost();
      return;
    }
    if (toSfu) {
      sfu_.adopt(socket);
    } else {
      relay_.adopt(socket);
    }
  }

  ServiceCore& core_;
  Relay& relay_;
  Sfu& sfu_;
  std::optional<QSslConfiguration> tls_;
};

HttpFront::HttpFront(ServiceCore& core, Relay& relay, Sfu& sfu, std::optional<QSslConfiguration> tls, QObject* parent)
    : QAbstractHttpServer(parent),
      core_(core),
      sfu_(sfu),
      splitter_(new UpgradeSplitter(core, relay, sfu, std::move(tls))) {
  splitter_->setParent(this);
}

HttpFront::~HttpFront() = default;

// Listening comes first, since `bind` expects a server that already listens. On failure nothing is
// bound and false is returned. With port 0 the system picks one, which `port()` then reports.
bool HttpFront::listenOn(quint16 port) {
  if (!splitter_->listen(QHostAddress::LocalHost, port)) return false;
  bind(splitter_);
  return true;
}

quint16 HttpFront::port() const { return splitter_->serverPort(); }

// Stops new connections only; those already accepted stay open.
void HttpFront::close() { splitter_->close(); }

// Turns Qt's request into the same `HttpCall` that the splitter builds for upgrades, so the core
// sees one form. It returns true on every path, as the core's reply covers unknown routes too.
bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  HttpCall call;
  const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
  // The enum key is spelled like "Get", so it is uppercased to "GET" to match the method of a raw
  // request line.
  call.method = QByteArray(methods.valueToKey(static_cast<int>(request.method()))).toUpper();
  call.path = request.url().path(QUrl::FullyEncoded);
  call.query = request.query();
  for (const auto& [name, value] : request.headers()) call.headers.insert(name.toLower(), value);
  call.body = request.body();
  QHttpServerResponder responder = makeResponder(request, socket);
  // A LiveKit client that could not open "/rtc" asks here why, with the same token and query.
  if (call.path == QLatin1String("/rtc/validate")) {
    const std::optional<QString> why = sfu_.refusal(sfuTokenOf(call.query, call.headers.value("authorization")));
    responder.write(why ? why->toUtf8() : QByteArray("success"), QByteArrayLiteral("text/plain; charset=utf-8"),
                    why ? QHttpServerResponder::StatusCode::Unauthorized : QHttpServerResponder::StatusCode::Ok);
    return true;
  }
  const ApiReply reply = core_.handle(call);
  const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
  // JSON replies take the short way. Raw bytes and 304 are written piece by piece, since a 304
  // must not carry a body; without raw bytes it goes out with length 0.
  if (!reply.raw && reply.status != 304) {
    responder.write(QJsonDocument(reply.body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                    status);
    return true;
  }
  const QByteArray body = reply.raw.value_or(QByteArray());
  responder.writeStatusLine(status);
  for (const auto& [name, value] : reply.headers) responder.writeHeader(name, value);
  if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeBody(body);
  return true;
}

// Required by the base class, but left empty because `handleRequest` leaves no request unanswered.
void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

}  // namespace ravok::devservice
