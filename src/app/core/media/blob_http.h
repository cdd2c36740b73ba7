#pragma once
// One HTTP/1.1 request to the blob store on a blocking socket of its own: the blob transport runs it
// on a worker thread, so a body of any size moves between its file and the socket in large pieces,
// with neither the UI thread nor an event loop in between (an HTTP client that takes its upload in
// 16 KiB pieces across threads moves a blob at a tenth of what the connection carries). It speaks
// only what signed URLs need: a request with a known body length or none; a plain or TLS
// connection checked against the given TLS settings, never past a certificate error; the status,
// the ETag, and a body framed by its length, by chunks or by the connection's end; 307 and 308
// redirects (and 301 to 303 for a GET) followed a few times, never from https to http. Nothing it
// reports shows the URL's query: a signed URL is a credential.
//
// Threads: blocking, on any one thread. Failures: BlobTransferFailed (blob_transport.h) for the
// connection, the TLS handshake, a malformed answer or `inactivityMs` with no data moved (the status
// is set once an answer came); what `body` or `sink` throws ends the exchange and is rethrown.

#include <QByteArray>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>

namespace ravok::media {

struct BlobHttpRequest {
  QByteArray method;  // "PUT" or "GET"
  QUrl url;
  QByteArray contentType;  // sent with a body
  qint64 bodyLength = -1;  // -1: no body
  // Fills up to `size` bytes of the body from `offset` and gives how many (more than 0 while any
  // are left); a redirected request reads its body again from 0.
  std::function<qint64(qint64 offset, char* into, qint64 size)> body;
};

struct BlobHttpAnswer {
  int status = 0;
  QByteArray etag;        // exactly as sent; empty without one
  qint64 length = -1;     // the announced length of a successful body; -1 when unknown
  qint64 received = 0;    // bytes of a successful body handed to the sink
  bool cutShort = false;  // the connection ended inside the body
};

// Sends the request and reads the answer; a successful (2xx) body goes to `sink` piece by piece,
// `started` first learning its announced length; the body of any other answer is not read.
BlobHttpAnswer exchangeWithBlobStore(const BlobHttpRequest& request, const QSslConfiguration& tls, int inactivityMs,
                                     const std::function<void(qint64 length)>& started,
                                     const std::function<void(const char* data, qint64 size)>& sink);

}  // namespace ravok::media
