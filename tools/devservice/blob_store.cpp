/*
 * Serves a folder of files over HTTP or HTTPS on the loopback address, to clients that hold a
 * signed URL, and gives the service direct calls to check, copy, join and remove the same files.
 * Each socket has a Connection in connections_, and onReadable drives it: it parses a head, lets
 * startRequest choose what happens, and feeds a PUT's body to a file that finishPut puts in place
 * and reports through onStored. A GET is paced by sendMore as the socket drains. Registered
 * matches can make chosen requests fail, stall or lose their ETag.
 */
#include "blob_store.h"

#include <sodium.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace ravok::devservice {
namespace {

// A client that has sent more than this without ending its head is dropped, which bounds the
// buffer.
constexpr qsizetype kMaxHead = 16 * 1024;
constexpr qint64 kSendPiece = 1 << 20;
// sendMore stops queueing once 4 MiB wait in the socket, so a large blob is not read into memory
// whole for a slow client.
constexpr qint64 kSendAhead = 4 << 20;

QByteArray hex(const QByteArray& bytes) { return bytes.toHex(); }

QByteArray randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  randombytes_buf(raw.data(), static_cast<size_t>(raw.size()));
  return hex(raw);
}

// The name becomes a file name in the folder, so it may hold no slash, no ".." and no leading dot.
// "a-12ab.p3" passes; "a/b" and ".x" do not.
bool plainObjectName(const QString& object) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,127}$"));
  return name.match(object).hasMatch() && !object.contains(QLatin1String(".."));
}

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 411:
      return "Length Required";
    default:
      return "Error";
  }
}

}  // namespace

// The state of one socket across all its requests, since a connection is kept open and reused.
// Each new head resets what belongs to a single request.
struct BlobStore::Connection {
  QTcpSocket* socket = nullptr;
  // A head leads to body for an accepted PUT, to discarding for a refused one and to sending for a
  // GET; each returns to head when done. A PUT that matches a hold waits in held until
  // releaseHeld.
  enum class State { head, body, discarding, held, sending } state = State::head;
  QByteArray buffer;
  QByteArray method;
  QString object;
  // Body bytes still to read for a PUT, or blob bytes still to queue for a GET. While a head is
  // parsed, -1 marks a body without a declared length.
  qint64 remaining = 0;
  // Bytes of the body written so far; onStored is told this as the size.
  qint64 stored = 0;
  std::unique_ptr<QFile> file;  // the incoming body, or the outgoing blob
  QStringList nextFiles;        // of a joined blob, the parts still to send
  int refusedWith = 0;          // an answer once the body is read
  bool omitEtag = false;
  bool dropMidway = false;
};

