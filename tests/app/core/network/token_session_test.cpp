// The client over the app's real TokenStorage (in-memory secure store underneath).
#include <gtest/gtest.h>

#include "core/base/task.h"
#include "core/network/api_client.h"
#include "core/network/api_client_module.h"
#include "core/network/app_update.h"
#include "core/network/token_session.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"

#include <QSignalSpy>

using namespace ravok;
using namespace ravok::network;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

namespace {

// Ten calls meet a 401 with the same old token and must share one refresh; later two calls share
// one refused refresh. Both halves run through the same client, so the second starts from the
// tokens the first one stored.
TEST(TokenStorageSession, ConcurrentExpiryRefreshesOnceThenARefusalClearsTheStore) {
  test::LoopbackResponder responder;
  ASSERT_TRUE(responder.listen());
  test::FakeSecureStore secure;
  storage::TokenStorage storage(secure, responder.httpUrl("").toString());
  test::await(storage.saveTokens("expired", "r1", QStringLiteral("u1"), 7));
  TokenStorageSession session(storage);
  test::FakeClock clock;
  QList<std::optional<QString>> denied;
  ApiClientOptions options;
  options.baseUrl = responder.httpUrl("").toString();
  options.clock = &clock;
  auto http = buildApiDio(
      session,
      [&](std::optional<QString> code) -> QCoro::Task<void> {
        denied.append(code);
        co_return;
      },
      std::move(options));
  ApiClient api(*http);

  // Read by the refresh route through a reference, so setting it later turns the same route from
  // renewal to refusal.
  bool refuse = false;
  responder.on("POST", "/v1/auth/refresh", [&](const HttpRequest&) {
    if (refuse) return HttpResponse::error(401, "SESSION_EXPIRED");
    return HttpResponse::json(200, R"({"access_token":"fresh","refresh_token":"r2"})", 100);
  });
  responder.on("GET", "/v1/friends", [](const HttpRequest& r) {
    // Only the renewed token passes. Both "expired" and "expired-again" get the 401 that sends the
    // client to the refresh route.
    if (r.header("authorization") == "Bearer fresh") return HttpResponse::json(200, R"({"friends":[]})");
    return HttpResponse::error(401, "UNAUTHORIZED");
  });

  int ok = 0;
  int failed = 0;
  // The coroutines reach the counters through this lambda's captures, so it has to live until the
  // last of them is done; the waits below see to that.
  auto one = [&]() -> QCoro::Task<void> {
    try {
      co_await api.call("GET", "/v1/friends");
      ++ok;
    } catch (const ApiException&) {
      ++failed;
    }
  };
  for (int i = 0; i < 10; ++i) runDetached("friends", one());
  // Waiting for the sum ends the wait even if some calls fail, and the next check then shows how
  // many went through.
  ASSERT_TRUE(test::waitUntil([&] { return ok + failed == 10; }));
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  EXPECT_EQ(secure.value("auth_access_token"), "fresh");
  EXPECT_EQ(secure.value("auth_refresh_token"), "r2");

  // The service now refuses the session: one sign-out with its code, and the store is emptied.
  const int generation = storage.sessionGeneration();
  // Written beneath TokenStorage: the access token goes stale while "r2" stays as the refresh
  // token.
  secure.set("auth_access_token", "expired-again");
  refuse = true;
  failed = 0;
  runDetached("friends", one());
  runDetached("friends", one());
  ASSERT_TRUE(test::waitUntil([&] { return failed == 2; }));
  // Two calls failed, yet the list holds one entry: the sign-out is reported per refusal and not
  // per call.
  EXPECT_EQ(denied, (QList<std::optional<QString>>{QStringLiteral("SESSION_EXPIRED")}));
  EXPECT_EQ(storage.sessionGeneration(), generation + 1);
  EXPECT_FALSE(secure.contains("auth_access_token"));
  EXPECT_FALSE(secure.contains("auth_refresh_token"));
  EXPECT_FALSE(secure.contains("auth_user_id"));
}

// Each route sets off a different outcome: the 403 reaches the suspension callback, the 426
// reaches the update store, and the 401 with its refused refresh reaches the sign-out callback.
TEST(ApiClientModule, WiresTheSessionCallbacksAndTheUpdateStore) {
  test::LoopbackResponder responder;
  ASSERT_TRUE(responder.listen());
  test::FakeSecureStore secure;
  storage::TokenStorage storage(secure, responder.httpUrl("").toString());
  test::await(storage.saveTokens("a", "r", QStringLiteral("u1"), 7));
  QList<std::optional<QString>> denied;
  QList<AccountSuspension> suspended;
  SessionCallbacks callbacks;
  callbacks.refreshDenied = [&denied](std::optional<QString> code) -> QCoro::Task<void> {
    denied << code;
    // Makes the lambda a coroutine, which its QCoro::Task return type needs although it awaits
    // nothing.
    co_return;
  };
  callbacks.suspended = [&suspended](const AccountSuspension& s) { suspended << s; };
  AppUpdateStore updates;
  test::FakeClock clock;
  ApiClientModule module(storage, callbacks, updates, nullptr, responder.httpUrl("").toString(), &clock);

  responder.on("GET", "/v1/users/me", [](const HttpRequest&) {
    return HttpResponse::error(403, "ACCOUNT_SUSPENDED", "s", {{"reason", "spam"}});
  });
  responder.on("GET", "/v1/app/update", [](const HttpRequest&) {
    return HttpResponse::error(426, "APP_TOO_OLD", "old", {{"minimum_app_version", "9"}});
  });
  responder.on("GET", "/v1/friends", [](const HttpRequest&) { return HttpResponse::error(401, "UNAUTHORIZED"); });
  responder.on("POST", "/v1/auth/refresh",
               [](const HttpRequest&) { return HttpResponse::error(401, "SESSION_EXPIRED"); });

  EXPECT_FALSE(test::await(AccountSuspensionApi(module.api()).probe()));
  ASSERT_EQ(suspended.size(), 1);
  EXPECT_EQ(suspended[0].reason, "spam");
  EXPECT_EQ(responder.requests().last().header("accept-language"), "en");
  test::await(AppUpdateApi(module.api()).ask());
  EXPECT_EQ(updates.value(), (AppUpdate{"9", {}}));
  // The sign-out doesn't swallow the failure: the caller still gets its exception.
  EXPECT_THROW(test::await(module.api().call("GET", "/v1/friends")), ApiException);
  ASSERT_EQ(denied.size(), 1);
  EXPECT_EQ(denied[0], QStringLiteral("SESSION_EXPIRED"));
  // The refused refresh has also emptied the storage, so no access token is left to read.
  EXPECT_FALSE(test::await(storage.getAccessToken()));
}

}  // namespace
