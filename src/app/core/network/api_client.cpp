/*
 * Sends the app's HTTP requests with the session's token and gives back a reply or throws an
 * ApiException. HttpClient::send takes a request through the interceptors and transport, and a
 * failure through the same interceptors in the same order until one supplies a reply.
 * AuthInterceptor answers a 401 by obtaining a newer token and sending the request again through
 * the same client, so send runs nested. Clients in the process share one refresh flight, told
 * apart by token store and session generation. Notes in the request's extra carry the generation,
 * the sent token and the retry mark between these steps.
 */
#include "core/network/api_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QUrl>
#include <coroutine>

#include <qcoro/qcoronetworkreply.h>

#include "core/base/shared_flight.h"

namespace ravok::network {
namespace {

// Handed to Qt as the transfer timeout, which aborts a request when no bytes move for 30 seconds;
// a slow transfer that keeps moving may take longer.
constexpr int kTimeoutMs = 30'000;

// These three are keys into a request's extra. They pass notes between interceptors and are not
// sent, as transport does not read the extra.
const QString kGeneration = QStringLiteral("session_generation");
const QString kSentToken = QStringLiteral("sent_access_token");
const QString kRetried = QStringLiteral("auth_retried");
const QString kRefreshPath = QStringLiteral("/v1/auth/refresh");
const QString kLoginPath = QStringLiteral("/v1/auth/login");

bool isPublicAuthPath(const QString& path) {
  return path == QLatin1String("/v1/auth/register") || path == QLatin1String("/v1/auth/verify") || path == kRefreshPath;
}

// A missing note gives none rather than 0, because 0 would be a number that a real generation
// could equal.
std::optional<int> generationOf(const ApiRequest& request) {
  const QVariant v = request.extra.value(kGeneration);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toInt();
}

QByteArray bearer(const QString& token) { return QByteArrayLiteral("Bearer ") + token.toUtf8(); }

// Query values escaped as a URI component, so "+" and "&" inside a cursor survive.
QString encodeQuery(const QueryList& query) {
  QStringList parts;
  for (const auto& [key, value] : query) {
    // Key and value are escaped separately, before the separators are added: cursor with the value
    // a+b&c becomes cursor=a%2Bb%26c.
    parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  return parts.join(QLatin1Char('&'));
}

// --- interceptors -------------------------------------------------------------------------------

class ErrorMapperInterceptor final : public Interceptor {
 public:
  ErrorMapperInterceptor(SessionTokenSource& tokens, TooOldCallback onTooOld, SuspendedCallback onSuspended)
      : tokens_(tokens), onTooOld_(std::move(onTooOld)), onSuspended_(std::move(onSuspended)) {}

  // Builds the typed error from the reply and stores it in the failure, where the later
  // interceptors and the final throw find it. It tells the app about the two special codes on the
  // way but still returns the failure, so the caller gets its exception as well.
  QCoro::Task<ErrorOutcome> onError(HttpFailure failure) override {
    const ApiException error = ApiException::fromReply(failure.status, failure.body, failure.message);
    const QString code = error.code().value_or(QString());
    // An old app is old whatever session asked.
    if (error.statusCode() == 426 && code == QLatin1String("APP_TOO_OLD") && onTooOld_) {
      onTooOld_(AppUpdate::fromDetails(error.details()));
    }
    // A suspended account that tries to sign in only gets the failure; a reply of an earlier
    // session suspends nobody.
    if (error.statusCode() == 403 && code == QLatin1String("ACCOUNT_SUSPENDED") && failure.request.path != kLoginPath &&
        generationOf(failure.request) == tokens_.sessionGeneration() && onSuspended_) {
      onSuspended_(AccountSuspension::fromDetails(error.details()));
    }
    failure.message = error.message();
    failure.error = error;
    co_return failure;
  }

 private:
  SessionTokenSource& tokens_;
  TooOldCallback onTooOld_;
  SuspendedCallback onSuspended_;
};

// The language is asked for on each request, so a change applies from the next one; without a
// callback it is "en".
class HeaderInterceptor final : public Interceptor {
 public:
  explicit HeaderInterceptor(LanguageCallback language) : language_(std::move(language)) {}

  QCoro::Task<ApiRequest> onRequest(ApiRequest request) override {
    const QString language = language_ ? language_() : QStringLiteral("en");
    request.setHeader("Accept-Language", language.toUtf8());
    for (const auto& [name, value] : appVersionHeaders()) request.setHeader(name, value);
    co_return request;
  }

 private:
  LanguageCallback language_;
};

// The one refresh in flight, process-wide, and the session generation and token store it serves.
struct RefreshFlight {
  SharedFlight<std::optional<QString>> runs;
  int generation = 0;
  const void* store = nullptr;
};
RefreshFlight& refreshFlight() {
  static RefreshFlight flight;
  return flight;
}

}  // namespace

// Adds the access token to requests and handles their 401 replies. Requests that fail together end
// in one refresh: the first starts it and the others join. The session generation noted on a
// request ties its reply to the session that sent it, so a late 401 of an earlier session neither
// refreshes nor clears the present one.
class AuthInterceptor final : public Interceptor {
 public:
  AuthInterceptor(SessionTokenSource& tokens, RefreshDeniedCallback refreshDenied)
      : tokens_(tokens), refreshDenied_(std::move(refreshDenied)) {}