BlobStore::BlobStore(QString folder, Clock& clock, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), clock_(clock), tls_(tls.has_value()) {
  if (tls) {
    auto secure = std::make_unique<QSslServer>();
    secure->setSslConfiguration(*tls);
    server_ = std::move(secure);
  } else {
    server_ = std::make_unique<QTcpServer>();
  }
  // A new key for each store, so URLs signed by an earlier instance do not verify here.
  secret_ = QByteArray(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
  randombytes_buf(secret_.data(), static_cast<size_t>(secret_.size()));
  QDir().mkpath(folder_);
  // Over TLS a connection is pending only once its handshake is done.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &BlobStore::onConnection);
}

BlobStore::~BlobStore() { close(); }

// Port 0 lets the system pick a free port. URLs carry the port, so sign them after this has
// succeeded.
bool BlobStore::listen() { return server_->listen(QHostAddress::LocalHost, 0); }

void BlobStore::close() {
  server_->close();
  // Works on a copy, because abort() emits disconnected, whose handler takes the entry out of
  // connections_ during the loop.
  const auto open = connections_;
  for (const auto& c : open) c->socket->abort();
  connections_.clear();
}

QString BlobStore::signedUrl(const QByteArray& method, const QString& object, qint64 ttlMs) const {
  const QString expires = QString::number(clock_.nowMs() + ttlMs);
  // Method, object and expiry are all signed, so a GET URL cannot be used to PUT, nor for another
  // object, nor for longer. validSignature must build exactly the same bytes.
  const QByteArray message = method + '\n' + object.toUtf8() + '\n' + expires.toUtf8();
  QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256(
      reinterpret_cast<unsigned char*>(mac.data()), reinterpret_cast<const unsigned char*>(message.constData()),
      static_cast<unsigned long long>(message.size()), reinterpret_cast<const unsigned char*>(secret_.constData()));
  return QStringLiteral("%1://127.0.0.1:%2/blob/%3?expires=%4&sig=%5")
      .arg(QLatin1String(tls_ ? "https" : "http"))
      .arg(port())
      .arg(object, expires, QString::fromLatin1(hex(mac)));
}

bool BlobStore::validSignature(const QByteArray& method, const QString& object, const QString& expires,
                               const QString& signature) const {
  bool ok = false;
  const qint64 until = expires.toLongLong(&ok);
  // Text that is not a number is refused, and a URL ends at the very millisecond of its expiry.
  if (!ok || until <= clock_.nowMs()) return false;
  const QByteArray message = method + '\n' + object.toUtf8() + '\n' + expires.toUtf8();
  const QByteArray given = QByteArray::fromHex(signature.toLatin1());
  // The verify call reads a fixed number of bytes from the signature, so a shorter one must be
  // refused before it.
  if (given.size() != crypto_auth_hmacsha256_BYTES) return false;
  return crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(given.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(secret_.constData())) == 0;
}

QString BlobStore::pathOf(const QString& object) const { return QDir(folder_).filePath(object); }

// An object is either one file or a ".joined" list that names its parts, in order, one to a line.
// This turns both into the files to read; an unknown object gives an empty list.
QStringList BlobStore::filesOf(const QString& object) const {
  if (QFileInfo(pathOf(object)).isFile()) return {pathOf(object)};
  QFile joined(pathOf(object) + QStringLiteral(".joined"));
  if (!joined.open(QIODevice::ReadOnly)) return {};
  QStringList files;
  for (const QByteArray& part : joined.readAll().split('\n')) {
    if (!part.isEmpty()) files << pathOf(QString::fromUtf8(part));
  }
  return files;
}

bool BlobStore::exists(const QString& object) const {
  const QStringList files = filesOf(object);
  // all_of is true for an empty list, so emptiness has to be tested separately. A joined object
  // exists only while each of its parts does.
  return !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& f) { return QFile::exists(f); });
}

// Missing files count as 0, so a result of 0 does not tell an empty object from a missing one;
// exists() does.
qint64 BlobStore::sizeOf(const QString& object) const {
  qint64 size = 0;
  for (const QString& file : filesOf(object)) size += QFileInfo(file).size();
  return size;
}

void BlobStore::remove(const QString& object) {
  // The parts go first: once the list is deleted, their names can no longer be found through the
  // object.
  for (const QString& file : filesOf(object)) QFile::remove(file);
  QFile::remove(pathOf(object) + QStringLiteral(".joined"));
}

// Writes one plain file even when the source is joined, so the copy does not depend on the
// source's parts. The two names must differ, as the target is removed first. onStored is not
// called for a copy.
void BlobStore::copy(const QString& from, const QString& to) {
  remove(to);
  QFile out(pathOf(to));
  if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot copy a blob");
  for (const QString& file : filesOf(from)) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot copy a blob");
    while (!in.atEnd()) {
      const QByteArray piece = in.read(kSendPiece);
      if (out.write(piece) != piece.size()) throw std::runtime_error("cannot copy a blob");
    }
  }
}

