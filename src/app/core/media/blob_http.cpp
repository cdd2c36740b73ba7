/*
 * Carries a request to the store as a series of hops, each on a fresh connection: connect, write
 * the head, send the body, parse the answer's head, hand a 2xx body to the sink. AnswerReader sits
 * between the socket and both parsers, so body bytes that arrive together with the head stay in
 * its buffer and come out first. The order matters: the head decides how the body is framed, and
 * the status decides whether it is read. A redirect starts again with a new socket and the request
 * body from offset 0.
 */
#include "core/media/blob_http.h"

#include <QMetaEnum>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>
#include <optional>

#include "core/media/blob_transport.h"

namespace ravok::media {

namespace {

// What moves between the socket and the body at once, and how much may wait in the socket unsent.
constexpr qint64 kPiece = 1 << 20;
constexpr qint64 kSendAhead = 4 << 20;
// What the socket takes from the connection ahead of the body's reader: memory stays bounded
// however fast the store sends.
constexpr qint64 kReadAhead = 4 << 20;
// Bounds an unfinished line: AnswerReader::line gives up once it holds more than this without a
// CRLF. Chunk size lines and trailers go through the same check.
constexpr qsizetype kMaxHeadLine = 16 * 1024;
constexpr int kMaxHeadLines = 200;
// Five redirects mean at most six requests; the sixth answer is returned as it is, even if it
// redirects again.
constexpr int kMaxRedirects = 5;

// Turns the socket's last error into an exception without a status, so it belongs after a socket
// call that failed. A timeout of 60000 ms reads as 60 seconds; other errors appear under their
// enum name.
[[noreturn]] void failOn(const QAbstractSocket& socket, const QUrl& url, int inactivityMs) {
  if (socket.error() == QAbstractSocket::SocketTimeoutError) {
    throw BlobTransferFailed(
        QStringLiteral("no data moved for %1 seconds (%2)").arg(inactivityMs / 1000).arg(withoutQuery(url)),
        std::nullopt);
  }
  // valueToKey gives null for a value outside the enum, hence the fallback text.
  const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socket.error());
  throw BlobTransferFailed(
      QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name ? name : "network error"), withoutQuery(url)),
      std::nullopt);
}

[[noreturn]] void malformed(const QUrl& url, std::optional<int> status = std::nullopt) {
  throw BlobTransferFailed(QStringLiteral("the bucket's answer is malformed (%1)").arg(withoutQuery(url)), status);
}

// Returns a connected socket, owned by the caller, or throws. The scheme is checked before any
// socket exists, and the read buffer is bounded before connecting so that no data can arrive
// unbounded.
std::unique_ptr<QTcpSocket> connectTo(const QUrl& url, const QSslConfiguration& tls, int inactivityMs) {
  const bool secure = url.scheme() == QLatin1String("https");
  if (!secure && url.scheme() != QLatin1String("http")) {
    throw BlobTransferFailed(QStringLiteral("ProtocolUnknownError (%1)").arg(withoutQuery(url)), std::nullopt);
  }
  const quint16 port = quint16(url.port(secure ? 443 : 80));
  if (secure) {
    auto socket = std::make_unique<QSslSocket>();
    socket->setReadBufferSize(kReadAhead);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(url.host(), port);
    // Covers both the TCP connection and the handshake. No certificate error is ignored here, so
    // one makes the wait fail before a byte of the request is written.
    if (!socket->waitForEncrypted(inactivityMs)) failOn(*socket, url, inactivityMs);
    return socket;
  }
  auto socket = std::make_unique<QTcpSocket>();
  socket->setReadBufferSize(kReadAhead);
  socket->connectToHost(url.host(), port);
  if (!socket->waitForConnected(inactivityMs)) failOn(*socket, url, inactivityMs);
  return socket;
}