  // The client owns this interceptor, so the pointer back is a plain one; it must be set before
  // the first 401 that needs a retry or a refresh.
  void bind(HttpClient* client) { client_ = client; }

  QCoro::Task<ApiRequest> onRequest(ApiRequest request) override {
    // Kept when already present: a retry and the refresh request carry the generation they were
    // made for, and a new stamp would pass them off as belonging to a session that began since.
    if (!generationOf(request)) request.extra.insert(kGeneration, tokens_.sessionGeneration());
    if (!isPublicAuthPath(request.path)) {
      // Read for every request: a token refreshed elsewhere is used at once.
      const std::optional<QString> token = co_await tokens_.getAccessToken();
      // Noted so that a 401 can be compared with what the store holds by then. No token is noted
      // as a null value, which onError reads back as none.
      request.extra.insert(kSentToken, token ? QVariant(*token) : QVariant());
      if (token && !token->isEmpty()) request.setHeader("Authorization", bearer(*token));
    }
    co_return request;
  }

  QCoro::Task<ErrorOutcome> onError(HttpFailure failure) override {
    const ApiRequest& request = failure.request;
    // A refused refresh must not lead to another refresh, so it is handled before the general 401
    // path and ends the session instead.
    if (request.path == kRefreshPath && failure.status == 401) {
      co_await observeRefreshDenied(failure);
      co_return failure;
    }
    if (failure.status != 401) co_return failure;
    // One retry per request: the mark set below travels with the copy, so a second 401 goes to the
    // caller.
    if (request.extra.value(kRetried).toBool()) co_return failure;
    if (isPublicAuthPath(request.path)) co_return failure;
    const std::optional<int> generation = generationOf(request);
    if (!generation || *generation != tokens_.sessionGeneration()) co_return failure;

    const QVariant sentValue = request.extra.value(kSentToken);
    const std::optional<QString> sent =
        sentValue.isValid() && !sentValue.isNull() ? std::optional<QString>(sentValue.toString()) : std::nullopt;
    const std::optional<QString> token = co_await accessAfter401(sent, *generation);
    if (!token) co_return failure;

    ApiRequest retry = request;
    // The retry passes onRequest again, which replaces this header with the token then in the
    // store; the value set here remains only if the store gives none.
    retry.setHeader("Authorization", bearer(*token));
    retry.extra.insert(kRetried, true);
    // An exception from the nested send becomes a failure again, so the outer send goes on with
    // its chain and throws the retry's error in place of the first 401.
    HttpFailure replaced;
    try {
      ApiReply reply = co_await client().send(retry);
      co_return reply;
    } catch (const ApiException& e) {
      replaced.request = retry;
      replaced.status = e.statusCode();
      replaced.message = e.message();
      replaced.error = e;
    } catch (const std::exception& e) {
      replaced.request = retry;
      replaced.message = QString::fromUtf8(e.what());
      replaced.error = ApiException(replaced.message);
    }
    co_return replaced;
  }

  // Asks for a refresh without comparing tokens first, though it joins one already running for
  // this session.
  QCoro::Task<bool> refreshSession() {
    const std::optional<QString> token = co_await sharedRefresh(tokens_.sessionGeneration());
    co_return token.has_value();
  }

  // For a token refused outside a request sent here. If the store already holds a different token,
  // the result is true without a refresh.
  QCoro::Task<bool> renewRefusedToken(QString refused, int generation) {
    // A refusal of an earlier session is not renewed, as its requests are not retried.
    if (generation != tokens_.sessionGeneration()) co_return false;
    const std::optional<QString> token = co_await accessAfter401(std::move(refused), generation);
    co_return token.has_value();
  }

 private:
  HttpClient& client() {
    if (!client_) throw std::logic_error("Auth interceptor not bound to client");
    return *client_;
  }

