// The loopback service through the app's own HTTP client: sign-up, verification, sign-in, keys,
// token refresh and the refusals the client reports to the session layer.

#include <QJsonArray>

#include "app/core/network/fake_session_tokens.h"
#include "core/base/task.h"
#include "core/network/api_client.h"
#include "service_fixture.h"
#include "support/task_helpers.h"

namespace ravok::devservice::test {
namespace {

using network::ApiException;

struct Client {
  ravok::test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  QList<std::optional<QString>> denied;
  QList<network::AppUpdate> updates;
  QList<network::AccountSuspension> suspensions;
};

struct Outcome {
  QJsonObject data;
  std::optional<ApiException> error;
  bool done = false;

  QString code() const { return error && error->code() ? *error->code() : QString(); }
  int status() const { return error ? error->statusCode().value_or(0) : 200; }
};

class ClientTest : public ServiceTest {
 protected:
  std::unique_ptr<Client> makeClient() {
    auto client = std::make_unique<Client>();
    Client* c = client.get();
    network::ApiClientOptions options;
    options.baseUrl = service->baseUrl().toString();
    options.onTooOld = [c](const network::AppUpdate& u) { c->updates.append(u); };
    options.onSuspended = [c](const network::AccountSuspension& s) { c->suspensions.append(s); };
    c->http = network::buildApiDio(
        c->tokens,
        [c](std::optional<QString> code) -> QCoro::Task<void> {
          c->denied.append(code);
          co_return;
        },
        std::move(options));
    c->api = std::make_unique<network::ApiClient>(*c->http);
    return client;
  }

  // Starts a call without waiting; the outcome fills in when it ends.
  std::shared_ptr<Outcome> start(Client& client, QByteArray method, QString path, std::optional<QJsonValue> body = {}) {
    auto out = std::make_shared<Outcome>();
    auto run = [](network::ApiClient* api, QByteArray m, QString p, std::optional<QJsonValue> b,
                  std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
      try {
        const network::ApiReply reply = co_await api->call(std::move(m), std::move(p), std::move(b));
        o->data = reply.data().toObject();
      } catch (const ApiException& e) {
        o->error = e;
      }
      o->done = true;
    };
    runDetached("devservice call", run(client.api.get(), std::move(method), std::move(path), std::move(body), out));
    return out;
  }

  Outcome send(Client& client, QByteArray method, QString path, std::optional<QJsonValue> body = {}) {
    auto out = start(client, std::move(method), std::move(path), std::move(body));
    EXPECT_TRUE(ravok::test::waitUntil([&] { return out->done; }));
    return *out;
  }

  // Sign-up and verification as the account screens do it; the client then holds the session.
  void signUpWith(Client& client, const QString& email, const QString& username) {
    const Outcome registered = send(client, "POST", "/v1/auth/register",
                                    QJsonObject{{"email", email}, {"username", username}, {"password", "password1"}});
    ASSERT_FALSE(registered.error) << registered.code().toStdString();
    QJsonObject verify = deviceKeys();
    verify.insert("email", email);
    verify.insert("code", service->mailedCode(email));
    verify.insert("platform", "windows");
    const Outcome admitted = send(client, "POST", "/v1/auth/verify", verify);
    ASSERT_FALSE(admitted.error) << admitted.code().toStdString();
    client.tokens.signIn(admitted.data.value("access_token").toString(),
                         admitted.data.value("refresh_token").toString(), admitted.data.value("user_id").toString());
  }

  Outcome signInWith(Client& client, const QString& email, qint64 weeklyId) {
    QJsonObject body = deviceKeys(weeklyId);
    body.insert("email", email);
    body.insert("password", "password1");
    body.insert("platform", "windows");
    const Outcome admitted = send(client, "POST", "/v1/auth/login", body);
    if (!admitted.error) {
      client.tokens.signIn(admitted.data.value("access_token").toString(),
                           admitted.data.value("refresh_token").toString(), admitted.data.value("user_id").toString());
    }
    return admitted;
  }