// Builds the head from the current hop's URL, not request.url, since the two differ after a
// redirect. Path and query stay percent-encoded, as raw spaces or line breaks would break the
// request line.
QByteArray requestHead(const BlobHttpRequest& request, const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  // QUrl gives an IPv6 host without its brackets; they are put back so that the port's colon stays
  // distinct: ::1 with port 9000 becomes [::1]:9000.
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() != -1) host += ':' + QByteArray::number(url.port());
  // The identity encoding keeps the received bytes and the announced length those of the blob
  // itself. Closing after the answer lets a body without a length end with the connection.
  QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
  // A length of 0 still sends Content-Length: 0; the value -1 leaves both headers out.
  if (request.bodyLength >= 0) {
    head += "Content-Type: " + request.contentType + "\r\nContent-Length: " + QByteArray::number(request.bodyLength) +
            "\r\n";
  }
  return head + "\r\n";
}

// The answer's bytes: what the head left over first, then the socket's.
class AnswerReader {
 public:
  // Keeps references to the socket and the URL, so both must outlive the reader.
  AnswerReader(QTcpSocket& socket, const QUrl& url, int inactivityMs)
      : socket_(socket), url_(url), inactivityMs_(inactivityMs) {}

  // Up to `size` bytes into `into`; 0 once the connection has ended.
  qint64 read(char* into, qint64 size) {
    // Held bytes came before anything still in the socket, so they must be used up first or the
    // body would be out of order. A call may return less than asked.
    if (held_.size() > 0) {
      const qint64 n = std::min<qint64>(size, held_.size());
      std::memcpy(into, held_.constData(), std::size_t(n));
      held_.remove(0, qsizetype(n));
      return n;
    }
    if (!waitForBytes()) return 0;
    const qint64 n = socket_.read(into, std::min(size, socket_.bytesAvailable()));
    if (n < 0) failOn(socket_, url_, inactivityMs_);
    return n;
  }

  // The next line without its CRLF; nullopt when the connection ends first.
  std::optional<QByteArray> line() {
    // Takes in whatever the socket has, often past the line's end; the surplus stays in held_ for
    // the next line() or read().
    for (;;) {
      const qsizetype end = held_.indexOf("\r\n");
      if (end >= 0) {
        QByteArray line = held_.left(end);
        held_.remove(0, end + 2);
        return line;
      }
      if (held_.size() > kMaxHeadLine) malformed(url_);
      if (!waitForBytes()) return std::nullopt;
      held_ += socket_.read(socket_.bytesAvailable());
    }
  }

 private:
  // True when bytes can be read, false when the connection has ended; a stall throws. Buffered
  // bytes are checked before the state, because a peer that has closed may have left the end of
  // its answer in the buffer.
  bool waitForBytes() {
    if (socket_.bytesAvailable() > 0) return true;
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    if (socket_.waitForReadyRead(inactivityMs_)) return true;
    // The wait can also fail because the peer closed, so bytes are looked for once more before the
    // error is judged.
    if (socket_.bytesAvailable() > 0) return true;
    if (socket_.error() == QAbstractSocket::RemoteHostClosedError ||
        socket_.state() != QAbstractSocket::ConnectedState) {
      return false;
    }
    failOn(socket_, url_, inactivityMs_);
  }

  QTcpSocket& socket_;
  const QUrl& url_;
  int inactivityMs_;
  QByteArray held_;
};