// Moves no bytes: the target is just a list of names, so the parts must stay in the folder for as
// long as the target is needed.
void BlobStore::join(const QStringList& objects, const QString& target) {
  QFile joined(pathOf(target) + QStringLiteral(".joined"));
  if (!joined.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot join blobs");
  joined.write(objects.join(u'\n').toUtf8());
}

// The three Once matches are used up by the first request they fit, through takeFault. A hold
// stays in force for every fitting PUT until releaseHeld or clearFaults.
void BlobStore::refuseOnce(Match match) { refusals_.push_back(std::move(match)); }
void BlobStore::omitEtagOnce(Match match) { etagOmissions_.push_back(std::move(match)); }
void BlobStore::dropOnce(Match match) { drops_.push_back(std::move(match)); }
void BlobStore::hold(Match match) { holds_.push_back(std::move(match)); }

// Uploads that are already held stay held; releaseHeld is what finishes them.
void BlobStore::clearFaults() {
  refusals_.clear();
  etagOmissions_.clear();
  drops_.clear();
  holds_.clear();
}

int BlobStore::heldCount() const {
  int n = 0;
  for (const auto& c : connections_) n += c->state == Connection::State::held ? 1 : 0;
  return n;
}

void BlobStore::releaseHeld() {
  // Cleared first, since finishPut looks at holds_ again and would put the same upload straight
  // back on hold.
  holds_.clear();
  // A copy, as finishPut may drop a connection and so change connections_ while the loop runs.
  const auto open = connections_;
  for (const auto& c : open) {
    // A client that went away while held has no upload to finish.
    if (c->state == Connection::State::held && c->socket->state() == QAbstractSocket::ConnectedState) {
      finishPut(c.get());
    }
  }
}

bool BlobStore::takeFault(std::vector<Match>& faults, const QByteArray& method, const QString& object) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if ((*it)(method, object)) {
      // Erases one entry per request, so a match registered twice affects two requests.
      faults.erase(it);
      return true;
    }
  }
  return false;
}

void BlobStore::onConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    connections_.insert(socket, c);
    // The handlers capture the socket and look the Connection up, so a late signal finds nothing
    // after the disconnect. The shared pointer they hold keeps the Connection alive while
    // onReadable or sendMore runs, even if drop() takes it out of the map meanwhile.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (auto c = connections_.value(socket)) onReadable(c.get());
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
      if (auto c = connections_.value(socket); c && c->state == Connection::State::sending) sendMore(c.get());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      if (auto c = connections_.take(socket)) {
        // A body that did not arrive whole, or whose answer was held, is not stored.
        if (c->file && c->method == "PUT") c->file->remove();
      }
      // Deferred, because the socket is still emitting the signal that brought us here.
      socket->deleteLater();
    });
  }
}

