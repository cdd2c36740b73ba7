#pragma once
// The app's one HTTP client of the service. Requests pass an interceptor chain before they go
// out (error mapping, headers, bearer token), and failures pass it back in the same order: the
// error mapper turns every failure into an ApiException and raises the update and suspension
// signals; the auth step retries a 401 once after a single-flight token refresh bound to the
// session generation, and signs the session out when the refresh itself is refused.
//
// Over https the service's certificate is checked against the client's TLS settings (see
// service_tls.h); a certificate that does not verify fails the request before any of it, the
// bearer token included, is written. Redirects are followed only within the same origin (scheme,
// host and port), so a redirect never moves a request to plain HTTP or to another host.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/cancellation.h"
#include "core/base/clock.h"
#include "core/network/api_exception.h"
#include "core/network/api_headers.h"
#include "core/network/service_tls.h"
#include "core/network/session_events.h"
#include "core/network/session_tokens.h"

namespace ravok::network {

using QueryList = QList<std::pair<QString, QString>>;

struct ApiRequest {
  QByteArray method = "GET";
  QString path;  // "/v1/...", already encoded (see pathSegment)
  QueryList query;
  std::optional<QJsonValue> json;     // a JSON body
  std::optional<QByteArray> rawBody;  // a byte body; its content type goes into `headers`
  HeaderList headers;
  // Travels with the request through the interceptors and is copied to a retry; never sent.
  QVariantMap extra;
  // Statuses that count as replies; empty means 200 to 299.
  QList<int> acceptedStatuses;
  CancellationToken cancel;

  QByteArray header(const QByteArray& name) const;
  void setHeader(const QByteArray& name, const QByteArray& value);
};

struct ApiReply {
  int status = 0;
  QByteArray body;
  HeaderList headers;
  // The body decoded as JSON: null for an empty body, a text when it is not JSON.
  QJsonValue data() const;
};

// A request that failed, with the reply when one came.
struct HttpFailure {
  ApiRequest request;
  std::optional<int> status;
  QByteArray body;
  QString message;
  std::optional<ApiException> error;  // attached by the error mapper

  ApiException exception() const;
};

// What an interceptor's error step decides: pass a failure on, or resolve with a reply.
using ErrorOutcome = std::variant<HttpFailure, ApiReply>;

class HttpClient;

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual QCoro::Task<ApiRequest> onRequest(ApiRequest request) { co_return request; }
  virtual QCoro::Task<ErrorOutcome> onError(HttpFailure failure) { co_return failure; }
};

class AuthInterceptor;

class HttpClient {
 public:
  // `baseUrl` without a trailing slash; `clock` times the cancellations of the resource clients;
  // `tls` is what an https service's certificate is checked against (none: the app's, taken at the
  // first https request, so that a client made at start loads no TLS backend before it is needed).
  HttpClient(QString baseUrl, Clock& clock, std::optional<QSslConfiguration> tls = std::nullopt);
  ~HttpClient();

  const QString& baseUrl() const { return baseUrl_; }
  Clock& clock() { return clock_; }
  void addInterceptor(std::unique_ptr<Interceptor> interceptor);

  // Sends through every request step, then the error steps on failure. Throws ApiException.
  QCoro::Task<ApiReply> send(ApiRequest request);

  // The auth step of a client made by buildApiDio (none otherwise).
  AuthInterceptor* authInterceptor() const { return auth_; }
  void bindAuthInterceptor(AuthInterceptor* auth) { auth_ = auth; }

 private:
  QCoro::Task<std::variant<ApiReply, HttpFailure>> transport(ApiRequest request);

  QString baseUrl_;
  Clock& clock_;
  std::optional<QSslConfiguration> tls_;
  QNetworkAccessManager nam_;
  std::vector<std::unique_ptr<Interceptor>> interceptors_;
  AuthInterceptor* auth_ = nullptr;
  // Expires with the client: a request resumed after that goes no further.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

struct ApiClientOptions {
  LanguageCallback language;  // without it every request says "en"
  TooOldCallback onTooOld;
  SuspendedCallback onSuspended;
  std::optional<QString> baseUrl;        // default: resolveApiBaseUrl()
  Clock* clock = nullptr;                // default: the system clock
  std::optional<QSslConfiguration> tls;  // default: appServiceTlsConfiguration()
};

// Builds the configured client: error mapper, header step and auth step, in that order.
std::unique_ptr<HttpClient> buildApiDio(SessionTokenSource& tokens, RefreshDeniedCallback refreshDenied,
                                        ApiClientOptions options = {});

// The holder of the one configured client, which every resource client sends through.
class ApiClient {
 public:
  explicit ApiClient(HttpClient& http) : http_(http) {}

  HttpClient& http() { return http_; }

  QCoro::Task<ApiReply> send(ApiRequest request) { return http_.send(std::move(request)); }
  // A request with an optional JSON body and query.
  QCoro::Task<ApiReply> call(QByteArray method, QString path, std::optional<QJsonValue> body = std::nullopt,
                             QueryList query = {});

  // True when a shared refresh for the current session generation stored a new access token.
  QCoro::Task<bool> refreshSession();
  // For a token refused with HTTP 401 outside this client (the socket's upgrade), read under
  // `generation`: the same decision a request of this client makes after its 401, so that it
  // shares the one refresh in flight, takes a newer stored token without a refresh, and signs the
  // session out when the refresh itself is refused. True once a newer token of that generation is
  // stored.
  QCoro::Task<bool> renewRefusedToken(QString refusedToken, int generation);

 private:
  HttpClient& http_;
};

// `text` as one percent-encoded path segment of a REST path. Ordinary ids pass unchanged; "/", "?",
// "#" and the like are escaped, and an empty id, "." or ".." is refused, so that no id can move a
// request that carries the user's token to another endpoint.
QString pathSegment(const QString& text);

class InvalidPathSegment : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace ravok::network
