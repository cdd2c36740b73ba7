// The own account's deletion and feedback on the loopback service: the facts, the refusals, what a
// deleted account leaves (its channel messages only, under a bare "deleted" id), and feedback with
// its limit.

#include <QJsonArray>

#include "service_fixture.h"

namespace ravok::devservice::test {
namespace {

// Adds the two steps the deletion test repeats: making a server, and bringing a member in by its
// invite code.
class DeletionServiceTest : public ServiceTest {
 protected:
  QString makeServer(const Account& owner, const QString& name) {
    return call("POST", "/v1/servers", {{"name", name}}, owner.access).body.value("id").toString();
  }
  // Returns void because ASSERT_EQ needs that. A failure here ends this helper but not the test
  // that called it.
  void join(const QString& serverId, const Account& owner, const Account& member) {
    const QString code =
        call("GET", "/v1/servers/" + serverId + "/invites", {}, owner.access).body.value("code").toString();
    ASSERT_EQ(call("POST", "/v1/invites/" + code + "/redeem", {}, member.access).status, 200);
  }
};

// Gives ann something of each kind first (servers, a bot, a channel message, a friend request, a
// block), then deletes the account and checks what still refers to it.
TEST_F(DeletionServiceTest, AnAccountOwningAServerIsRefusedThenGoesLeavingOnlyItsChannelMessages) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  const QString club = makeServer(ann, "Club");
  join(club, ann, bob);
  // Nobody joins this server, so it stands for the case without a possible new owner.
  const QString lonely = makeServer(ann, "Lonely");
  // The control command answers in text with the new id after " = ". Without that separator
  // section() gives an empty string, which the next line catches.
  const QString helper = service->control("made-by " + club + " helperbot ann@example.com").section(" = ", 1);
  ASSERT_FALSE(helper.isEmpty());
  const QString general = service->makeChannel(club, "text", "chat");
  service->postAs(ann.userId, general, "hello from ann");
  // The request and the block both tie ann to bob. They are here so that the count of what is left
  // after the deletion proves they went too.
  ASSERT_EQ(call("POST", "/v1/friends/requests/by-id", {{"user_id", bob.userId}}, ann.access).status, 200);
  ASSERT_EQ(call("PUT", "/v1/users/me/blocks/" + bob.userId, {}, ann.access).status, 200);

  const QJsonObject facts = call("GET", "/v1/users/me/deletion", {}, ann.access).body;
  const QJsonArray servers = facts.value("servers").toArray();
  ASSERT_EQ(servers.size(), 2);
  EXPECT_EQ(servers.at(0).toObject().value("name"), "Club");
  const QJsonArray members = servers.at(0).toObject().value("members").toArray();
  // The owner is left out of the list as well, so bob alone remains.
  ASSERT_EQ(members.size(), 1) << "people only: the bot is no candidate";
  EXPECT_EQ(members.at(0).toObject().value("user_id"), bob.userId);
  EXPECT_TRUE(servers.at(1).toObject().value("members").toArray().isEmpty());
  ASSERT_EQ(facts.value("bots").toArray().size(), 1);
  EXPECT_EQ(facts.value("bots").toArray().at(0).toObject().value("id"), helper);

  // ann still owns two servers here, yet the wrong password is what gets reported: the password is
  // checked before ownership.
  EXPECT_EQ(call("DELETE", "/v1/users/me", {{"password", "wrong-one"}}, ann.access).code(), "PASSWORD_INCORRECT");
  EXPECT_EQ(call("DELETE", "/v1/users/me", {{"password", "password1"}}, ann.access).code(), "OWNS_SERVERS");
  // The two servers take the two ways out: one is handed over to bob, the other is deleted. After
  // that the facts list no servers, and the deletion can go ahead.
  ASSERT_EQ(call("POST", "/v1/servers/" + club + "/transfer", {{"new_owner_id", bob.userId}}, ann.access).status, 200);
  ASSERT_EQ(call("DELETE", "/v1/servers/" + lonely, {}, ann.access).status, 200);
  EXPECT_TRUE(call("GET", "/v1/users/me/deletion", {}, ann.access).body.value("servers").toArray().isEmpty());

  // bob has to be connected before the deletion in order to be told of it live.
  auto bobSocket = connect(bob.access);
  ASSERT_TRUE(bobSocket->waitConnected());
  ASSERT_EQ(call("DELETE", "/v1/users/me", {{"password", "password1"}}, ann.access).status, 200);
  const std::optional<QJsonObject> told = bobSocket->next("user_deleted");
  ASSERT_TRUE(told);

  // Each entry is a table and column with the number of rows that hold the id: one as sender of
  // the channel message, one for the user row itself.
  EXPECT_EQ(service->holdingsOf(ann.userId), QStringList({"channel_messages.sender_user=1", "users.id=1"}));
  // The bot ann made goes with her account, and nothing refers to it any more.
  EXPECT_TRUE(service->holdingsOf(helper).isEmpty()) << service->holdingsOf(helper).join(", ").toStdString();
  EXPECT_EQ(call("GET", "/v1/users/me", {}, ann.access).status, 401) << "its tokens went";
  // The id can still be looked up, so the message that stays behind has a sender to show, but
  // without the old name.
  const QJsonObject shown = call("GET", "/v1/users/" + ann.userId, {}, bob.access).body;
  EXPECT_EQ(shown.value("deleted"), true);
  EXPECT_FALSE(shown.value("username").toString().contains("ann"));
  EXPECT_EQ(service->channelTexts(general), QStringList({"hello from ann"}));
  // The e-mail can sign up again, as a new account.
  EXPECT_NE(signUp("ann@example.com", "ann2").userId, ann.userId);
}

// One good entry is stored first, and each later attempt is a variation of it that has to be
// refused.
TEST_F(DeletionServiceTest, FeedbackIsTrimmedCheckedAndLimited) {
  const Account ann = signUp("ann@example.com", "ann");
  const QJsonObject good{
      {"type", "idea"}, {"words", "  more themes \n"}, {"app_version", "1.0.11"}, {"platform", "windows"}};
  EXPECT_EQ(call("POST", "/v1/feedback", good, ann.access).status, 200);
  // The stored line reads type, version, platform and words, with the outer spaces and the line
  // break gone.
  EXPECT_EQ(service->feedbackOf(ann.userId), QStringList({"idea 1.0.11 windows more themes"}));
  // Each round spoils one field of the good entry: an unknown type, words that trim to nothing,
  // and words of 2001 characters. Spelling out the pair type once lets the other two be plain
  // braces.
  for (const auto& [field, value] :
       {std::pair<const char*, QJsonValue>{"type", "rant"}, {"words", "   "}, {"words", QString(2001, 'x')}}) {
    QJsonObject bad = good;
    bad.insert(field, value);
    EXPECT_EQ(call("POST", "/v1/feedback", bad, ann.access).code(), "VALIDATION_FAILED") << field;
  }
  service->setFeedbackLimited(true);
  const Reply limited = call("POST", "/v1/feedback", good, ann.access);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.code(), "FEEDBACK_LIMITED");
  // The count is still one, so neither the three invalid entries nor the limited one was stored.
  EXPECT_EQ(service->feedbackOf(ann.userId).size(), 1);
}

}  // namespace
}  // namespace ravok::devservice::test