// Each turn of the loop handles one head or one piece of a body. It returns when more bytes are
// needed, when the connection is gone, or when a PUT is held or a GET is being sent.
void BlobStore::onReadable(Connection* c) {
  for (;;) {
    if (c->state == Connection::State::head) {
      c->buffer += c->socket->readAll();
      const qsizetype end = c->buffer.indexOf("\r\n\r\n");
      if (end < 0) {
        if (c->buffer.size() > kMaxHead) drop(c);
        return;
      }
      const QByteArray head = c->buffer.left(end);
      // What follows the blank line stays in the buffer; it is the start of the body or the next
      // request.
      c->buffer.remove(0, end + 4);
      const QList<QByteArray> lines = head.split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      c->method = first.value(0).toUpper();
      const QUrl target(QString::fromLatin1(first.value(1)));
      c->remaining = 0;
      bool expectsContinue = false;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") c->remaining = value.toLongLong();
        if (name == "transfer-encoding") c->remaining = -1;
        if (name == "expect") expectsContinue = value.toLower() == "100-continue";
      }
      // As a bucket does: a client that waits for it before sending a large body (curl) need not
      // wait out its own timeout first.
      if (expectsContinue && c->remaining > 0) c->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
      const QString path = target.path();
      // "/blob/a-12" gives "a-12". Any other path gives an empty name, which plainObjectName
      // refuses, so it ends as 404.
      c->object = path.startsWith(QLatin1String("/blob/")) ? path.mid(6) : QString();
      const QUrlQuery query(target);
      c->refusedWith = 0;
      c->omitEtag = false;
      c->dropMidway = false;
      // The first reason that applies decides: 411, then 404, then 403. A registered refusal is
      // asked for last, so a request with a bad signature does not use it up.
      if (c->remaining < 0) {
        c->refusedWith = 411;
      } else if (!plainObjectName(c->object)) {
        c->refusedWith = 404;
      } else if (!validSignature(c->method, c->object, query.queryItemValue(QStringLiteral("expires")),
                                 query.queryItemValue(QStringLiteral("sig"))) ||
                 takeFault(refusals_, c->method, c->object)) {
        c->refusedWith = 403;
      }
      startRequest(c);
      // After a drop, c is still valid memory, held by the caller, but it is no longer in the map
      // and must not be driven further.
      if (connections_.value(c->socket).get() != c) return;  // dropped
      continue;
    }
    if (c->state == Connection::State::body || c->state == Connection::State::discarding) {
      // Reads no more than the body still needs, so the next request's bytes stay in the socket.
      if (c->buffer.isEmpty()) c->buffer = c->socket->read(std::min<qint64>(c->remaining, kSendPiece));
      if (c->buffer.isEmpty()) return;
      // The buffer may hold more than this body, as the head was read with readAll. With 30 bytes
      // remaining and 50 buffered, 30 are taken and 20 are left for the next head.
      const qint64 take = std::min<qint64>(c->remaining, c->buffer.size());
      if (c->state == Connection::State::body) {
        if (c->file->write(c->buffer.constData(), take) != take) {
          drop(c);
          return;
        }
        c->stored += take;
      }
      c->buffer.remove(0, take);
      c->remaining -= take;
      if (c->remaining > 0) continue;
      if (c->state == Connection::State::discarding) {
        // The refusal is sent after the whole body has been read, so a client that reads the
        // answer only after sending still gets it, and the connection stays usable.
        c->state = Connection::State::head;
        answer(c, c->refusedWith);
      } else {
        finishPut(c);
      }
      if (connections_.value(c->socket).get() != c) return;
      // finishPut may have put the upload on hold, in which case releaseHeld continues it later.
      if (c->state != Connection::State::head) return;
      continue;
    }
    return;  // held or sending: nothing more is read until that ends
  }
}

void BlobStore::startRequest(Connection* c) {
  // Asked for accepted requests only, so a refused one does not use up a registered drop.
  if (c->refusedWith == 0 && takeFault(drops_, c->method, c->object)) c->dropMidway = true;
  if (c->method == "PUT") {
    if (c->refusedWith != 0) {
      c->state = Connection::State::discarding;
      // Without a body, the discarding branch of onReadable would wait for bytes that never come,
      // so the answer goes out now.
      if (c->remaining == 0) {
        c->state = Connection::State::head;
        answer(c, c->refusedWith);
      }
      return;
    }
    if (c->dropMidway) {
      drop(c);
      return;
    }
    c->omitEtag = takeFault(etagOmissions_, c->method, c->object);
    // The body goes to a file of its own with a random suffix, so an earlier object stays whole
    // until the new one has fully arrived, and two PUTs of one object do not write into the same
    // file.
    c->file =
        std::make_unique<QFile>(pathOf(c->object) + QStringLiteral(".incoming.") + QString::fromLatin1(randomHex(6)));
    if (!c->file->open(QIODevice::WriteOnly)) {
      drop(c);
      return;
    }
    c->stored = 0;
    c->state = Connection::State::body;
    // An empty body brings no bytes that would make onReadable finish it.
    if (c->remaining == 0) finishPut(c);
    return;
  }
  if (c->method != "GET") {
    answer(c, 400);
    return;
  }
  if (c->refusedWith != 0) {
    answer(c, c->refusedWith);
    return;
  }
  QStringList files = exists(c->object) ? filesOf(c->object) : QStringList();
  auto file = std::make_unique<QFile>(files.value(0));
  if (files.isEmpty() || !file->open(QIODevice::ReadOnly)) {
    answer(c, 404);
    return;
  }
  const qint64 size = sizeOf(c->object);
  c->file = std::move(file);
  c->nextFiles = files.mid(1);
  // For a dropped GET the head still announces the full size: of 10 bytes, 5 are sent before the
  // connection breaks, so the client can see that the answer is cut short.
  c->remaining = c->dropMidway ? size / 2 : size;
  c->socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   QByteArray::number(size) + "\r\n\r\n");
  c->state = Connection::State::sending;
  sendMore(c);
}

