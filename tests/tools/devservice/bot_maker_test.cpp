// The loopback service's bot makers on the wire: the "maker" of the own profile and its control,
// making, changing, re-keying and deleting bots with the refusals the maker's screens tell apart,
// what the service keeps of a key, a revoked maker, and the commands a bot's profile shows. Every
// reply is read by the app's own strict readers.

#include <QJsonArray>

#include "core/crypto/bot_secret_key.h"
#include "core/network/bot_api.h"
#include "service_fixture.h"

namespace ravok::devservice::test {
namespace {

// The two accounts start as ordinary users, and a test turns them into makers through the
// service's control lines. The second account serves as the outsider: it looks at the first one's
// bots and tries to change them. Requests go out as raw JSON, so that a test can send what the app
// would not, and replies are checked by error code or through the app's record types.
class BotMakerTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    maker = signUp("maker@example.com", "maker");
    other = signUp("other@example.com", "other");
  }
  // The answer begins with "control: done" or "control: refused". Tests that ignore it rely on the
  // calls that follow to show that the line took effect.
  QString control(const QString& line) { return service->control(line); }
  // Makes a new key and keeps just its verifier, the one part that the service is sent.
  static QString verifier() { return crypto::BotSecretKey::generate().verifierBase64(); }
  // The default argument is evaluated anew at every call, so two bots made without an explicit
  // verifier do not share a key.
  Reply create(const QString& username, const Account& by, const QString& secretVerifier = verifier()) {
    return call("POST", "/v1/users/me/bots",
                {{"username", username}, {"display_name", "Helper"}, {"secret_verifier", secretVerifier}}, by.access);
  }
  Account maker, other;
};

TEST_F(BotMakerTest, AMakerMakesChangesReKeysAndDeletesItsBots) {
  // Before a grant the "maker" member is absent, not null or zero. Listing is refused as well,
  // unlike for a revoked maker, who may still list.
  EXPECT_FALSE(call("GET", "/v1/users/me", {}, maker.access).body.contains("maker"));
  EXPECT_EQ(call("GET", "/v1/users/me/bots", {}, maker.access).code(), "NOT_A_MAKER");
  EXPECT_EQ(create("helperbot", maker).code(), "NOT_A_MAKER");
  // The number at the end of the line is the bot limit, which the profile reports back as "limit".
  EXPECT_TRUE(control("maker maker@example.com 2").startsWith("control: done"));
  EXPECT_TRUE(control("maker nobody@example.com 2").startsWith("control: refused"));
  EXPECT_EQ(call("GET", "/v1/users/me", {}, maker.access).body.value("maker").toObject(),
            (QJsonObject{{"limit", 2}, {"revoked", false}}));

  const QString sent = verifier();
  // The name is trimmed and lowercased before it is kept: "  HelperBot " becomes "helperbot".
  const Reply made = create("  HelperBot ", maker, sent);
  ASSERT_EQ(made.status, 200) << made.code().toStdString();
  const network::MakerBot bot = network::MakerBot::fromJson(made.body);
  EXPECT_EQ(bot.username, "helperbot");
  EXPECT_EQ(bot.displayName, "Helper");
  EXPECT_FALSE(bot.connected);
  ASSERT_TRUE(bot.secretKey);
  // The reply carries whole seconds, so the clock is cut down the same way: 12'345 ms would become
  // 12'000.
  EXPECT_EQ(bot.secretKey->madeAt.toMSecsSinceEpoch(), clock.nowMs() / 1000 * 1000);
  // The verifier goes in and never comes out again; the reply shows only its fingerprint.
  EXPECT_FALSE(QJsonDocument(made.body).toJson().contains(sent.toLatin1()));
  EXPECT_EQ(bot.secretKey->fingerprint.size(), 23);

  // A new key: a new fingerprint, a later generation.
  clock.advance(std::chrono::seconds(5));
  const Reply rekeyed =
      call("POST", "/v1/users/me/bots/" + bot.userId + "/secret-key", {{"secret_verifier", verifier()}}, maker.access);
  ASSERT_EQ(rekeyed.status, 200);
  EXPECT_NE(network::MakerBot::fromJson(rekeyed.body).secretKey, bot.secretKey);
  // The key given at creation counts as generation 1, so one re-keying makes 2.
  EXPECT_EQ(rekeyed.body.value("key_generation").toInt(), 2);

  // Changes, one part at a time; the permissions come back in the fixed order.
  const QString path = "/v1/users/me/bots/" + bot.userId;
  // The replies to the first three changes are not looked at. The last reply must show all of
  // them, which proves that a change leaves the parts it does not name as they were.
  call("PATCH", path, {{"about", "Rolls dice"}}, maker.access);
  call("PATCH", path, {{"who_can_add", "only_me"}}, maker.access);
  call("PATCH", path, {{"ask", QJsonObject{{"permissions", QJsonArray{"send_messages", "kick_members"}}}}},
       maker.access);
  // "ask" is merged in the same way: this change names no permissions, yet the two set before it
  // are still expected below.
  const Reply changed =
      call("PATCH", path, {{"ask", QJsonObject{{"read_all", true}, {"reason", "Logs"}}}}, maker.access);
  ASSERT_EQ(changed.status, 200);
  const network::MakerBot after = network::MakerBot::fromJson(changed.body);
  EXPECT_EQ(after.about, "Rolls dice");
  EXPECT_EQ(after.whoCanAdd, "only_me");
  EXPECT_EQ(changed.body["ask"]["permissions"].toArray(), (QJsonArray{"kick_members", "send_messages"}));
  EXPECT_TRUE(after.ask.readAll);
  EXPECT_EQ(after.ask.reason, "Logs");

  // The list, read as the app reads it.
  const Reply list = call("GET", "/v1/users/me/bots", {}, maker.access);
  const network::MakerBots mine = network::MakerBots::fromJson(list.body);
  EXPECT_EQ(mine.limit, 2);
  EXPECT_FALSE(mine.revoked);
  ASSERT_EQ(mine.bots.size(), 1);
  // Compares the whole record, so the list and the reply to the last change must agree on every
  // field that MakerBot compares.
  EXPECT_EQ(mine.bots[0], after);

  // The bot is an account: its profile says so and shows its (still empty) commands.
  const Reply profile = call("GET", "/v1/users/" + bot.userId, {}, other.access);
  EXPECT_TRUE(profile.body.value("is_bot").toBool());
  EXPECT_EQ(profile.body.value("commands").toArray(), QJsonArray{});
  // The default of -1 makes a missing count fail instead of passing as 0.
  EXPECT_EQ(profile.body.value("command_count").toInt(-1), 0);

  ASSERT_EQ(call("DELETE", path, {}, maker.access).status, 200);
  EXPECT_TRUE(call("GET", "/v1/users/me/bots", {}, maker.access).body.value("bots").toArray().isEmpty());
  EXPECT_EQ(call("GET", "/v1/users/" + bot.userId, {}, other.access).status, 404);
  EXPECT_EQ(create("helperbot", maker).status, 200) << "a deleted bot's name is free again";
}

