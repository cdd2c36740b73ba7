#pragma once
// The loopback service's listening side. One port serves both REST and the socket: a small
// TCP front reads the head of each new connection, answers or admits a WebSocket upgrade itself
// (so that it can refuse with 401, 426 or 429 like the real service) on "/v1/ws" and on the SFU's
// "/rtc", and hands every other connection to the HTTP server, which answers the SFU's
// "/rtc/validate" itself. Given TLS settings, every connection
// is TLS first: its head is read, and it is handed on, only once the handshake has completed.

#include <QAbstractHttpServer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

namespace ravok::devservice {

class ServiceCore;
class Relay;
class Sfu;

class UpgradeSplitter;

class HttpFront : public QAbstractHttpServer {
  Q_OBJECT
 public:
  HttpFront(ServiceCore& core, Relay& relay, Sfu& sfu, std::optional<QSslConfiguration> tls = std::nullopt,
            QObject* parent = nullptr);
  ~HttpFront() override;

  bool listenOn(quint16 port);  // 127.0.0.1 only
  quint16 port() const;
  void close();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  ServiceCore& core_;
  Sfu& sfu_;
  UpgradeSplitter* splitter_;
};

}  // namespace ravok::devservice