// Writes the body, stopping early when the store has answered already (a refusal need not wait
// for the rest of the body). False when the connection ended before the whole body left.
bool sendBody(QTcpSocket& socket, const BlobHttpRequest& request, const QUrl& url, int inactivityMs) {
  QByteArray piece(qsizetype(std::min(kPiece, std::max<qint64>(request.bodyLength, 1))), Qt::Uninitialized);
  // Waits until no more than `limit` bytes are unsent. It gives false when an answer has begun to
  // arrive or the connection broke, and throws when nothing moves in time.
  const auto drain = [&](qint64 limit) {
    while (socket.bytesToWrite() > limit) {
      if (socket.bytesAvailable() > 0) return false;
      if (!socket.waitForBytesWritten(inactivityMs)) {
        if (socket.error() == QAbstractSocket::SocketTimeoutError) failOn(socket, url, inactivityMs);
        return false;
      }
    }
    return true;
  };
  for (qint64 sent = 0; sent < request.bodyLength;) {
    if (socket.bytesAvailable() > 0) return false;
    const qint64 n = request.body(sent, piece.data(), std::min<qint64>(piece.size(), request.bodyLength - sent));
    if (n <= 0) throw BlobTransferFailed(QStringLiteral("the upload's source ended early"), std::nullopt);
    // From here the bytes sit in the socket's buffer. With 1 MiB pieces, a fifth one can bring the
    // unsent bytes to 5 MiB, and drain then waits until 4 MiB or less remain.
    if (socket.write(piece.constData(), n) != n) return false;
    sent += n;
    if (!drain(kSendAhead)) return false;
  }
  // Nothing may be left waiting before the answer is read. False is not a failure in itself:
  // exchangeOnce looks at it only when no answer can be parsed.
  return drain(0);
}

struct Head {
  int status = 0;
  qint64 length = -1;
  bool chunked = false;
  QByteArray etag;
  QByteArray location;
};

// Parses heads until one has a status of 200 or more. A connection that ends before a status line
// is reported as closed; one that ends inside the headers is malformed.
Head readHead(AnswerReader& reader, const QUrl& url) {
  for (;;) {
    const std::optional<QByteArray> statusLine = reader.line();
    if (!statusLine) {
      throw BlobTransferFailed(QStringLiteral("RemoteHostClosedError (%1)").arg(withoutQuery(url)), std::nullopt);
    }
    const QList<QByteArray> words = statusLine->split(' ');
    bool ok = false;
    Head head;
    // value() gives an empty array for a missing word, so a line without a status fails the number
    // check instead of reading out of range.
    head.status = words.value(1).toInt(&ok);
    if (!words.value(0).startsWith("HTTP/1.") || !ok || head.status < 100 || head.status > 999) malformed(url);
    for (int count = 0;; ++count) {
      const std::optional<QByteArray> line = reader.line();
      // Counting from 0, 200 header lines and the empty line after them pass; one more header is
      // refused.
      if (!line || count > kMaxHeadLines) malformed(url, head.status);
      if (line->isEmpty()) break;
      const qsizetype colon = line->indexOf(':');
      if (colon <= 0) malformed(url, head.status);
      const QByteArray name = line->left(colon).trimmed().toLower();
      const QByteArray value = line->mid(colon + 1).trimmed();
      if (name == "content-length") {
        head.length = value.toLongLong(&ok);
        if (!ok || head.length < 0) malformed(url, head.status);
      } else if (name == "transfer-encoding") {
        head.chunked = value.toLower().endsWith("chunked");
      } else if (name == "etag") {
        head.etag = value;
      } else if (name == "location") {
        head.location = value;
      }
    }
    // Chunk framing wins over a Content-Length sent beside it, so the length counts as unknown and
    // is not compared with the bytes received.
    if (head.chunked) head.length = -1;
    if (head.status >= 200) return head;  // 1xx: an interim answer, the real one follows
  }
}

