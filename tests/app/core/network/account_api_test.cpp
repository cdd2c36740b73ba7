// Accounts, devices, keys, users, and the update and suspension requests.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "api_test_support.h"
#include "app/service_key_sources.h"
#include "core/base/json_read.h"
#include "core/base/task.h"
#include "core/network/app_update.h"
#include "core/network/auth_api.h"
#include "core/network/user_api.h"

using namespace ravok;
using namespace ravok::network;
using namespace std::chrono_literals;
using test::js;
using test::RequestShape;

namespace {

// toObject() turns a value that is not an object into an empty object, so a literal with an array
// or scalar at its top level would read as an object without fields.
QJsonObject obj(const char* json) { return js(json).toObject(); }

// Keeps the user id and device ids of each report in arrival order, so tests can check both how
// often a list was reported and for whom. The bool is dropped, so no test here can check it.
struct FakeWatch : NewDeviceWatch {
  QList<std::pair<QString, QList<qint64>>> seen;
  QCoro::Task<void> sawDeviceList(QString userId, QList<qint64> ids, bool) override {
    seen.append({userId, ids});
    co_return;
  }
};

// One distinct byte per part, so a mix-up shows in the JSON. As Base64, S is "Uw==", A is "QQ=="
// and G is "Rw==", in the order signing key, agreement key, signature.
crypto::IdentityKey identity() { return {QByteArray("S"), QByteArray("A"), QByteArray("G")}; }
// The ids 5 and 6 and the different bytes keep the two halves apart: "c" and "cs" must arrive as
// "Yw==" and "Y3M=" under weekly_prekey, "q" and "qs" as "cQ==" and "cXM=" under pq_weekly_prekey.
crypto::WeeklyPair weekly() {
  return {crypto::Prekey{5, QByteArray("c"), QByteArray("cs")}, crypto::Prekey{6, QByteArray("q"), QByteArray("qs")}};
}

class AccountApiTest : public test::ApiFixture {};

TEST_F(AccountApiTest, RequestShapes) {
  AuthApi auth(*api);
  FakeWatch watch;
  DeviceApi devices(*api, tokens, watch);
  KeyApi keys(*api, tokens);
  UserApi users(*api);
  // Stands for a request without a body. It is not the same value as the empty object that the
  // empty profile update has to send.
  const QJsonValue none(QJsonValue::Undefined);
  // A run of members without outer braces, so the verify and login rows can splice it behind their
  // own fields and close the object themselves. A row has to end its own part with a comma.
  const char* deviceKeys = R"("identity_signing_key":"Uw==","identity_agreement_key":"QQ==","identity_signature":"Rw==",
      "weekly_prekey":{"id":5,"public_key":"Yw==","signature":"Y3M="},
      "pq_weekly_prekey":{"id":6,"public_key":"cQ==","signature":"cXM="})";
  // Each row gives a label, the call, the method, the target and the expected body. The lambdas
  // capture by reference and run only once the table is handed over, so the API objects above must
  // outlive it. The argument order often differs from the JSON: verify("123", "a@x") puts the code
  // first, registerAccount puts the password before the username. A revoke id of 0 leaves
  // revoke_device_id out, while 7 sends it. The username lookup trims, lowercases and escapes, so
  // "  Ada Lovelace " becomes ada%20lovelace.
  const RequestShape shapes[] = {
      {"register", [&]() -> QCoro::Task<void> { co_await auth.registerAccount("a@x", "pw", "ada"); }, "POST",
       "/v1/auth/register", js(R"({"email":"a@x","username":"ada","password":"pw"})")},
      {"verify", [&]() -> QCoro::Task<void> { co_await auth.verify("123", "a@x", identity(), weekly()); }, "POST",
       "/v1/auth/verify",
       js((std::string(R"({"email":"a@x","code":"123","platform":"windows",)") + deviceKeys + "}").c_str())},
      {"login without revoke",
       [&]() -> QCoro::Task<void> { co_await auth.login("a@x", identity(), "pw", 0, weekly()); }, "POST",
       "/v1/auth/login",
       js((std::string(R"({"email":"a@x","password":"pw","platform":"windows",)") + deviceKeys + "}").c_str())},
      {"login revoking 7", [&]() -> QCoro::Task<void> { co_await auth.login("a@x", identity(), "pw", 7, weekly()); },
       "POST", "/v1/auth/login",
       js((std::string(R"({"email":"a@x","password":"pw","platform":"windows","revoke_device_id":7,)") + deviceKeys +
           "}")
              .c_str())},
      {"forgot", [&]() -> QCoro::Task<void> { co_await auth.forgotPassword("a@x"); }, "POST",
       "/v1/auth/password/forgot", js(R"({"email":"a@x"})")},
      {"reset", [&]() -> QCoro::Task<void> { co_await auth.resetPassword("9", "a@x", "new"); }, "POST",
       "/v1/auth/password/reset", js(R"({"email":"a@x","code":"9","password":"new"})")},
      {"change", [&]() -> QCoro::Task<void> { co_await auth.changePassword("old", "new"); }, "POST",
       "/v1/auth/password/change", js(R"({"current_password":"old","new_password":"new"})")},
      {"list devices", [&]() -> QCoro::Task<void> { co_await devices.listDevices("u2"); }, "GET", "/v1/devices/u2",
       none},
      {"delete device", [&]() -> QCoro::Task<void> { co_await devices.deleteDevice(12); }, "DELETE", "/v1/devices/12",
       none},
      {"push token", [&]() -> QCoro::Task<void> { co_await devices.registerPushToken("t", std::nullopt); }, "PUT",
       "/v1/devices/push-token", js(R"({"token":"t"})")},
      {"bundle", [&]() -> QCoro::Task<void> { co_await keys.fetchBundle("u2", 3); }, "GET", "/v1/keys/bundle/u2/3",
       none},
      {"upload without weekly",
       [&]() -> QCoro::Task<void> {
         // The post-quantum list is the first argument and the classic one the second. Swapping
         // them would compile, as both have the same type; here it would move id 9 from prekeys to
         // pq_prekeys. The empty list must still be sent as [].
         const QList<crypto::Prekey> pq;
         // Without a signature the entry carries just id and public_key, and "k" travels as
         // "aw==".
         const QList<crypto::Prekey> classic{crypto::Prekey{9, QByteArray("k"), std::nullopt}};
         co_await keys.uploadBundle(pq, classic, std::nullopt);
       },
       "POST", "/v1/keys/bundle", js(R"({"prekeys":[{"id":9,"public_key":"aw=="}],"pq_prekeys":[]})")},
      {"counts", [&]() -> QCoro::Task<void> { co_await keys.prekeyCounts(); }, "GET", "/v1/keys/count", none},
      {"find by username", [&]() -> QCoro::Task<void> { co_await users.findByUsername("  Ada Lovelace "); }, "GET",
       "/v1/users/by-username/ada%20lovelace", none},
      {"profile", [&]() -> QCoro::Task<void> { co_await users.getProfile("u2"); }, "GET", "/v1/users/u2/profile", none},
      {"clear display name",
       [&]() -> QCoro::Task<void> {
         // The outer value says that the field is given, the inner empty optional that it is to be
         // cleared, which goes out as an empty string. A plain std::nullopt, as for the second
         // argument, leaves the field out of the body.
         const Given<QString> display{std::optional<QString>{}};
         co_await users.updateProfile(display, std::nullopt);
       },
       "PATCH", "/v1/users/me", js(R"({"display_name":""})")},
      {"empty profile update", [&]() -> QCoro::Task<void> { co_await users.updateProfile(std::nullopt, std::nullopt); },
       "PATCH", "/v1/users/me", js("{}")},
      {"settings", [&]() -> QCoro::Task<void> { co_await users.updateSettings(true, AvatarVisibility::friends); },
       "PATCH", "/v1/users/me/settings", js(R"({"appear_offline":true,"avatar_visibility":"friends"})")},
      {"visibility only",
       [&]() -> QCoro::Task<void> { co_await users.updateSettings(std::nullopt, AvatarVisibility::public_); }, "PATCH",
       "/v1/users/me/settings", js(R"({"avatar_visibility":"public"})")},
      {"delete account", [&]() -> QCoro::Task<void> { co_await users.deleteAccount("pw"); }, "DELETE", "/v1/users/me",
       js(R"({"password":"pw"})")},
  };
  expectShapes(shapes);
}

