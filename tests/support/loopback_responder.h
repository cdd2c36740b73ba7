#pragma once
// A scriptable HTTP and WebSocket peer on 127.0.0.1 for the service-client tests. It records every
// request, answers with whatever status, headers and body a test chooses (optionally late), can
// refuse a WebSocket upgrade with any status (426, 429, …) and close an open socket with any code
// and reason. Over TLS it presents the certificate it is given and counts the handshakes that
// began and those that completed: nothing of a request can arrive on a connection whose handshake
// did not complete.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ravok::test {

struct HttpRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QString path;       // decoded path without query
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
  QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

struct HttpResponse {
  int status = 200;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  int delayMs = 0;  // answer this much later (real time)
  // The Content-Length header: the body's size by default; none at all (the body then ends when
  // the connection closes), or a claimed length that the body falls short of.
  bool omitLength = false;
  std::optional<qint64> claimedLength;

  static HttpResponse json(int status, const QJsonDocument& doc, int delayMs = 0);
  static HttpResponse json(int status, const QByteArray& rawJson, int delayMs = 0);
  // The service's error body: {"message", "code", "details"}.
  static HttpResponse error(int status, const QString& code, const QString& message = QStringLiteral("error"),
                            const QJsonObject& details = {});
};

class LoopbackResponder : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Return a response to refuse the upgrade with it; nullopt accepts.
  using UpgradeHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  explicit LoopbackResponder(QObject* parent = nullptr);
  ~LoopbackResponder() override;

  // 127.0.0.1 on a random port; over TLS with `tls`, the settings of the server's side.
  bool listen(std::optional<QSslConfiguration> tls = std::nullopt);
  quint16 port() const;
  int tlsHandshakesStarted() const { return tlsStarted_; }
  int tlsHandshakesCompleted() const { return tlsCompleted_; }
  QUrl httpUrl(const QString& path = QStringLiteral("/")) const;
  QUrl wsUrl(const QString& path = QStringLiteral("/")) const;

  // The default answer (404 when no handler is set); routes take precedence.
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Answers `method` + exact `path`.
  void on(const QByteArray& method, const QString& path, Handler handler);
  const QList<HttpRequest>& requests() const { return requests_; }
  QList<HttpRequest> requestsTo(const QString& path) const;
  void clearRequests() { requests_.clear(); }

  void setUpgradeHandler(UpgradeHandler handler) { upgradeHandler_ = std::move(handler); }
  const QList<HttpRequest>& upgradeRequests() const { return upgrades_; }
  QList<QWebSocket*> sockets() const;
  const QStringList& receivedTexts() const { return texts_; }
  void sendText(const QString& text);  // to every open socket
  void closeSockets(QWebSocketProtocol::CloseCode code, const QString& reason);

 signals:
  void requestReceived(const ravok::test::HttpRequest& request);
  void socketConnected(QWebSocket* socket);
  void textReceived(QWebSocket* socket, const QString& text);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const HttpResponse& response);
  void onWebSocket();

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  int tlsStarted_ = 0;
  int tlsCompleted_ = 0;
  QWebSocketServer wsServer_;
  Handler handler_;
  QList<std::tuple<QByteArray, QString, Handler>> routes_;
  UpgradeHandler upgradeHandler_;
  QList<HttpRequest> requests_;
  QList<HttpRequest> upgrades_;
  QList<QPointer<QWebSocket>> sockets_;
  QStringList texts_;
};

}  // namespace ravok::test