  // The flight is shared by the whole process, so its result counts only when both token store and
  // generation match; otherwise its token belongs to another session.
  bool inFlightFor(int generation) const {
    const RefreshFlight& flight = refreshFlight();
    return flight.runs.inFlight() && flight.store == tokens_.storeIdentity() && flight.generation == generation;
  }

  // Finds a token to retry with, at the least cost: a running refresh, then a newer stored token,
  // then a new refresh. If A was sent and the store now holds B, B is returned at once; if it
  // still holds A, a refresh starts. None means the 401 stands.
  QCoro::Task<std::optional<QString>> accessAfter401(std::optional<QString> sent, int generation) {
    if (inFlightFor(generation)) co_return co_await refreshFlight().runs.join();
    // Counted before the read, so that a refresh that both starts and finishes during it still
    // shows as a changed number.
    const quint64 completions = refreshFlight().runs.finishedRuns();
    std::optional<QString> stored = co_await tokens_.getAccessToken();
    // Asked again because a refresh may have started while the store was being read.
    if (inFlightFor(generation)) co_return co_await refreshFlight().runs.join();
    // A refresh finished while the token was read: it may have stored a newer one.
    if (refreshFlight().runs.finishedRuns() != completions) stored = co_await tokens_.getAccessToken();
    if (tokens_.sessionGeneration() != generation) co_return std::nullopt;
    if (stored && !stored->isEmpty() && stored != sent) co_return stored;
    co_return co_await sharedRefresh(generation);
  }

  // Joins the refresh in flight for this store and generation, or starts one in place of any other.
  QCoro::Task<std::optional<QString>> sharedRefresh(int generation) {
    RefreshFlight& flight = refreshFlight();
    if (inFlightFor(generation)) return flight.runs.join();
    // Generation and store are set before the run starts, so that requests failing meanwhile
    // recognise the flight as theirs and join it.
    flight.generation = generation;
    flight.store = tokens_.storeIdentity();
    return flight.runs.restart([this, generation] { return refreshOrNothing(generation); });
  }

  // A refresh that fails in any way gives no token.
  QCoro::Task<std::optional<QString>> refreshOrNothing(int generation) {
    try {
      // Whoever joined the flight shares this outcome, so an exception ends here as none and each
      // waiting request keeps its own 401.
      co_return co_await refreshAndSave(generation);
    } catch (...) {
      co_return std::nullopt;
    }
  }

  QCoro::Task<std::optional<QString>> refreshAndSave(int generation) {
    const std::optional<QString> refreshToken = co_await tokens_.getRefreshToken();
    // The session may have changed while the store was read; its refresh token is then not used
    // for the old generation.
    if (!refreshToken || refreshToken->isEmpty() || tokens_.sessionGeneration() != generation) co_return std::nullopt;
    const auto pair = co_await doRefresh(*refreshToken, generation);
    if (!pair) co_return std::nullopt;
    const bool saved = co_await tokens_.saveRefreshedTokens(pair->first, pair->second, generation);
    // The new token is given out only once it is saved; if the store declines the pair, the
    // refresh counts as failed.
    if (!saved) co_return std::nullopt;
    co_return pair->first;
  }

  // Sends the refresh through the same client. Its path is a public one, so no access token is
  // attached, and a 401 has already passed observeRefreshDenied by the time the exception arrives
  // here. A reply counts only if both tokens are strings.
  QCoro::Task<std::optional<std::pair<QString, QString>>> doRefresh(QString refreshToken, int generation) {
    ApiRequest request;
    request.method = "POST";
    request.path = kRefreshPath;
    request.json = QJsonObject{{QStringLiteral("refresh_token"), refreshToken}};
    request.extra.insert(kGeneration, generation);
    ApiReply reply;
    try {
      reply = co_await client().send(request);
    } catch (const ApiException&) {
      co_return std::nullopt;
    }
    const QJsonValue data = reply.data();
    if (!data.isObject()) co_return std::nullopt;
    const QJsonValue access = data.toObject().value(QStringLiteral("access_token"));
    const QJsonValue refresh = data.toObject().value(QStringLiteral("refresh_token"));
    if (!access.isString() || !refresh.isString()) co_return std::nullopt;
    co_return std::make_pair(access.toString(), refresh.toString());
  }

