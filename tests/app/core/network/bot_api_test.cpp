/*
 * Checks how bot records are read from JSON, how an update becomes a request body, and what the
 * bot client sends. The reading and update tests work on values alone, while the last one drives
 * the client over the fixture's loopback responder. That test keeps one stored reply and one
 * request log through its steps, so the order of answering, clearing and asserting matters: a step
 * sees whatever the step before it left.
 */
#include <gtest/gtest.h>

#include "api_test_support.h"
#include "core/base/json_read.h"
#include "core/network/api_exception.h"
#include "core/network/bot_api.h"

using namespace ravok;
using namespace ravok::network;
using ravok::test::js;

namespace {

class BotApiTest : public test::ApiFixture {};

// Text that doesn't parse becomes an empty object here instead of an error, and an empty object
// fails for its missing user_id. A sample meant to fail must therefore be valid JSON, or a typo
// would make its check pass for the wrong reason.
MakerBot botOf(const char* json) { return MakerBot::fromJson(js(json).toObject()); }

TEST_F(BotApiTest, ABotOfOnlyItsIdReadsAsTheDefaults) {
  const MakerBot bot = botOf(R"({"user_id":"b1"})");
  EXPECT_EQ(bot.userId, "b1");
  EXPECT_EQ(bot.username, "");
  EXPECT_EQ(bot.displayName, "");
  EXPECT_EQ(bot.avatar, std::nullopt);
  EXPECT_EQ(bot.whoCanAdd, "anyone");
  EXPECT_EQ(bot.ask, BotAsk{});
  EXPECT_EQ(bot.servers, 0);
  EXPECT_FALSE(bot.connected);
  EXPECT_FALSE(bot.switchedOff);
  EXPECT_EQ(bot.switchOff, std::nullopt);
  EXPECT_EQ(bot.secretKey, std::nullopt);
  EXPECT_TRUE(bot.commands.isEmpty());
  EXPECT_EQ(bot.commandCount, 0);
  EXPECT_EQ(bot.commandLimit, 50);
}

TEST_F(BotApiTest, RecordsReadStrictly) {
  // Readable, with what each reads as.
  EXPECT_FALSE(botOf(R"({"user_id":"b","connected":"yes"})").connected);
  // The fraction is cut off, not rounded up to 3. The same field sent as the text "2" fails the
  // read further down.
  EXPECT_EQ(botOf(R"({"user_id":"b","servers":2.9})").servers, 2);
  // With no command_count sent, the count comes from the commands that were read: the nameless
  // fourth entry is dropped, so four entries give 3.
  EXPECT_EQ(botOf(R"({"user_id":"b","commands":[{"name":"a"},{"name":"b"},{"name":"c"},{}]})").commandCount, 3);
  // A sent count wins over the length of the list, 7 against one entry.
  EXPECT_EQ(botOf(R"({"user_id":"b","command_count":7,"commands":[{"name":"a"}]})").commandCount, 7);
  // An object in place of the list reads as no commands, while a wrong type inside a named command
  // fails the whole record.
  EXPECT_TRUE(botOf(R"({"user_id":"b","commands":{"name":"a"}})").commands.isEmpty());
  const MakerBot asking =
      botOf(R"({"user_id":"b","ask":{"permissions":["kick_members","fly",3,"administrator"],"read_all":true}})");
  // The unknown name "fly" and the number 3 are skipped, and the two known permissions around them
  // are kept.
  EXPECT_EQ(asking.ask.permissions, (Permissions{Permission::kickMembers, Permission::administrator}));
  EXPECT_TRUE(asking.ask.readAll);
  EXPECT_EQ(asking.ask.reason, std::nullopt);
  EXPECT_TRUE(botOf(R"({"user_id":"b","ask":{"permissions":"kick_members"}})").ask.permissions.isEmpty());
  const MakerBot off = botOf(R"({"user_id":"b","switch_off":{"since":"2026-01-02T03:04:05Z"},
      "secret_key":{"fingerprint":"ab12","made_at":"2026-03-04T05:06:07+02:00"},
      "created_at":"yesterday","key_generation":null})");
  // The record reads although created_at is no time and key_generation is null. A switch-off needs
  // a readable `since`, as the broken samples show, but here it still equals a default-made one.
  EXPECT_EQ(off.switchOff, BotSwitchOff{});
  EXPECT_EQ(off.secretKey->fingerprint, "ab12");
  // 05:06:07 at two hours ahead of UTC is 03:06:07Z. QDateTime compares the instants, so the
  // differing offsets don't matter.
  EXPECT_EQ(off.secretKey->madeAt, QDateTime::fromString("2026-03-04T03:06:07Z", Qt::ISODate));