  QString userOf(Client& client) { return client.tokens.userId.value_or(QString()); }
  qint64 deviceOf(Client& client) {
    const QJsonArray devices = send(client, "GET", "/v1/devices/me").data.value("devices").toArray();
    for (const QJsonValue& d : devices) {
      if (d.toObject().value("is_current").toBool()) return d.toObject().value("id").toInteger();
    }
    return 0;
  }
};

TEST_F(ClientTest, TwoClientsSignUpPublishKeysAndFetchEachOthersBundles) {
  auto alice = makeClient();
  auto bob = makeClient();
  signUpWith(*alice, "alice@example.com", "alice");
  signUpWith(*bob, "bob@example.com", "bob");
  auto aliceLaptop = makeClient();
  ASSERT_FALSE(signInWith(*aliceLaptop, "alice@example.com", 1).error);

  for (Client* c : {alice.get(), bob.get(), aliceLaptop.get()}) {
    const Outcome uploaded =
        send(*c, "POST", "/v1/keys/bundle",
             QJsonObject{{"prekeys", prekeys(1, 100, false)}, {"pq_prekeys", prekeys(1, 100, true)}});
    ASSERT_FALSE(uploaded.error) << uploaded.code().toStdString();
    EXPECT_EQ(uploaded.data.value("prekeys_stored").toInt(), 100);
    const Outcome counts = send(*c, "GET", "/v1/keys/count");
    EXPECT_EQ(counts.data.value("count").toInt(), 100);
    EXPECT_EQ(counts.data.value("pq_count").toInt(), 100);
  }

  // Alice seals to every device of Bob and of her own other devices: list them, fetch each bundle.
  const QJsonArray bobDevices = send(*alice, "GET", "/v1/devices/" + userOf(*bob)).data.value("devices").toArray();
  ASSERT_EQ(bobDevices.size(), 1);
  const qint64 bobDevice = bobDevices[0].toObject().value("device_id").toInteger();
  const Outcome bundle = send(*alice, "GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(userOf(*bob)).arg(bobDevice));
  ASSERT_FALSE(bundle.error) << bundle.code().toStdString();
  for (const char* member : {"identity_signing_key", "identity_agreement_key", "identity_signature", "weekly_prekey",
                             "pq_weekly_prekey", "prekey", "pq_prekey"}) {
    EXPECT_TRUE(bundle.data.contains(member)) << member;
  }
  const QJsonArray own = send(*alice, "GET", "/v1/devices/" + userOf(*alice)).data.value("devices").toArray();
  EXPECT_EQ(own.size(), 2);
  const Outcome back =
      send(*bob, "GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(userOf(*alice)).arg(deviceOf(*aliceLaptop)));
  ASSERT_FALSE(back.error);
  EXPECT_EQ(back.data.value("prekey").toObject().value("id").toInt(), 1);
  EXPECT_EQ(send(*bob, "GET", "/v1/keys/count").data.value("count").toInt(), 99);

  // A device that is gone answers 404, which the key client turns into DeviceGone.
  const Outcome gone = send(*alice, "GET", QStringLiteral("/v1/keys/bundle/%1/424242").arg(userOf(*bob)));
  EXPECT_EQ(gone.status(), 404);
  // The weekly pair that sign-in already published is refused as in use.
  const Outcome repeat = send(*aliceLaptop, "POST", "/v1/keys/bundle",
                              QJsonObject{{"weekly_prekey", prekey(1, 0x01, 33, true)},
                                          {"pq_weekly_prekey", prekey(1, 0x10, 1185, true)},
                                          {"prekeys", QJsonArray{}},
                                          {"pq_prekeys", QJsonArray{}}});
  EXPECT_EQ(repeat.code(), "PREKEY_ID_IN_USE");
}

TEST_F(ClientTest, ExpiredAccessTokensAreRefreshedOnceForConcurrentRequests) {
  auto alice = makeClient();
  signUpWith(*alice, "alice@example.com", "alice");
  const QString firstRefresh = *alice->tokens.refresh;
  clock.advance(std::chrono::minutes(16));

  QList<std::shared_ptr<Outcome>> calls;
  for (int i = 0; i < 5; ++i) calls.append(start(*alice, "GET", "/v1/users/me"));
  ASSERT_TRUE(ravok::test::waitUntil(
      [&] { return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c->done; }); }));
  for (const auto& c : calls) {
    EXPECT_FALSE(c->error) << c->code().toStdString();
    EXPECT_EQ(c->data.value("username").toString(), "alice");
  }
  // One rotation: a second refresh with the spent token would have been refused.
  EXPECT_EQ(alice->tokens.savedRefreshes, 1);
  EXPECT_NE(*alice->tokens.refresh, firstRefresh);
  EXPECT_TRUE(alice->denied.isEmpty());
}

TEST_F(ClientTest, ARevokedDeviceIsSignedOutWithTheServicesCode) {
  auto phone = makeClient();
  signUpWith(*phone, "alice@example.com", "alice");
  auto laptop = makeClient();
  ASSERT_FALSE(signInWith(*laptop, "alice@example.com", 1).error);

  ASSERT_FALSE(send(*phone, "DELETE", QStringLiteral("/v1/devices/%1").arg(deviceOf(*laptop))).error);
  const Outcome refused = send(*laptop, "GET", "/v1/users/me");
  EXPECT_EQ(refused.status(), 401);
  ASSERT_EQ(laptop->denied.size(), 1);
  EXPECT_EQ(laptop->denied[0], QStringLiteral("DEVICE_REVOKED"));
  EXPECT_FALSE(laptop->tokens.access.has_value());

  // A session past its refresh lifetime ends with "SESSION_EXPIRED".
  clock.advance(std::chrono::hours(24 * 31));
  send(*phone, "GET", "/v1/users/me");
  ASSERT_EQ(phone->denied.size(), 1);
  EXPECT_EQ(phone->denied[0], QStringLiteral("SESSION_EXPIRED"));
}

TEST_F(ClientTest, SuspensionUpdateAndRateLimitReachTheClient) {
  auto alice = makeClient();
  signUpWith(*alice, "alice@example.com", "alice");

  service->suspendAccount(userOf(*alice), "spam");
  const Outcome suspended = send(*alice, "GET", "/v1/users/me");
  EXPECT_EQ(suspended.status(), 403);
  EXPECT_EQ(suspended.code(), "ACCOUNT_SUSPENDED");
  ASSERT_EQ(alice->suspensions.size(), 1);
  EXPECT_EQ(alice->suspensions[0].reason, "spam");
  EXPECT_TRUE(alice->suspensions[0].suspendedAt.has_value());
  // A refused sign-in shows on the sign-in page only; it raises no suspension.
  auto other = makeClient();
  EXPECT_EQ(signInWith(*other, "alice@example.com", 2).code(), "ACCOUNT_SUSPENDED");
  EXPECT_TRUE(other->suspensions.isEmpty());
  service->liftSuspension(userOf(*alice));

  service->requireAppVersion("2.0.0", "https://example.com/ravok");
  const Outcome tooOld = send(*alice, "GET", "/v1/app/update");
  EXPECT_EQ(tooOld.status(), 426);
  ASSERT_EQ(alice->updates.size(), 1);
  EXPECT_EQ(alice->updates[0].minimumVersion, "2.0.0");
  EXPECT_EQ(alice->updates[0].updateUrl, QStringLiteral("https://example.com/ravok"));
  service->requireAppVersion({});

  service->throttle("GET", "/v1/keys/count", 30);
  const Outcome limited = send(*alice, "GET", "/v1/keys/count");
  EXPECT_EQ(limited.status(), 429);
  EXPECT_EQ(limited.error->details().value("retry_after_seconds").toInt(), 30);
}

}  // namespace
}  // namespace ravok::devservice::test
