/*
 * Runs the real HTTP client against a loopback server, with fake tokens and a fake clock, to pin
 * down how it handles sessions. A request leaves with the stored access token; a 401 leads to one
 * shared refresh and one retry, and signals such as a required update, a suspension or a refused
 * refresh arrive through callbacks that the fixture collects in lists. Tests set the server's
 * answers first, then start requests, and compare the recorded requests, the tokens and those
 * lists. Several tests change the session while a reply is delayed, to show that an old reply
 * cannot touch a new session.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <qcoro/qcorotimer.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/network/api_client.h"
#include "fake_session_tokens.h"
#include "support/fake_clock.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::network;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

namespace {

// Until done is set, both optionals are empty; afterwards a reply or an ApiException is there. An
// exception of another type would leave done false, so the waiting test fails instead of reading a
// wrong result.
struct Outcome {
  bool done = false;
  std::optional<ApiReply> reply;
  std::optional<ApiException> error;
};

class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(responder.listen());
    tokens.signIn("old-access", "refresh-1");
    // The route looks up refreshHandler anew for each request, so a test can replace that member
    // at any time without registering the route again.
    responder.on("POST", "/v1/auth/refresh", [this](const HttpRequest& r) { return refreshHandler(r); });
    build();
  }

  // Can be called again to swap the client, as the language test does. Do that only when no
  // request is under way, since a request whose client is gone never resumes its caller. Without a
  // callback the language sent is "en".
  void build(LanguageCallback language = {}) {
    ApiClientOptions options;
    options.baseUrl = responder.httpUrl("").toString();
    options.language = std::move(language);
    options.onTooOld = [this](const AppUpdate& u) { updates.append(u); };
    options.onSuspended = [this](const AccountSuspension& s) { suspensions.append(s); };
    options.clock = &clock;
    http = buildApiDio(
        tokens,
        [this](std::optional<QString> code) -> QCoro::Task<void> {
          denied.append(code);
          co_return;
        },
        std::move(options));
    api = std::make_unique<ApiClient>(*http);
  }

  // Starts a request without waiting; the outcome fills in when it ends.
  std::shared_ptr<Outcome> start(QByteArray method, QString path) {
    auto out = std::make_shared<Outcome>();
    // The lambda captures nothing and takes all it needs as parameters, because these are kept in
    // the coroutine frame. Captures would live in the lambda object, which is gone once start()
    // returns while the request is still running.
    auto run = [](ApiClient* api, QByteArray m, QString p, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
      try {
        o->reply = co_await api->call(m, p);
      } catch (const ApiException& e) {
        o->error = e;
      }
      // Set last, so whoever sees done also sees the reply or the error.
      o->done = true;
    };
    runDetached("request", run(api.get(), std::move(method), std::move(path), out));
    return out;
  }

  Outcome call(QByteArray method, QString path) {
    auto out = start(std::move(method), std::move(path));
    // EXPECT is used because ASSERT cannot return from a function with a result. After a timeout
    // the returned outcome has neither reply nor error, so tests should check for one before they
    // read it.
    EXPECT_TRUE(test::waitUntil([&] { return out->done; }));
    return *out;
  }

  // Answers 401 unless the request carries "Bearer <accepted>".
  void guard(const QString& path, const QString& accepted) {
    responder.on("GET", path, [accepted](const HttpRequest& r) {
      if (r.header("authorization") == "Bearer " + accepted.toUtf8()) return HttpResponse::json(200, R"({"ok":true})");
      return HttpResponse::error(401, "UNAUTHORIZED");
    });
  }

  void refreshAnswers(HttpResponse response) {
    refreshHandler = [response](const HttpRequest&) { return response; };
  }

  // The default is a 500, so a test that sets up no refresh answer can neither receive a new token
  // by accident nor be signed out by the refresh.
  test::LoopbackResponder::Handler refreshHandler = [](const HttpRequest&) { return HttpResponse::error(500, "X"); };

  // The responder, the clock and the tokens come before the client on purpose: members are
  // destroyed in reverse order, so api goes first, then http, then the fakes they use.
  test::LoopbackResponder responder;
  test::FakeClock clock;
  test::FakeSessionTokens tokens;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  QList<AppUpdate> updates;
  QList<AccountSuspension> suspensions;
  QList<std::optional<QString>> denied;
};

TEST_F(ApiClientTest, TenConcurrent401sShareOneRefreshThenRetryWithTheNewToken) {
  guard("/v1/things", "new-access");
  // The 150 ms delay keeps the refresh open long enough for the 401s of all ten requests to arrive
  // while it runs. An instant answer would not test the sharing.
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"new-access","refresh_token":"refresh-2"})", 150));
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 10; ++i) outcomes.push_back(start("GET", "/v1/things"));
  ASSERT_TRUE(
      test::waitUntil([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->done; }); }));
  for (const auto& o : outcomes) {
    ASSERT_TRUE(o->reply) << (o->error ? o->error->message().toStdString() : "");
    EXPECT_EQ(o->reply->status, 200);
  }
  const auto refreshes = responder.requestsTo("/v1/auth/refresh");
  ASSERT_EQ(refreshes.size(), 1);
  // The refresh sends the old refresh token in its body and must not carry the expired access
  // token as a header.
  EXPECT_EQ(refreshes[0].json().object(), (QJsonObject{{"refresh_token", "refresh-1"}}));
  EXPECT_FALSE(refreshes[0].hasHeader("authorization"));
  const auto things = responder.requestsTo("/v1/things");
  // Ten refused requests plus ten retries make 20, and exactly the ten retries carry the new
  // token.
  EXPECT_EQ(things.size(), 20);
  EXPECT_EQ(std::count_if(things.begin(), things.end(),
                          [](const HttpRequest& r) { return r.header("authorization") == "Bearer new-access"; }),
            10);
  EXPECT_EQ(tokens.access, "new-access");
  EXPECT_EQ(tokens.refresh, "refresh-2");
  EXPECT_EQ(tokens.savedRefreshes, 1);
  EXPECT_TRUE(denied.isEmpty());
}

TEST_F(ApiClientTest, A401AfterAnotherRefreshReusesTheStoredTokenWithoutRefreshing) {
  guard("/v1/things", "newer");
  // These tokens are a tripwire: if a refresh did run, "x" would be stored and sent instead of
  // "newer".
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"x","refresh_token":"y"})"));
  // The request goes out with the old token; by the time its 401 arrives another refresh stored a
  // newer one.
  responder.on("GET", "/v1/slow", [this](const HttpRequest& r) {
    // The handler stores the newer token before it looks at the header. The first request still
    // carries "old-access" and gets the 401; the retry then finds "newer" in the store and gets
    // the 200.
    tokens.access = QStringLiteral("newer");
    if (r.header("authorization") == "Bearer newer") return HttpResponse::json(200, "{}");
    return HttpResponse::error(401, "UNAUTHORIZED");
  });
  const Outcome out = call("GET", "/v1/slow");
  ASSERT_TRUE(out.reply);
  EXPECT_TRUE(responder.requestsTo("/v1/auth/refresh").isEmpty());
  EXPECT_EQ(responder.requestsTo("/v1/slow").last().header("authorization"), "Bearer newer");
}

TEST_F(ApiClientTest, A401OnTheRetryReachesTheCallerWithoutASecondRefresh) {
  // No refresh here ever hands out "never", so the retry with "a2" is refused as well. That gives
  // two requests and one refresh.
  guard("/v1/things", "never");
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"a2","refresh_token":"r2"})"));
  const Outcome out = call("GET", "/v1/things");
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->statusCode(), 401);
  EXPECT_EQ(out.error->code(), "UNAUTHORIZED");
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  EXPECT_EQ(responder.requestsTo("/v1/things").size(), 2);
  // The refresh itself succeeded, so a second 401 is an error for the caller and not the end of
  // the session.
  EXPECT_TRUE(denied.isEmpty());
}

TEST_F(ApiClientTest, PublicPathsAndMissingRefreshTokenNeverRefresh) {
  responder.setHandler([](const HttpRequest&) { return HttpResponse::error(401, "BAD_CODE"); });
  // A refresh token is still stored during these two calls, so it is the path alone that keeps
  // them from refreshing.
  for (const QString path : {"/v1/auth/verify", "/v1/auth/register"}) {
    const Outcome out = call("POST", path);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), "BAD_CODE");
  }
  // For login it is the missing refresh token that rules out the refresh. That must not clear the
  // session either.
  tokens.refresh.reset();
  const Outcome login = call("POST", "/v1/auth/login");
  ASSERT_TRUE(login.error);
  EXPECT_EQ(login.error->statusCode(), 401);
  EXPECT_TRUE(responder.requestsTo("/v1/auth/refresh").isEmpty());
  EXPECT_EQ(tokens.clears, 0);
}

TEST_F(ApiClientTest, ARefusedRefreshClearsTheSessionOnceAndReportsItsCodeOnce) {
  guard("/v1/things", "never");
  auto refusal = HttpResponse::error(401, "SESSION_EXPIRED");
  // The delay lets the second 401 join the refresh that the first one started, so one refusal has
  // to serve both requests.
  refusal.delayMs = 100;
  refreshAnswers(refusal);
  auto a = start("GET", "/v1/things");
  auto b = start("GET", "/v1/things");
  ASSERT_TRUE(test::waitUntil([&] { return a->done && b->done; }));
  EXPECT_TRUE(a->error && b->error);
  // Both callers get an error, and the session ends just once. Comparing the whole denied list
  // checks the number of reports and the code together.
  EXPECT_EQ(a->error->statusCode(), 401);
  EXPECT_EQ(tokens.clears, 1);
  EXPECT_EQ(denied, (QList<std::optional<QString>>{QStringLiteral("SESSION_EXPIRED")}));
  EXPECT_FALSE(tokens.access);
}

TEST_F(ApiClientTest, ARefusalWithoutCodeReportsNone) {
  guard("/v1/things", "never");
  // A 401 without a body offers no code to read. The refusal must still be reported, as one entry
  // holding nullopt, which differs from an empty list.
  HttpResponse bare;
  bare.status = 401;
  refreshAnswers(bare);
  call("GET", "/v1/things");
  EXPECT_EQ(denied, (QList<std::optional<QString>>{std::nullopt}));
}

TEST_F(ApiClientTest, ARefreshAnswered500SignsNobodyOut) {
  guard("/v1/things", "never");
  // A server error does not say that the refresh token is bad, so the tokens stay and a later
  // request can try again.
  refreshAnswers(HttpResponse::error(500, "INTERNAL"));
  const Outcome out = call("GET", "/v1/things");
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->statusCode(), 401);  // the first 401 reaches the caller
  EXPECT_EQ(tokens.clears, 0);
  EXPECT_TRUE(denied.isEmpty());
  EXPECT_EQ(tokens.access, "old-access");
}

TEST_F(ApiClientTest, RepliesOfAnEarlierSessionChangeNothing) {
  // Signed out while the request is in flight: its 401 is not retried.
  responder.on("GET", "/v1/late", [](const HttpRequest&) {
    auto r = HttpResponse::error(401, "UNAUTHORIZED");
    r.delayMs = 100;
    return r;
  });
  auto late = start("GET", "/v1/late");
  // Signing out has to wait until the request has reached the server; otherwise it might leave
  // without a token and test something else. The 100 ms delay then leaves time to clear the tokens
  // before the 401 arrives.
  ASSERT_TRUE(test::waitUntil([&] { return responder.requestsTo("/v1/late").size() == 1; }));
  test::await(tokens.clearTokens());
  ASSERT_TRUE(test::waitUntil([&] { return late->done; }));
  EXPECT_TRUE(late->error);
  EXPECT_TRUE(responder.requestsTo("/v1/auth/refresh").isEmpty());

  // A new session starts while a refresh of the old one runs: its tokens are not saved.
  tokens.signIn("a1", "r1");
  guard("/v1/things", "never");
  // Signing in inside the handler puts the session change between the refresh request and its
  // answer, so the 200 comes back to a session that did not ask for it.
  refreshHandler = [this](const HttpRequest&) {
    tokens.signIn("fresh-session", "fresh-refresh");
    return HttpResponse::json(200, R"({"access_token":"stale","refresh_token":"stale-r"})");
  };
  const Outcome out = call("GET", "/v1/things");
  EXPECT_TRUE(out.error);
  EXPECT_EQ(tokens.access, "fresh-session");
  EXPECT_EQ(tokens.refresh, "fresh-refresh");
  // A count of zero shows that the stale pair was never saved, not merely replaced afterwards.
  EXPECT_EQ(tokens.savedRefreshes, 0);

  // A refusal of the old session's refresh signs the new session out neither.
  tokens.signIn("b1", "rb");
  // The sign-out earlier in this test may already be counted, so the check compares with this
  // value and not with zero.
  const int clearsBefore = tokens.clears;
  refreshHandler = [this](const HttpRequest&) {
    tokens.signIn("c1", "rc");
    return HttpResponse::error(401, "SESSION_EXPIRED");
  };
  EXPECT_TRUE(call("GET", "/v1/things").error);
  EXPECT_EQ(tokens.clears, clearsBefore);
  EXPECT_TRUE(denied.isEmpty());
  EXPECT_EQ(tokens.access, "c1");
}

TEST_F(ApiClientTest, EveryRequestCarriesTheAppHeadersAndTheBearerOnlyOffPublicPaths) {
  responder.setHandler([](const HttpRequest&) { return HttpResponse::json(200, "{}"); });
  call("GET", "/v1/users/me");
  call("POST", "/v1/auth/login");
  call("POST", "/v1/auth/register");
  call("POST", "/v1/auth/verify");
  // An empty string instead of no value: the header must be left out, not sent as "Bearer " with
  // nothing behind it.
  tokens.access = QString();
  call("GET", "/v1/friends");
  const auto& r = responder.requests();
  ASSERT_EQ(r.size(), 5);
  for (const auto& req : r) {
    EXPECT_EQ(req.header("accept-language"), "en") << req.path.toStdString();
    EXPECT_EQ(req.header("x-ravok-app-version"), "1.0.11");
    EXPECT_EQ(req.header("x-ravok-platform"), "windows");
  }
  EXPECT_EQ(r[0].header("authorization"), "Bearer old-access");
  // Login does carry the stored token; of these paths only register and verify go without it.
  EXPECT_EQ(r[1].header("authorization"), "Bearer old-access");
  EXPECT_FALSE(r[2].hasHeader("authorization"));
  EXPECT_FALSE(r[3].hasHeader("authorization"));
  EXPECT_FALSE(r[4].hasHeader("authorization"));  // an empty stored token sends none

  build([] { return QStringLiteral("tr"); });
  responder.clearRequests();
  call("GET", "/v1/users/me");
  // value(0) yields an empty request if none was recorded, so the check fails cleanly instead of
  // reading past the end.
  EXPECT_EQ(responder.requests().value(0).header("accept-language"), "tr");
}

TEST_F(ApiClientTest, UpdateAndSuspensionSignalsOnlyWhereTheyBelong) {
  responder.on("GET", "/v1/app/update", [](const HttpRequest&) {
    return HttpResponse::error(426, "APP_TOO_OLD", "old",
                               {{"minimum_app_version", "1.2.0"}, {"update_url", "https://get.example/u"}});
  });
  responder.on("POST", "/v1/auth/verify", [](const HttpRequest&) {
    // The minimum version comes as a number here and must still be reported, as the text "2".
    // Without an update_url the second field is empty.
    return HttpResponse::error(426, "APP_TOO_OLD", "old", {{"minimum_app_version", 2}});
  });
  responder.on("POST", "/v1/auth/login", [](const HttpRequest&) {
    return HttpResponse::error(403, "ACCOUNT_SUSPENDED", "s", {{"reason", "spam"}});
  });
  responder.on("GET", "/v1/users/me", [](const HttpRequest&) {
    return HttpResponse::error(403, "ACCOUNT_SUSPENDED", "s", {{"reason", "spam"}});
  });
  responder.on("GET", "/v1/other", [](const HttpRequest&) { return HttpResponse::error(403, "FORBIDDEN"); });

  const Outcome tooOld = call("GET", "/v1/app/update");
  ASSERT_TRUE(tooOld.error);
  EXPECT_EQ(tooOld.error->code(), "APP_TOO_OLD");
  // The update signal is raised on this public path too, unlike the suspension signal, which login
  // does not raise.
  call("POST", "/v1/auth/verify");
  EXPECT_EQ(updates, (QList<AppUpdate>{{"1.2.0", QStringLiteral("https://get.example/u")}, {"2", std::nullopt}}));

  // A suspended account at login is an answer to that attempt, so it reaches the caller alone. The
  // same code on /v1/users/me concerns the running session and is reported as well.
  const Outcome login = call("POST", "/v1/auth/login");
  EXPECT_EQ(login.error->code(), "ACCOUNT_SUSPENDED");
  EXPECT_TRUE(suspensions.isEmpty());
  // The status 403 is not enough; it takes the code ACCOUNT_SUSPENDED to raise the signal.
  call("GET", "/v1/other");
  EXPECT_TRUE(suspensions.isEmpty());
  const Outcome me = call("GET", "/v1/users/me");
  EXPECT_EQ(me.error->statusCode(), 403);
  ASSERT_EQ(suspensions.size(), 1);
  EXPECT_EQ(suspensions[0].reason, "spam");

  // A reply of an earlier session suspends nobody.
  responder.on("GET", "/v1/users/me/late", [](const HttpRequest&) {
    auto r = HttpResponse::error(403, "ACCOUNT_SUSPENDED");
    r.delayMs = 100;
    return r;
  });
  auto late = start("GET", "/v1/users/me/late");
  ASSERT_TRUE(test::waitUntil([&] { return responder.requestsTo("/v1/users/me/late").size() == 1; }));
  // The sign-in falls between the request's arrival and its delayed reply, so the 403 belongs to
  // the old session and the count stays at 1.
  tokens.signIn("n", "m");
  ASSERT_TRUE(test::waitUntil([&] { return late->done; }));
  EXPECT_EQ(suspensions.size(), 1);
}

TEST_F(ApiClientTest, RefreshSessionSharesTheRefreshAndTellsWhetherATokenCame) {
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"a9","refresh_token":"r9"})", 50));
  EXPECT_TRUE(test::await(api->refreshSession()));
  EXPECT_EQ(tokens.access, "a9");
  // An answer without a refresh token is not accepted, not even for its access token: the call
  // gives false and "a9" stays stored.
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"only"})"));
  EXPECT_FALSE(test::await(api->refreshSession()));
  EXPECT_EQ(tokens.access, "a9");
  // The two calls ran one after the other, so each made its own refresh; sharing applies to those
  // that overlap.
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 2);

  // A client made directly lacks the refresh set up by buildApiDio, so refreshSession() must fail
  // with a clear error instead of just returning false.
  HttpClient bare(responder.httpUrl("").toString(), clock);
  ApiClient unbuilt(bare);
  try {
    test::await(unbuilt.refreshSession());
    FAIL() << "expected a failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Client not built by buildApiDio");
  }
}

TEST_F(ApiClientTest, ATokenRefusedElsewhereIsRenewedByTheRequestsOwnRules) {
  refreshAnswers(HttpResponse::json(200, R"({"access_token":"a2","refresh_token":"r2"})", 50));
  // Taken before any refresh, this marks the session in which the token was refused. It is still
  // valid after the renewal below, because a refresh stays within the same session.
  const int generation = tokens.generation;
  // The stored token was refused: one refresh, shared by a request's 401 at the same time.
  guard("/v1/things", "a2");
  auto request = start("GET", "/v1/things");
  // The call names the refused token and its session. As "old-access" is still the stored one, a
  // refresh is needed, and the 50 ms delay lets the request's own 401 share it.
  EXPECT_TRUE(test::await(api->renewRefusedToken(QStringLiteral("old-access"), generation)));
  ASSERT_TRUE(test::waitUntil([&] { return request->done; }));
  EXPECT_TRUE(request->reply);
  EXPECT_EQ(tokens.access, "a2");
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  // A token older than the stored one: the stored one serves, without a refresh.
  EXPECT_TRUE(test::await(api->renewRefusedToken(QStringLiteral("old-access"), generation)));
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  // A refusal of an earlier session renews nothing.
  EXPECT_FALSE(test::await(api->renewRefusedToken(QStringLiteral("a2"), generation - 1)));
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  // A refused refresh signs the session out.
  refreshAnswers(HttpResponse::error(401, "SESSION_EXPIRED"));
  // "a2" is the stored token and the session matches, so this call does refresh, and the refusal
  // ends the session just as it would for a request.
  EXPECT_FALSE(test::await(api->renewRefusedToken(QStringLiteral("a2"), generation)));
  EXPECT_EQ(denied, (QList<std::optional<QString>>{QStringLiteral("SESSION_EXPIRED")}));
  EXPECT_FALSE(tokens.access);
}

TEST_F(ApiClientTest, NoTokenInAnyLogLineOrErrorText) {
  QStringList lines;
  // The sink captures the local list, so the old one has to be put back before the test ends. That
  // happens ahead of the first ASSERT, which could otherwise leave early with the sink still in
  // place.
  auto previous = log::setSink([&](const QString& l) { lines << l; });
  tokens.signIn("secret-access-123", "secret-refresh-456");
  guard("/v1/things", "never");
  refreshAnswers(HttpResponse::error(401, "SESSION_EXPIRED", "refresh refused"));
  const Outcome out = call("GET", "/v1/things");
  log::setSink(previous);
  ASSERT_TRUE(out.error);
  QStringList texts = lines;
  // Both message() and what() are checked, since either text can end up in a log or on screen.
  texts << out.error->message() << QString::fromUtf8(out.error->what());
  for (const QString& t : texts) {
    EXPECT_FALSE(t.contains("secret-access-123")) << t.toStdString();
    EXPECT_FALSE(t.contains("secret-refresh-456")) << t.toStdString();
  }
}

TEST_F(ApiClientTest, IdsTravelAsOneEscapedPathSegment) {
  responder.setHandler([](const HttpRequest&) { return HttpResponse::json(200, "{}"); });
  struct Case {
    QString id;
    QByteArray target;
  };
  // The comparison uses the raw target, because a decoded path would hide whether a slash was
  // escaped. In "../admin" the dots stay but the slash becomes %2F, so it remains one segment;
  // "x?y=1" would otherwise turn into a query.
  const Case cases[] = {
      {"3f2a9c1e-0000-4000-8000-00000000abcd", "/v1/users/3f2a9c1e-0000-4000-8000-00000000abcd"},
      {"42", "/v1/users/42"},
      {"../admin", "/v1/users/..%2Fadmin"},
      {"a/b", "/v1/users/a%2Fb"},
      {"x?y=1", "/v1/users/x%3Fy%3D1"},
      {"x#frag", "/v1/users/x%23frag"},
      {"a b", "/v1/users/a%20b"},
  };
  for (const Case& c : cases) {
    responder.clearRequests();
    call("GET", "/v1/users/" + pathSegment(c.id));
    ASSERT_EQ(responder.requests().size(), 1);
    EXPECT_EQ(responder.requests()[0].target, c.target) << c.id.toStdString();
  }
  // Escaping cannot help with these. An empty id would leave no segment, and "." and ".." have a
  // meaning of their own in a URL path, so they must be refused.
  for (const QString bad : {"", ".", ".."}) EXPECT_THROW(pathSegment(bad), InvalidPathSegment);
}

TEST_F(ApiClientTest, NoReplyIsAnUncodedFailureWithoutStatus) {
  ApiClientOptions options;
  options.baseUrl = QStringLiteral("http://127.0.0.1:1");
  options.clock = &clock;
  auto offline = buildApiDio(tokens, {}, std::move(options));
  ApiClient client(*offline);
  try {
    test::await(client.call("GET", "/v1/users/me"));
    FAIL() << "expected a failure";
  } catch (const ApiException& e) {
    // No status and no code is how callers recognise that there was no reply, but the message
    // still has to say something.
    EXPECT_FALSE(e.statusCode());
    EXPECT_FALSE(e.code());
    EXPECT_FALSE(e.message().isEmpty());
  }
}

}  // namespace

namespace {

// An app torn down in the same process can leave a request waiting (its token read outlives the
// app): when the wait ends, the request goes no further and whoever awaited it is never resumed.
TEST(HttpClientLifetimeTest, ARequestWhoseClientWentGoesNoFurther) {
  ravok::test::FakeClock clock;
  auto client = std::make_unique<HttpClient>(QStringLiteral("http://127.0.0.1:9"), clock);
  // Holds the request for 50 ms of real time, as sleepFor does not use the fake clock. After the
  // wait it touches only its own parameter, because the client that owns the interceptor is gone
  // by then.
  struct Slow final : Interceptor {
    QCoro::Task<ApiRequest> onRequest(ApiRequest request) override {
      co_await QCoro::sleepFor(std::chrono::milliseconds(50));
      co_return request;
    }
  };
  client->addInterceptor(std::make_unique<Slow>());
  bool resumed = false;
  const auto run = [&resumed](HttpClient& c) -> QCoro::Task<void> {
    ApiRequest request;
    request.path = QStringLiteral("/v1/users/me");
    try {
      co_await c.send(std::move(request));
    } catch (...) {
    }
    // Reached after a reply and after an exception alike, so the flag shows any kind of
    // resumption.
    resumed = true;
  };
  // The coroutine starts at once and runs up to the sleep. Both the lambda and the task are kept
  // in named variables, so they are still there when the wait ends.
  QCoro::Task<void> sending = run(*client);
  // Destroys the client while its request is still in the interceptor's wait, which is the
  // situation under test.
  client.reset();
  // Waiting 500 ms goes well past the 50 ms sleep, so a wrongly resumed caller would have time to
  // show up.
  EXPECT_FALSE(ravok::test::waitUntil([&] { return resumed; }, 500));
}

}  // namespace
