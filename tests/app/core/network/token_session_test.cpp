// The client over the app's real TokenStorage (in-memory secure store underneath).
#include <gtest/gtest.h>

#include "core/base/task.h"
#include "core/network/api_client.h"
#include "core/network/token_session.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::network;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

namespace {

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

  bool refuse = false;
  responder.on("POST", "/v1/auth/refresh", [&](const HttpRequest&) {
    if (refuse) return HttpResponse::error(401, "SESSION_EXPIRED");
    return HttpResponse::json(200, R"({"access_token":"fresh","refresh_token":"r2"})", 100);
  });
  responder.on("GET", "/v1/friends", [](const HttpRequest& r) {
    if (r.header("authorization") == "Bearer fresh") return HttpResponse::json(200, R"({"friends":[]})");
    return HttpResponse::error(401, "UNAUTHORIZED");
  });

  int ok = 0;
  int failed = 0;
  auto one = [&]() -> QCoro::Task<void> {
    try {
      co_await api.call("GET", "/v1/friends");
      ++ok;
    } catch (const ApiException&) {
      ++failed;
    }
  };
  for (int i = 0; i < 10; ++i) runDetached("friends", one());
  ASSERT_TRUE(test::waitUntil([&] { return ok + failed == 10; }));
  EXPECT_EQ(ok, 10);
  EXPECT_EQ(responder.requestsTo("/v1/auth/refresh").size(), 1);
  EXPECT_EQ(secure.value("auth_access_token"), "fresh");
  EXPECT_EQ(secure.value("auth_refresh_token"), "r2");

  // The service now refuses the session: one sign-out with its code, and the store is emptied.
  const int generation = storage.sessionGeneration();
  secure.set("auth_access_token", "expired-again");
  refuse = true;
  failed = 0;
  runDetached("friends", one());
  runDetached("friends", one());
  ASSERT_TRUE(test::waitUntil([&] { return failed == 2; }));
  EXPECT_EQ(denied, (QList<std::optional<QString>>{QStringLiteral("SESSION_EXPIRED")}));
  EXPECT_EQ(storage.sessionGeneration(), generation + 1);
  EXPECT_FALSE(secure.contains("auth_access_token"));
  EXPECT_FALSE(secure.contains("auth_refresh_token"));
  EXPECT_FALSE(secure.contains("auth_user_id"));
}

}  // namespace