TEST_F(AccountApiTest, RepliesAndRules) {
  AuthApi auth(*api);
  // The answer stays in force for later requests until another one replaces it. The fractional
  // device id is cut, not rounded: 4.9 reads as 4.
  answer(R"({"user_id":"u1","device_id":4.9,"access_token":"a","refresh_token":"r"})");
  const auto admitted = test::await(auth.verify("1", "a@x", identity(), weekly()));
  EXPECT_EQ(admitted.deviceId, 4);
  EXPECT_FALSE(admitted.username);
  // A number in quotes is not converted; the whole reply is refused.
  answer(R"({"user_id":"u1","device_id":"4","access_token":"a","refresh_token":"r"})");
  EXPECT_THROW(test::await(auth.verify("1", "a@x", identity(), weekly())), ReplyFormatError);

  FakeWatch watch;
  DeviceApi devices(*api, tokens, watch);
  // A null platform reads as an empty string, whereas an empty label reads as no label at all.
  answer(R"({"devices":[{"id":1,"platform":null,"label":"","created_at":"2024-01-01T00:00:00Z"},
      {"id":2,"platform":"windows","label":"Desk","created_at":"2024-01-01T00:00:00Z","is_current":true}],"limit":5})");
  const auto mine = test::await(devices.listMyDevices());
  EXPECT_EQ(mine.limit, 5);
  EXPECT_EQ(mine.devices[0].platform, "");
  EXPECT_FALSE(mine.devices[0].label);
  EXPECT_TRUE(mine.devices[1].isCurrent);
  ASSERT_EQ(watch.seen.size(), 1);
  // The user's own list is reported under the id held in the tokens, with the device ids in reply
  // order.
  EXPECT_EQ(watch.seen[0], (std::pair<QString, QList<qint64>>{"u1", {1, 2}}));
  // Without a stored user id the list is still fetched, but there is nobody to report it for, so
  // the count must stay at 1.
  tokens.userId.reset();
  test::await(devices.listMyDevices());
  EXPECT_EQ(watch.seen.size(), 1);
  // A creation time that cannot be read fails the whole list instead of dropping one device.
  answer(R"({"devices":[{"id":1,"created_at":"nope"}],"limit":5})");
  EXPECT_THROW(test::await(devices.listMyDevices()), ReplyFormatError);
  // The list of another user names its ids device_id, not id as in the user's own list, and it is
  // reported under the id that was asked for.
  answer(R"({"devices":[{"device_id":3},{"device_id":9}]})");
  EXPECT_EQ(test::await(devices.listDevices("u2")).size(), 2);
  EXPECT_EQ(watch.seen.last(), (std::pair<QString, QList<qint64>>{"u2", {3, 9}}));

  KeyApi keys(*api, tokens);
  // The weekly prekey comes without a signature and the one-time prekeys are missing. All of these
  // must read as absent, not as format errors.
  answer(R"({"identity_signing_key":"Uw==","identity_agreement_key":"QQ==","identity_signature":"Rw==",
      "weekly_prekey":{"id":5,"public_key":"Yw=="}})");
  const auto bundle = test::await(keys.fetchBundle("u2", 3));
  EXPECT_EQ(bundle.identity.signingKey, "S");
  ASSERT_TRUE(bundle.weeklyPrekey);
  EXPECT_FALSE(bundle.weeklyPrekey->signature);
  EXPECT_FALSE(bundle.oneTimePrekey);
  EXPECT_FALSE(bundle.pqOneTimePrekey);
  // fetchBundle turns this 404 into DeviceGone, whose text names the user and the device that were
  // asked for.
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(404, "NOT_FOUND"); };
  try {
    test::await(keys.fetchBundle("u2", 3));
    FAIL();
  } catch (const DeviceGone& e) {
    EXPECT_STREQ(e.what(), "DeviceGone(u2/3)");
  }
  // The top-up reads the service's error code through the adapter the composition code puts over KeyApi.
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(409, "PREKEY_ID_IN_USE"); };
  app::KeyApiPrekeys prekeys(keys);
  try {
    test::await(prekeys.prekeyCounts());
    // By default FAIL() records the failure and returns from the test without throwing, so the
    // catch-all below cannot swallow it.
    FAIL();
  } catch (...) {
    // current_exception() gives the failure only while a handler is active, so the code has to be
    // read inside this block.
    EXPECT_EQ(prekeys.errorCode(std::current_exception()), "PREKEY_ID_IN_USE");
  }

  // Without an access token nothing is sent.
  responder.clearRequests();
  // The request list was emptied first, so the final check counts just what these two calls send.
  tokens.access.reset();
  EXPECT_THROW(test::await(keys.prekeyCounts()), MissingAccessToken);
  EXPECT_THROW(test::await(devices.listDevices("u2")), MissingAccessToken);
  EXPECT_TRUE(responder.requests().isEmpty());
}