  // Unreadable: the whole reply fails.
  for (const char* broken : {
           R"({"username":"x"})",
           R"({"user_id":"b","servers":"2"})",
           R"({"user_id":"b","username":5})",
           R"({"user_id":"b","ask":[]})",
           R"({"user_id":"b","switch_off":{"reason":"spam"}})",
           R"({"user_id":"b","switch_off":{"since":"soon"}})",
           R"({"user_id":"b","secret_key":{"fingerprint":"f"}})",
           R"({"user_id":"b","secret_key":{"made_at":"2026-01-01T00:00:00Z"}})",
           R"({"user_id":"b","key_generation":"1"})",
           R"({"user_id":"b","commands":[{"name":"a","description":1}]})",
       }) {
    EXPECT_THROW(botOf(broken), ReplyFormatError) << broken;
  }
  // An entry that is no object fails the list of bots, unlike the nameless command that a single
  // bot merely drops.
  EXPECT_THROW(MakerBots::fromJson(js(R"({"bots":[{"user_id":"a"},7]})").toObject()), ReplyFormatError);
  const MakerBots none = MakerBots::fromJson(js(R"({"limit":3,"revoked":true})").toObject());
  EXPECT_EQ(none.limit, 3);
  EXPECT_TRUE(none.revoked);
  EXPECT_TRUE(none.bots.isEmpty());
  EXPECT_EQ(MakerBots::fromJson({}), MakerBots{});
}

TEST_F(BotApiTest, UpdateBodies) {
  // Fills a fresh update and returns the body as text, so these checks also pin the order of the
  // keys, which comparing parsed JSON would not.
  const auto body = [](const std::function<void(BotUpdate&)>& fill) {
    BotUpdate u;
    fill(u);
    return u.bodyText().toStdString();
  };
  EXPECT_EQ(body([](BotUpdate&) {}), "{}");
  EXPECT_EQ(body([](BotUpdate& u) { u.askReason = "games"; }), R"({"ask":{"reason":"games"}})");
  // A permission set that is present but empty is sent as an empty list. It differs from an unset
  // one, which leaves the key out as in the first check.
  EXPECT_EQ(body([](BotUpdate& u) { u.askPermissions = Permissions{}; }), R"({"ask":{"permissions":[]}})");
  // Chosen in any order, sent in the fixed order.
  EXPECT_EQ(body([](BotUpdate& u) {
              u.askPermissions = Permissions{Permission::connect, Permission::manageServer, Permission::kickMembers};
            }),
            R"({"ask":{"permissions":["manage_server","kick_members","connect"]}})");
  EXPECT_EQ(body([](BotUpdate& u) {
              // False is a value to send, not an absence. The nested `ask` also comes after
              // display_name, though it was filled first.
              u.askReadAll = false;
              u.displayName = "Dice";
            }),
            R"({"display_name":"Dice","ask":{"read_all":false}})");
  EXPECT_EQ(body([](BotUpdate& u) {
              u.askReason = "r";
              u.askReadAll = true;
              u.askPermissions = Permissions{};
              u.whoCanAdd = "only_me";
              u.about = "a\"b";
            }),
            R"({"about":"a\"b","who_can_add":"only_me","ask":{"permissions":[],"read_all":true,"reason":"r"}})");
}