// Called once to start and again on each bytesWritten, until remaining is 0. It goes through the
// parts of a joined blob as if they were one file.
void BlobStore::sendMore(Connection* c) {
  while (c->remaining > 0 && c->socket->bytesToWrite() < kSendAhead) {
    if (c->file->atEnd() && !c->nextFiles.isEmpty()) {
      c->file = std::make_unique<QFile>(c->nextFiles.takeFirst());
      if (!c->file->open(QIODevice::ReadOnly)) {
        drop(c);
        return;
      }
    }
    const QByteArray piece = c->file->read(std::min(kSendPiece, c->remaining));
    // The file is shorter than when it was measured. The announced length can no longer be met, so
    // the connection is broken off.
    if (piece.isEmpty()) {
      drop(c);
      return;
    }
    c->socket->write(piece);
    c->remaining -= piece.size();
  }
  if (c->remaining > 0) return;
  c->file.reset();
  if (c->dropMidway) {
    // abort() discards what is still queued, so the half that was promised is pushed out first.
    c->socket->flush();
    drop(c);
    return;
  }
  c->state = Connection::State::head;
  readNextLater(c);
}

// Runs a second time, from the start, for an upload that was held; until then its file keeps the
// incoming name and the object is not visible.
void BlobStore::finishPut(Connection* c) {
  for (const Match& held : holds_) {
    if (held(c->method, c->object)) {
      c->state = Connection::State::held;
      return;
    }
  }
  c->file->close();
  // QFile::rename does not replace an existing file, so the old object has to go first.
  remove(c->object);
  if (!c->file->rename(pathOf(c->object))) {
    drop(c);
    return;
  }
  c->file.reset();
  // Random, not a hash of the bytes: putting the same content twice gives two different ETags.
  const QString etag = QString::fromLatin1(randomHex(16));
  // Comes before the answer, so the ETag is on record by the time the client can commit with it.
  if (onStored) onStored(c->object, etag, c->stored);
  c->state = Connection::State::head;
  answer(c, 200, c->omitEtag ? QByteArray() : "ETag: \"" + etag.toLatin1() + "\"\r\n");
  readNextLater(c);
}

// Needed above all after a held upload, when no onReadable loop is running and bytes that have
// already arrived may not be signalled again. The socket is looked up anew, as it can close before
// the queued call runs.
void BlobStore::readNextLater(Connection* c) {
  // A request that came behind the one just answered (keep-alive) is read from the event loop.
  if (c->buffer.isEmpty() && c->socket->bytesAvailable() == 0) return;
  QMetaObject::invokeMethod(
      this,
      [this, socket = c->socket] {
        if (auto next = connections_.value(socket)) onReadable(next.get());
      },
      Qt::QueuedConnection);
}

// Sends an answer without a body; the zero length tells the client where it ends, so the
// connection can be reused. Extra headers must bring their own line ends.
void BlobStore::answer(Connection* c, int status, const QByteArray& extraHeaders) {
  c->socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n" + extraHeaders +
                   "Content-Length: 0\r\n\r\n");
}

void BlobStore::drop(Connection* c) {
  // For a PUT this is the unfinished incoming file. For a GET it is the stored blob itself, which
  // must not be deleted.
  if (c->file && c->method == "PUT") c->file->remove();
  c->file.reset();
  // Emits disconnected for an open socket, and that handler takes the Connection out of the map.
  // Callers return right after drop() or check the map before going on.
  c->socket->abort();
}

}  // namespace ravok::devservice