TEST_F(AccountApiTest, DeleteWithinALimitGivesUpWhenTheServiceIsSilent) {
  FakeWatch watch;
  DeviceApi devices(*api, tokens, watch);
  // The answer is held back for 60 seconds, far beyond the 5 second limit, so only the limit can
  // end the call.
  reply = [](const test::HttpRequest&) { return test::HttpResponse::json(200, "{}", 60'000); };
  bool failed = false;
  // The coroutine reaches its captures through this lambda object, so the lambda needs a name and
  // must live until the task has ended.
  auto run = [&]() -> QCoro::Task<void> {
    try {
      co_await devices.deleteDevice(12, 5000ms);
    } catch (const ApiException& e) {
      // A missing status code tells a call that was given up from one that the service answered
      // with an error.
      failed = !e.statusCode().has_value();
    }
  };
  auto task = run();
  // The clock must not move before the request is out, otherwise the test would not show a service
  // that stays silent.
  ASSERT_TRUE(test::waitUntil([&] { return responder.requests().size() == 1; }));
  // One millisecond short of the limit: 4999 must leave the call waiting, and the next step to
  // 5000 must end it.
  clock.advance(4999ms);
  EXPECT_FALSE(task.isReady());
  clock.advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }));
  EXPECT_TRUE(failed);
  // Giving up must leave no timer behind on the clock.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(UserRecords, ReadingRules) {
  // The string "true" does not count as true, and a username of blanks gives no title. A maker
  // without an id reads as id 0 and keeps its revoked flag.
  const auto bot = UserProfile::fromJson(obj(R"({"user_id":"u","is_bot":"true","username":"   ",
      "maker":{"revoked":true}})"));
  EXPECT_FALSE(bot.isBot);
  EXPECT_FALSE(bot.listTitle());
  EXPECT_EQ(bot.maker, (MakerApproval{0, true}));
  EXPECT_FALSE(UserProfile::fromJson(obj(R"({"user_id":"u","maker":"yes"})")).maker);
  // A deleted bot does not count as a deleted user.
  EXPECT_FALSE(UserProfile::fromJson(obj(R"({"user_id":"u","deleted":true,"is_bot":true})")).isDeletedUser());
  // Unlike a maker of the wrong type, which reads as absent, a bio of the wrong type fails the
  // record.
  EXPECT_THROW(UserProfile::fromJson(obj(R"({"user_id":"u","bio":3})")), ReplyFormatError);

  // Bad parts are dropped one by one: the unreadable date becomes empty and the list entry 5 is
  // skipped. The total stays the 9 that the service sent, although one friend is left in the list.
  const auto door = ProfileDoor::fromJson(obj(R"({"user_id":"u","member_since":"long ago",
      "mutual_friends":{"items":[{"user_id":"f1"},5],"total":9},"commands":"none"})"));
  EXPECT_FALSE(door.memberSince);
  ASSERT_EQ(door.mutualFriends.size(), 1);
  EXPECT_EQ(door.mutualFriendsTotal, 9);
  EXPECT_TRUE(door.mutualServers.isEmpty());
  EXPECT_EQ(door.mutualServersTotal, 0);
  EXPECT_TRUE(door.commands.isEmpty());

  // Owning a bot does not block deletion; the server in the next record does.
  const auto facts = AccountDeletionFacts::fromJson(obj(R"({"servers":[],"bots":[{"id":"b1"}]})"));
  EXPECT_TRUE(facts.deletable());
  ASSERT_EQ(facts.bots.size(), 1);
  EXPECT_FALSE(facts.bots[0].username);
  const auto owner = AccountDeletionFacts::fromJson(obj(R"({"servers":[{"id":"s","members":[{"user_id":"m"},1]}],
      "bots":"x"})"));
  EXPECT_FALSE(owner.deletable());
  EXPECT_EQ(owner.servers[0].members.size(), 1);
}

