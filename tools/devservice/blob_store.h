#pragma once
// The loopback service's blob store: encrypted blobs as files in a folder, reached over signed,
// expiring URLs on a port of its own (a bucket is another host than the REST interface). A PUT
// streams its body to disk and answers a quoted ETag; a GET streams the file with its
// Content-Length. A URL whose signature does not match its method, object and expiry, or whose
// expiry has passed, gets 403.
//
// Faults for tests stand in for what a real bucket and network do now and then: refusing a URL
// with 403, answering without an ETag, dropping a connection mid-transfer, and holding a request
// unanswered until released.
//
// Main thread of the service; files are read and written in pieces as the sockets move them.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"

class QTcpSocket;

namespace ravok::devservice {

class BlobStore : public QObject {
  Q_OBJECT
 public:
  // Which requests a fault applies to.
  using Match = std::function<bool(const QByteArray& method, const QString& object)>;

  // With `tls`, the store speaks HTTPS only (as the service does).
  BlobStore(QString folder, Clock& clock, std::optional<QSslConfiguration> tls = std::nullopt,
            QObject* parent = nullptr);
  ~BlobStore() override;

  bool listen();  // 127.0.0.1, a free port
  quint16 port() const { return server_->serverPort(); }
  void close();

  // A URL for `method` ("PUT" or "GET") on `object`, valid for `ttlMs`. Object names are the
  // service's own: letters, digits, "-", "_" and ".".
  QString signedUrl(const QByteArray& method, const QString& object, qint64 ttlMs) const;

  QString pathOf(const QString& object) const;
  bool exists(const QString& object) const;
  qint64 sizeOf(const QString& object) const;
  void remove(const QString& object);
  void copy(const QString& from, const QString& to);
  // Makes `target` the objects in order, as a bucket completes a multipart upload: without copying
  // them (a GET of the target reads them one after another).
  void join(const QStringList& objects, const QString& target);

  // Called when a PUT has stored its object, with the ETag it is answered with.
  std::function<void(const QString& object, const QString& etag, qint64 size)> onStored;

  // --- faults ---
  void refuseOnce(Match match);    // 403
  void omitEtagOnce(Match match);  // 200 without an ETag
  void dropOnce(Match match);      // the connection closes mid-transfer
  // Requests that match are read but not answered until released; a client that goes away
  // meanwhile leaves nothing stored.
  void hold(Match match);
  void releaseHeld();
  int heldCount() const;
  void clearFaults();

 private:
  struct Connection;
  void onConnection();
  void onReadable(Connection* c);
  void startRequest(Connection* c);
  void finishPut(Connection* c);
  void answer(Connection* c, int status, const QByteArray& extraHeaders = {});
  void sendMore(Connection* c);
  void readNextLater(Connection* c);
  void drop(Connection* c);
  bool takeFault(std::vector<Match>& faults, const QByteArray& method, const QString& object);
  // The files that hold an object, in order: the object's own file, or the parts it was joined from.
  QStringList filesOf(const QString& object) const;
  bool validSignature(const QByteArray& method, const QString& object, const QString& expires,
                      const QString& signature) const;

  QString folder_;
  Clock& clock_;
  QByteArray secret_;
  bool tls_ = false;
  std::unique_ptr<QTcpServer> server_;
  QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
  std::vector<Match> refusals_, etagOmissions_, drops_, holds_;
};

}  // namespace ravok::devservice