TEST_F(BotApiTest, RequestsAndTheirPaths) {
  BotApi bots(*api);
  const QByteArray one = R"({"user_id":"b1","username":"dice"})";
  // One reply serves the whole table, even for calls that expect another form, because
  // expectShapes swallows failures in reading it and checks just the request.
  answer(one);
  const test::RequestShape shapes[] = {
      {"mine", [&]() -> QCoro::Task<void> { co_await bots.mine(); }, "GET", "/v1/users/me/bots",
       QJsonValue(QJsonValue::Undefined)},
      {"create", [&]() -> QCoro::Task<void> { co_await bots.create("Dice", "dmVyaQ==", "dice"); }, "POST",
       "/v1/users/me/bots", js(R"({"username":"dice","display_name":"Dice","secret_verifier":"dmVyaQ=="})")},
      {"update",
       [&]() -> QCoro::Task<void> {
         // A local of the coroutine lives in its frame until the awaited call has ended.
         BotUpdate about;
         about.about = "hi";
         co_await bots.update("b1", about);
       },
       "PATCH", "/v1/users/me/bots/b1", js(R"({"about":"hi"})")},
      {"new key", [&]() -> QCoro::Task<void> { co_await bots.newSecretKey("b1", "dg=="); }, "POST",
       "/v1/users/me/bots/b1/secret-key", js(R"({"secret_verifier":"dg=="})")},
      {"delete", [&]() -> QCoro::Task<void> { co_await bots.remove("b1"); }, "DELETE", "/v1/users/me/bots/b1",
       QJsonValue(QJsonValue::Undefined)},
      // An id from a reply is one escaped segment: it never moves the request.
      {"slash", [&]() -> QCoro::Task<void> { co_await bots.remove("../../servers/s1"); }, "DELETE",
       "/v1/users/me/bots/..%2F..%2Fservers%2Fs1", QJsonValue(QJsonValue::Undefined)},
  };
  expectShapes(shapes);
  // Keys in the documented order.
  run(bots.create("Dice", "v", "dice"));
  // Compared as text because the table above compares parsed objects, where the order of keys
  // makes no difference.
  EXPECT_EQ(last().body.toStdString(), R"({"username":"dice","display_name":"Dice","secret_verifier":"v"})");
  // "." and ".." are refused before anything is sent.
  responder.clearRequests();
  // Awaited directly, since the fixture's `run` would swallow the exception this check is about.
  EXPECT_THROW(test::await(bots.remove("..")), InvalidPathSegment);
  EXPECT_THROW(test::await(bots.update(".", {})), InvalidPathSegment);
  EXPECT_TRUE(responder.requests().isEmpty());

  // The picture goes as raw bytes.
  run(bots.setPicture("b1", QByteArray("\xff\xd8jpeg", 6)));
  // The length is given explicitly: two escaped bytes and the four letters make the 6 that
  // content-length must report.
  EXPECT_EQ(last().method, "PUT");
  EXPECT_EQ(last().target, "/v1/users/me/bots/b1/avatar");
  EXPECT_EQ(last().headers.value("content-type"), "image/jpeg");
  EXPECT_EQ(last().headers.value("content-length"), "6");
  EXPECT_EQ(last().body, QByteArray("\xff\xd8jpeg", 6));

  // Record calls need an object; refusals reach the caller unchanged.
  answer("");
  EXPECT_THROW(test::await(bots.update("b1", {})), ReplyFormatError);
  reply = [](const test::HttpRequest&) {
    return test::HttpResponse::json(409, R"({"message":"no","code":"BOT_LIMIT_REACHED","details":{"limit":3}})");
  };
  try {
    test::await(bots.create("a", "b", "c"));
    // Without this, a create that returned normally would pass the test, as the checks sit in the
    // catch block.
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.code(), "BOT_LIMIT_REACHED");
    EXPECT_EQ(e.details().value("limit").toInt(), 3);
  }
}

}  // namespace