TEST_F(AccountApiTest, EmptyDeletionReplyIsDeletable) {
  reply = [](const test::HttpRequest&) {
    // A 200 with no body at all must read like facts without servers, not as a format error.
    test::HttpResponse r;
    r.status = 200;
    return r;
  };
  EXPECT_TRUE(test::await(UserApi(*api).deletionFacts()).deletable());
}

TEST(AppUpdateSignals, StoreKeepsTheFirstAndTheWatcherReacts) {
  AppUpdateStore store;
  int asks = 0;
  int stops = 0;
  int leaves = 0;
  AppUpdateHooks hooks;
  hooks.ask = [&]() -> QCoro::Task<void> {
    ++asks;
    co_return;
  };
  hooks.stopWebSocket = [&] { ++stops; };
  hooks.leaveVoiceAndHangUp = [&] { ++leaves; };
  // Declared last, so it is destroyed before the store, the hooks and the counters they capture.
  QObject owner;
  AppUpdateWatch* watch = watchAppUpdate(store, hooks, &owner);

  // With nothing stored yet, a refusal only leads to a question to the service; the connection is
  // not stopped.
  watch->onRefusedAsTooOld();
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(store.tooOld(AppUpdate{"2.0", {}}), (AppUpdate{"2.0", {}}));
  // The second notice gets the first one back. The counters below stay at 1, so the watcher
  // reacted to the first notice alone.
  EXPECT_EQ(store.tooOld(AppUpdate{"3.0", QStringLiteral("u")}), (AppUpdate{"2.0", {}}));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(leaves, 1);
  // Now that an update is stored, a further refusal asks nothing but stops the connection again.
  watch->onRefusedAsTooOld();
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(stops, 2);
  watch->onBuildFilesGone(false);
  EXPECT_EQ(stops, 2);
}