  QCoro::Task<void> observeRefreshDenied(HttpFailure failure) {
    // A refusal meant for an earlier session must not sign out the present one.
    if (generationOf(failure.request) != tokens_.sessionGeneration()) co_return;
    std::optional<QString> code;
    // Set by ErrorMapperInterceptor, which runs earlier in the chain.
    if (failure.error) code = failure.error->code();
    // Clearing raises the generation, so every later reply of the refused session is stale.
    co_await tokens_.clearTokens();
    if (refreshDenied_) co_await refreshDenied_(code);
  }

  SessionTokenSource& tokens_;
  RefreshDeniedCallback refreshDenied_;
  HttpClient* client_ = nullptr;
};

// --- request, reply, failure --------------------------------------------------------------------

QByteArray ApiRequest::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  }
  return {};
}

// Removes every entry of that name in any letter case before adding, so a retry does not carry two
// Authorization headers.
void ApiRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
  headers.append({name, value});
}

// An empty body reads as null, and a body that is not exactly one JSON value as plain text. So 5
// is parsed as [5] and gives the number 5, while 1,2 becomes an array of two and comes back as the
// text "1,2".
QJsonValue ApiReply::data() const {
  if (body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
  QJsonParseError error{};
  // Wrapping lets scalars parse as well as objects and arrays.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    return QJsonValue(QString::fromUtf8(body));
  }
  return doc.array().at(0);
}

ApiException HttpFailure::exception() const { return error ? *error : ApiException::fromReply(status, body, message); }

// --- client -------------------------------------------------------------------------------------

HttpClient::HttpClient(QString baseUrl, Clock& clock, std::optional<QSslConfiguration> tls)
    : baseUrl_(std::move(baseUrl)), clock_(clock), tls_(std::move(tls)) {
  while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
}

HttpClient::~HttpClient() = default;