// The body to `sink`: whole, or as far as the connection went (`cutShort`).
void readBody(AnswerReader& reader, const Head& head, const QUrl& url, BlobHttpAnswer& answer,
              const std::function<void(const char*, qint64)>& sink) {
  QByteArray piece(qsizetype(kPiece), Qt::Uninitialized);
  // A negative `left` means up to the connection's end, where ending is success; with a positive
  // one the same ending is a cut. Zero returns at once, so an empty body is whole.
  const auto take = [&](qint64 left) {  // false when the connection ends first
    while (left != 0) {
      const qint64 n = reader.read(piece.data(), left < 0 ? piece.size() : std::min<qint64>(left, piece.size()));
      if (n == 0) return left < 0;
      if (sink) sink(piece.constData(), n);
      answer.received += n;
      if (left > 0) left -= n;
    }
    return true;
  };
  if (!head.chunked) {
    answer.cutShort = !take(head.length);
    return;
  }
  for (;;) {
    const std::optional<QByteArray> sizeLine = reader.line();
    if (!sizeLine) {
      answer.cutShort = true;
      return;
    }
    bool ok = false;
    // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=y" gives 26 bytes.
    const qint64 size = sizeLine->split(';').value(0).trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0) malformed(url, head.status);
    if (size == 0) {
      // Trailers up to the empty line.
      for (std::optional<QByteArray> trailer = reader.line(); trailer && !trailer->isEmpty(); trailer = reader.line()) {
      }
      return;
    }
    // The CRLF after the chunk's data has to be consumed too, or the next size line would be read
    // as empty.
    if (!take(size) || !reader.line()) {
      answer.cutShort = true;
      return;
    }
  }
}

struct Hop {
  BlobHttpAnswer answer;
  QByteArray location;
};

// One request and answer on one connection. `started` runs before the first call of `sink`, and
// neither runs unless the status is 2xx, so a redirect leaves no bytes in the output.
Hop exchangeOnce(const BlobHttpRequest& request, const QUrl& url, const QSslConfiguration& tls, int inactivityMs,
                 const std::function<void(qint64)>& started, const std::function<void(const char*, qint64)>& sink) {
  std::unique_ptr<QTcpSocket> socket = connectTo(url, tls, inactivityMs);
  if (socket->write(requestHead(request, url)) < 0) failOn(*socket, url, inactivityMs);
  bool sentWhole = true;
  if (request.bodyLength > 0) sentWhole = sendBody(*socket, request, url, inactivityMs);
  AnswerReader reader(*socket, url, inactivityMs);
  Head head;
  try {
    head = readHead(reader, url);
  } catch (const BlobTransferFailed&) {
    // A connection that broke while the body went out says why better than its missing answer.
    if (!sentWhole) failOn(*socket, url, inactivityMs);
    throw;
  }
  Hop hop;
  hop.answer.status = head.status;
  hop.answer.etag = head.etag;
  hop.location = head.location;
  const bool success = head.status >= 200 && head.status <= 299;
  // Answers to HEAD and 204 answers carry no body even if a length is announced; waiting for one
  // would end in a timeout.
  if (success && request.method != "HEAD" && head.status != 204) {
    hop.answer.length = head.length;
    if (started) started(head.length);
    readBody(reader, head, url, hop.answer, sink);
  }
  // Drops the connection at once, without waiting for upload bytes still queued after an early
  // refusal.
  socket->abort();
  return hop;
}

// 307 and 308 keep the method and body. The older codes may turn a PUT into a GET, so they are
// followed only for a GET.
bool followable(int status, const QByteArray& method) {
  return status == 307 || status == 308 || ((status == 301 || status == 302 || status == 303) && method == "GET");
}

}  // namespace

BlobHttpAnswer exchangeWithBlobStore(const BlobHttpRequest& request, const QSslConfiguration& tls, int inactivityMs,
                                     const std::function<void(qint64)>& started,
                                     const std::function<void(const char*, qint64)>& sink) {
  QUrl url = request.url;
  for (int redirects = 0;; ++redirects) {
    Hop hop = exchangeOnce(request, url, tls, inactivityMs, started, sink);
    if (!followable(hop.answer.status, request.method) || hop.location.isEmpty() || redirects == kMaxRedirects) {
      return hop.answer;
    }
    // Location may be relative and is resolved against the current hop: "/b" keeps its scheme,
    // host and port.
    const QUrl next = url.resolved(QUrl::fromEncoded(hop.location));
    // Never less safe than where it started.
    if (!next.isValid() || (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))) {
      return hop.answer;
    }
    url = next;
  }
}

}  // namespace ravok::media