// The limits matter: 1 is used up by "firstbot", which gives the over-the-limit case, while 3
// leaves the other maker room, so its refusals come from the name or the verifier and not from the
// limit.
TEST_F(BotMakerTest, RefusalsTheMakersScreensTellApart) {
  control("maker maker@example.com 1");
  control("maker other@example.com 3");
  const Reply first = create("firstbot", maker);
  ASSERT_EQ(first.status, 200);
  const QString firstId = first.body.value("user_id").toString();
  // Holds a reply already received: the requests run while the array below is being filled, from
  // top to bottom, and the loop merely compares.
  struct Case {
    const char* name;
    Reply reply;
    int status;
    QString code;
  };
  // The order of the rows counts, as the check after the loop reads cases[0] for the limit.
  // "Maker" collides with the person "maker" because names are lowercased first. The 16-byte
  // verifier is proper Base64, so its length is what is refused. Another maker's bot answers 404,
  // as if it did not exist.
  const Case cases[] = {
      {"over the limit", create("secondbot", maker), 409, "BOT_LIMIT_REACHED"},
      {"a person's name", create("Maker", other), 409, "USERNAME_TAKEN"},
      {"another bot's name", create("firstbot", other), 409, "USERNAME_TAKEN"},
      {"a reserved name", create("admin", other), 409, "USERNAME_TAKEN"},
      {"too short", create("ab", other), 400, "VALIDATION_FAILED"},
      {"a space inside", create("a bot", other), 400, "VALIDATION_FAILED"},
      {"a verifier of 16 bytes", create("okbot", other, QByteArray(16, 'x').toBase64()), 400, "VALIDATION_FAILED"},
      {"not Base64", create("okbot", other, "***"), 400, "VALIDATION_FAILED"},
      {"another maker's bot", call("PATCH", "/v1/users/me/bots/" + firstId, {{"about", "x"}}, other.access), 404,
       "BOT_NOT_FOUND"},
      {"another maker's key",
       call("POST", "/v1/users/me/bots/" + firstId + "/secret-key", {{"secret_verifier", verifier()}}, other.access),
       404, "BOT_NOT_FOUND"},
      {"an unknown who-can-add", call("PATCH", "/v1/users/me/bots/" + firstId, {{"who_can_add", "all"}}, maker.access),
       400, "VALIDATION_FAILED"},
      {"an unknown permission",
       call("PATCH", "/v1/users/me/bots/" + firstId, {{"ask", QJsonObject{{"permissions", QJsonArray{"fly"}}}}},
            maker.access),
       400, "VALIDATION_FAILED"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.name;
    EXPECT_EQ(c.reply.code(), c.code) << c.name;
  }
  EXPECT_EQ(cases[0].reply.details().value("limit").toInt(), 1);
  // An id holding "/" or ".." stays one segment of the path and finds nothing.
  for (const QString& id : {QString("..%2F..%2Fme"), firstId + "%2Fsecret-key"}) {
    EXPECT_EQ(call("DELETE", "/v1/users/me/bots/" + id, {}, maker.access).status, 404) << id.toStdString();
  }
  // "firstbot" alone remains: none of the refused requests made a bot, and neither of the odd ids
  // deleted one.
  EXPECT_EQ(call("GET", "/v1/users/me/bots", {}, maker.access).body.value("bots").toArray().size(), 1);
}

TEST_F(BotMakerTest, ARevokedMakerMayOnlyListAndDelete) {
  control("maker maker@example.com 3");
  // The bot has to exist before the revocation, since making one is refused afterwards.
  const QString id = create("revokedbot", maker).body.value("user_id").toString();
  clock.advance(std::chrono::seconds(30));
  EXPECT_TRUE(control("maker-revoke maker@example.com").startsWith("control: done"));
  // The grant stays on the profile with its limit of 3 and is marked revoked. That sets this state
  // apart from an account that was never a maker, which has no "maker" member at all.
  EXPECT_EQ(call("GET", "/v1/users/me", {}, maker.access).body.value("maker").toObject(),
            (QJsonObject{{"limit", 3}, {"revoked", true}}));
  const network::MakerBots mine = network::MakerBots::fromJson(call("GET", "/v1/users/me/bots", {}, maker.access).body);
  EXPECT_TRUE(mine.revoked);
  ASSERT_EQ(mine.bots.size(), 1);
  EXPECT_TRUE(mine.bots[0].switchedOff);
  EXPECT_TRUE(mine.bots[0].switchOff.has_value());
  const QString path = "/v1/users/me/bots/" + id;
  // The code is MAKER_REVOKED and not NOT_A_MAKER, for making, changing and re-keying alike.
  EXPECT_EQ(create("anotherbot", maker).code(), "MAKER_REVOKED");
  EXPECT_EQ(call("PATCH", path, {{"about", "x"}}, maker.access).code(), "MAKER_REVOKED");
  EXPECT_EQ(call("POST", path + "/secret-key", {{"secret_verifier", verifier()}}, maker.access).code(),
            "MAKER_REVOKED");
  EXPECT_EQ(call("DELETE", path, {}, maker.access).status, 200);

  // Granting again lifts the revocation.
  control("maker maker@example.com 3");
  EXPECT_EQ(create("anotherbot", maker).status, 200);
}

TEST_F(BotMakerTest, AMakersDeletedAccountTakesItsBotsAndKeys) {
  control("maker maker@example.com 2");
  const QString id = create("goingbot", maker).body.value("user_id").toString();
  // Deleting the account takes its password besides the access token. The bot is not deleted by a
  // request of its own, so what follows shows what goes along with its maker.
  ASSERT_EQ(call("DELETE", "/v1/users/me", {{"password", maker.password}}, maker.access).status, 200);
  // Asked by the other account, which still exists, so the 404 speaks of the bot and not of the
  // caller.
  EXPECT_EQ(call("GET", "/v1/users/" + id, {}, other.access).status, 404);
  const QString held = control("holdings " + id);
  // "holdings" reports what the service still keeps for an id. The key is looked for under the
  // bot's id and the grant under the maker's, so both ids have to be asked about.
  EXPECT_FALSE(held.contains("bot_keys")) << held.toStdString();
  EXPECT_FALSE(control("holdings " + maker.userId).contains("bot_maker_grants"));
}

}  // namespace
}  // namespace ravok::devservice::test