// The order of adding is the order of running, for requests and for failures alike.
void HttpClient::addInterceptor(std::unique_ptr<Interceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

namespace {

// Suspends for good. A request whose client went while it waited (the secure store's token read
// outlives an app torn down in the same process) stops there: whoever awaits it went with the
// client, so neither an answer nor an error may resume them.
struct Abandoned {
  // Not ready, and the handle is dropped on suspension, so nothing resumes the coroutine.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<ApiReply> HttpClient::send(ApiRequest request) {
  // Held in the coroutine's own frame, so it can still be read when the client is gone. It must be
  // checked after each wait, before any member is touched.
  const std::weak_ptr<const bool> alive = alive_;
  for (std::size_t i = 0; i < interceptors_.size(); ++i) {
    request = co_await interceptors_[i]->onRequest(std::move(request));
    if (alive.expired()) co_await Abandoned{};
  }
  auto outcome = co_await transport(request);
  if (alive.expired()) co_await Abandoned{};
  if (auto* reply = std::get_if<ApiReply>(&outcome)) co_return std::move(*reply);
  HttpFailure failure = std::get<HttpFailure>(std::move(outcome));
  for (std::size_t i = 0; i < interceptors_.size(); ++i) {
    ErrorOutcome next = co_await interceptors_[i]->onError(std::move(failure));
    if (alive.expired()) co_await Abandoned{};
    // A reply ends the chain: later interceptors do not see the failure, and the caller does not
    // learn of it.
    if (auto* reply = std::get_if<ApiReply>(&next)) co_return std::move(*reply);
    failure = std::get<HttpFailure>(std::move(next));
  }
  throw failure.exception();
}

QCoro::Task<std::variant<ApiReply, HttpFailure>> HttpClient::transport(ApiRequest request) {
  QString target = baseUrl_ + request.path;
  if (!request.query.isEmpty()) target += QLatin1Char('?') + encodeQuery(request.query);
  // The query is already escaped, so the address is parsed as encoded text; strict mode makes a
  // malformed one invalid, which is reported below before anything is sent.
  QNetworkRequest nr(QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode));
  nr.setTransferTimeout(kTimeoutMs);
  // A redirect never carries the bearer token to another origin.
  nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  if (nr.url().scheme() == QLatin1String("https")) {
    // Built at the first https request that finds none and kept for later ones.
    if (!tls_) tls_ = appServiceTlsConfiguration();
    nr.setSslConfiguration(*tls_);
  }
  QByteArray body;
  // JSON wins over a raw body when both are set.
  if (request.json) {
    const QJsonValue& v = *request.json;
    body = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    nr.setRawHeader("Content-Type", "application/json");
  } else if (request.rawBody) {
    body = *request.rawBody;
  }
  // Set after the content type, so a request's own Content-Type replaces the default.
  for (const auto& [name, value] : request.headers) nr.setRawHeader(name, value);

  HttpFailure failure;
  failure.request = request;
  if (!nr.url().isValid()) {
    failure.message = QStringLiteral("Invalid request address");
    co_return failure;
  }
  if (request.cancel.isCancelled()) {
    failure.message = QStringLiteral("Request cancelled");
    co_return failure;
  }
  // Deleted later rather than at once, because the coroutine may resume from inside one of the
  // reply's own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam_.sendCustomRequest(nr, request.method, body),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  QNetworkReply* raw = reply.get();
  // Only noted for the failure's text: the reply then fails on its own, as nothing ignores them.
  QList<QSslError> certificateErrors;
  const QMetaObject::Connection noting =
      QObject::connect(raw, &QNetworkReply::sslErrors,
                       [&certificateErrors](const QList<QSslError>& errors) { certificateErrors = errors; });
  // The slot writes to a local list, and the reply lives on until its deferred deletion, so the
  // connection must end with this frame.
  const auto stopNoting = qScopeGuard([noting] { QObject::disconnect(noting); });
  // Aborting makes the reply finish, which ends the wait below.
  CancellationRegistration registration = request.cancel.onCancel([raw] { raw->abort(); });
  co_await raw;
  registration.reset();

  const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means no HTTP answer arrived. The text names the likeliest cause first:
  // cancellation, then certificate errors, then Qt's own description.
  if (!statusAttr.isValid()) {
    failure.message = request.cancel.isCancelled()   ? QStringLiteral("Request cancelled")
                      : !certificateErrors.isEmpty() ? describeCertificateErrors(certificateErrors)
                                                     : raw->errorString();
    co_return failure;
  }
  ApiReply out;
  out.status = statusAttr.toInt();
  out.body = raw->readAll();
  for (const auto& [name, value] : raw->rawHeaderPairs()) out.headers.append({name, value});
  // A list of accepted statuses replaces the 2xx range rather than adding to it: with only 404
  // listed, a 200 is a failure.
  const bool accepted = request.acceptedStatuses.isEmpty() ? (out.status >= 200 && out.status <= 299)
                                                           : request.acceptedStatuses.contains(out.status);
  if (accepted) co_return out;
  failure.status = out.status;
  failure.body = out.body;
  failure.message = QStringLiteral("The service answered with status %1").arg(out.status);
  co_return failure;
}

std::unique_ptr<HttpClient> buildApiDio(SessionTokenSource& tokens, RefreshDeniedCallback refreshDenied,
                                        ApiClientOptions options) {
  auto client = std::make_unique<HttpClient>(options.baseUrl.value_or(resolveApiBaseUrl()),
                                             options.clock ? *options.clock : Clock::system(), std::move(options.tls));
  // The mapper goes first so that the typed error is there when the auth interceptor needs its
  // code.
  client->addInterceptor(
      std::make_unique<ErrorMapperInterceptor>(tokens, std::move(options.onTooOld), std::move(options.onSuspended)));
  client->addInterceptor(std::make_unique<HeaderInterceptor>(std::move(options.language)));
  auto auth = std::make_unique<AuthInterceptor>(tokens, std::move(refreshDenied));
  auth->bind(client.get());
  // Client and interceptor are linked both ways before ownership moves into the client, as the
  // local pointer is empty afterwards.
  client->bindAuthInterceptor(auth.get());
  client->addInterceptor(std::move(auth));
  return client;
}

QCoro::Task<ApiReply> ApiClient::call(QByteArray method, QString path, std::optional<QJsonValue> body,
                                      QueryList query) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.json = std::move(body);
  request.query = std::move(query);
  co_return co_await http_.send(std::move(request));
}

// The auth interceptor is known only to a client that had one bound, as buildApiDio does; any
// other throws a logic_error.
QCoro::Task<bool> ApiClient::refreshSession() {
  AuthInterceptor* auth = http_.authInterceptor();
  if (!auth) throw std::logic_error("Client not built by buildApiDio");
  co_return co_await auth->refreshSession();
}

QCoro::Task<bool> ApiClient::renewRefusedToken(QString refusedToken, int generation) {
  AuthInterceptor* auth = http_.authInterceptor();
  if (!auth) throw std::logic_error("Client not built by buildApiDio");
  co_return co_await auth->renewRefusedToken(std::move(refusedToken), generation);
}

// Keeps an id within one segment: a/b becomes a%2Fb. The dots are refused because escaping leaves
// them unchanged and they would be read as steps in the path; an empty id would leave the segment
// out.
QString pathSegment(const QString& text) {
  if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) {
    throw InvalidPathSegment("an id in a request path must not be empty, \".\" or \"..\"");
  }
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace ravok::network