TEST_F(AccountApiTest, AskAndProbeNeverFailOnTheNetwork) {
  AppUpdateStore store;
  ApiClientOptions options;
  options.baseUrl = responder.httpUrl("").toString();
  options.clock = &clock;
  options.onTooOld = [&](const AppUpdate& u) { store.tooOld(u); };
  QList<AccountSuspension> suspended;
  options.onSuspended = [&](const AccountSuspension& s) { suspended.append(s); };
  auto client = buildApiDio(tokens, {}, std::move(options));
  ApiClient wired(*client);

  reply = [](const test::HttpRequest&) {
    return test::HttpResponse::error(426, "APP_TOO_OLD", "old", {{"minimum_app_version", "1.2"}});
  };
  // ask() finishes normally even though the answer is a 426. The result arrives through onTooOld,
  // which fills the store.
  test::await(AppUpdateApi(wired).ask());
  EXPECT_EQ(store.value(), (AppUpdate{"1.2", {}}));
  EXPECT_EQ(last().target, "/v1/app/update");

  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(403, "ACCOUNT_SUSPENDED"); };
  EXPECT_FALSE(test::await(AccountSuspensionApi(wired).probe()));
  EXPECT_EQ(suspended.size(), 1);
  answer("{}");
  EXPECT_TRUE(test::await(AccountSuspensionApi(wired).probe()));

  ApiClientOptions offlineOptions;
  // Nothing is expected to listen on this local port, so the connection fails and no reply comes.
  offlineOptions.baseUrl = QStringLiteral("http://127.0.0.1:1");
  offlineOptions.clock = &clock;
  auto offline = buildApiDio(tokens, {}, std::move(offlineOptions));
  ApiClient offlineApi(*offline);
  // Offline, probe() gives false as it does for a suspended account. Only the suspension callback
  // tells the two apart, and its count stays at 1.
  EXPECT_FALSE(test::await(AccountSuspensionApi(offlineApi).probe()));
  test::await(AppUpdateApi(offlineApi).ask());
  EXPECT_EQ(suspended.size(), 1);
}

}  // namespace
