// Starting conversations and changing groups against a scripted service, mirrored into the store.

#include <gtest/gtest.h>
#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/network/api_exception.h"
#include "core/sync/conversation_creation.h"
#include "support/fake_sync_faces.h"
#include "sync_fixture.h"

namespace ravok::sync {
namespace {

using crypto::test::aliceId;
using ravok::test::await;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

// Gives the JSON of a conversation as the service would answer it, with the three basic keys
// always present. Keys in more are inserted last, and since QJsonObject::insert replaces an
// existing key, a test can override a basic field as well as add one such as group_admin_id.
QJsonObject conversationJson(const QString& id, const QString& type, const QJsonObject& more = {}) {
  QJsonObject o{{"id", id}, {"conv_type", type}, {"created_at", "2024-03-05T10:20:30Z"}};
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// Runs ConversationCreation over the real API clients. A call goes through ConversationApi or
// UserApi, then ApiClient and the loopback HTTP client, to the responder, which picks its reply
// from answers. What comes back is written to Alice's store, where column() reads it, while calls
// to the face directory are recorded in faces.
class CreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The responder has to listen before the HTTP client is built over it. A failed fatal
    // assertion in SetUp also keeps the test body from running.
    ASSERT_TRUE(responder.listen());
    http = ravok::test::loopbackHttpClient(responder, tokens, clock);
    api = std::make_unique<network::ApiClient>(*http);
    conversations = std::make_unique<network::ConversationApi>(*api);
    users = std::make_unique<network::UserApi>(*api);
    creation = std::make_unique<ConversationCreation>(alice.db, *conversations, *users, alice.device.signedIn,
                                                      alice.manager, faces);
    // The route is looked up for each request, so a test can change an answer between two calls. A
    // route nobody scripted gets a 404 instead of hanging the test.
    responder.setHandler([this](const HttpRequest& r) {
      const auto answer = answers.find(r.method + " " + r.path.toUtf8());
      if (answer == answers.end()) return HttpResponse::error(404, "NOT_FOUND");
      return answer->second(r);
    });
  }
  // Status and body are captured by value because the answer is built later, when the request
  // arrives. Setting the same route again replaces the earlier answer.
  void answer(const QByteArray& route, int status, const QJsonObject& body) {
    answers[route] = [status, body](const HttpRequest&) { return HttpResponse::json(status, QJsonDocument(body)); };
  }
  // Filters the recorded requests by method and keeps their order, so first() on the result is the
  // earliest one of that method.
  QList<HttpRequest> requests(const QByteArray& method) const {
    QList<HttpRequest> out;
    for (const HttpRequest& r : responder.requests()) {
      if (r.method == method) out << r;
    }
    return out;
  }
  // Reads one column of a conversation as text and keeps two kinds of absence apart: "null" for a
  // row whose column is empty, "no row" when the id is not stored. The column name is joined into
  // the SQL because a placeholder can stand for a value but not for a name; the id is bound.
  QString column(const QString& column, const QString& id) {
    auto query = [column, id](storage::Connection& c) {
      return c
          .selectFirst(
              "SELECT " + column + " FROM conversations WHERE id = ?",
              [](const storage::Row& r) { return r.isNull(0) ? QStringLiteral("null") : r.value<QString>(0); }, id)
          .value_or(QStringLiteral("no row"));
    };
    return await(alice.db.run(std::move(query)));
  }

  // Members are built in this order and destroyed in reverse. The clock, bundles and device lists
  // must therefore stand before alice, who is built from them, and creation after the API clients
  // and faces it was given.
  ravok::test::FakeClock clock{1'700'000'000'000};
  crypto::test::FakeBundles bundles;
  test::FakeDeviceLists lists;
  test::SyncDevice alice{aliceId, 1, clock, bundles, lists};
  ravok::test::LoopbackResponder responder;
  ravok::test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::ConversationApi> conversations;
  std::unique_ptr<network::UserApi> users;
  ravok::test::RecordingFaceDirectory faces;
  std::unique_ptr<ConversationCreation> creation;
  std::map<QByteArray, std::function<HttpResponse(const HttpRequest&)>> answers;
};

TEST_F(CreationTest, GroupFormsAreCheckedBeforeTheServiceAndTheGroupIsStoredAtOnce) {
  struct Refused {
    QStringList members;
    QString name;
    GroupFormRefusal refusal;
  };
  // The own id and repeats do not count as members: the first case comes down to A alone, one
  // short of the two others that the second case has. The second therefore passes the member test
  // and is refused for its blank name.
  const Refused refused[] = {
      {{aliceId, "A", "A"}, "Friends", GroupFormRefusal::tooFewMembers},
      {{"A", "B"}, "   ", GroupFormRefusal::noName},
      {{"A"}, "   ", GroupFormRefusal::tooFewMembers},  // the member test comes first
  };
  for (const Refused& r : refused) {
    try {
      await(creation->createGroupConversation(r.members, r.name));
      ADD_FAILURE() << "not refused";
    } catch (const GroupFormException& e) {
      EXPECT_EQ(e.refusal(), r.refusal);
    }
  }
  // All three refusals were made locally, so no request may have reached the responder.
  EXPECT_TRUE(responder.requests().isEmpty());

  // B is named as admin although Alice creates the group, so the stored admin can be told apart
  // from a default to the own user.
  answer("POST /v1/conversations", 201, conversationJson("g1", "group", {{"group_admin_id", "B"}}));
  // The input holds B twice, the own id and a padded name. The request must carry A and B in
  // sorted order, without Alice, and the trimmed name in Base64.
  EXPECT_EQ(await(creation->createGroupConversation({"B", "A", aliceId, "B"}, "  Friends  ")), "g1");
  const QJsonObject sent = requests("POST").first().json().object();
  EXPECT_EQ(sent, (QJsonObject{{"type", "group"},
                               {"group_name_enc", QString::fromLatin1(QByteArray("Friends").toBase64())},
                               {"member_ids", QJsonArray{"A", "B"}}}));
  // The stored list differs from the sent one: the own id is put in front of A and B, which makes
  // the member count 3. The participant is A, the first of the others.
  EXPECT_EQ(column("member_ids_json", "g1"), QStringLiteral(R"(["%1","A","B"])").arg(aliceId));
  EXPECT_EQ(column("participant_id", "g1"), "A");
  EXPECT_EQ(column("group_name", "g1"), "Friends");
  EXPECT_EQ(column("member_count", "g1"), "3");
  EXPECT_EQ(column("group_admin_id", "g1"), "B");
  EXPECT_EQ(column("conv_type", "g1"), "group");
}

TEST_F(CreationTest, ADirectConversationIsMadeWhateverTheProfileLookUpGives) {
  answer("POST /v1/conversations", 201, conversationJson("d1", "direct"));
  // The look-up fails with a server error rather than a missing user. The conversation must still
  // be created, with the name left null.
  answers["GET /v1/users/P"] = [](const HttpRequest&) { return HttpResponse::error(500, "INTERNAL"); };
  EXPECT_EQ(await(creation->ensureDirectConversation("P")), "d1");
  EXPECT_EQ(column("participant_name", "d1"), "null");
  // A direct conversation is asked for with the participant alone; unlike the group request, the
  // body has no type.
  EXPECT_EQ(requests("POST").first().json().object(), (QJsonObject{{"participant_id", "P"}}));

  // A later call names the person, and the row keeps its place.
  answer("GET /v1/users/P", 200, {{"user_id", "P"}, {"username", " pat "}, {"avatar", "s1"}});
  // The service answers with d1 again, so the existing row gets its name filled in. The row holds
  // the trimmed "pat", while the face directory is handed " pat " as the service sent it. The list
  // of calls has one entry, so the failed look-up before it recorded nothing.
  EXPECT_EQ(await(creation->ensureDirectConversation("P")), "d1");
  EXPECT_EQ(column("participant_name", "d1"), "pat");
  EXPECT_EQ(faces.calls, QStringList{"stamped:P:s1: pat "});

  // A deleted account is marked so, and the service's refusal reaches the caller.
  answer("GET /v1/users/Q", 200, {{"user_id", "Q"}, {"deleted", true}});
  // Replaces the 201 answer set at the start of the test, so this time the creation itself is
  // refused.
  answer("POST /v1/conversations", 404, {{"code", "USER_NOT_FOUND"}, {"message", "gone"}});
  try {
    await(creation->ensureDirectConversation("Q"));
    ADD_FAILURE() << "not refused";
  } catch (const network::ApiException& e) {
    EXPECT_EQ(e.code(), "USER_NOT_FOUND");
  }
  // The profile is looked up before the refusal ends the call, so the deletion mark stays even
  // though no conversation came of it.
  EXPECT_EQ(faces.calls.last(), "deleted:Q");
  EXPECT_EQ(column("id", "Q"), "no row");
}

TEST_F(CreationTest, MembershipChangesFollowTheServicesRosterAndRenewTheOwnKey) {
  const QString g1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-000000000001");
  // Bob shares the bundles and device lists with Alice, which lets her seal for his device 7.
  auto bob = std::make_unique<test::SyncDevice>(crypto::test::bobId, 7, clock, bundles, lists);
  lists.devices[crypto::test::bobId] = {7};
  answer("POST /v1/conversations", 201, conversationJson(g1, "group"));
  await(creation->createGroupConversation({"A", crypto::test::bobId}, "G"));
  auto then = [](storage::Connection&, crypto::SenderKeyManager::LockedSend) { return true; };
  // Sending once gives Alice a sender key of her own for the group. Without it there would be no
  // sender_keys row whose must_renew could be checked below.
  await(alice.manager.lockForSend<bool>(crypto::MessageScopeKind::group, g1, "hello", {bob->target()}, then));

  answer("POST /v1/conversations/" + g1.toUtf8() + "/members", 200, {});
  // Adding B is refused, while other users are accepted, so a list with B in the middle stops
  // halfway.
  answers["POST /v1/conversations/" + g1.toUtf8() + "/members"] = [](const HttpRequest& r) {
    if (r.json()["user_id"].toString() == "B") return HttpResponse::error(403, "FORBIDDEN");
    return HttpResponse::json(200, "{}");
  };
  // The roster differs on purpose from the members the group was created with: A and Bob are
  // missing and C is new. A stored list that matches it can have come from this answer alone.
  answer("GET /v1/conversations/" + g1.toUtf8() + "/members", 200,
         {{"members",
           QJsonArray{QJsonObject{{"user_id", aliceId}, {"role", "admin"}, {"joined_at", "2024-03-05T10:20:30Z"}},
                      QJsonObject{{"user_id", "C"}, {"role", "member"}, {"joined_at", "2024-03-05T10:20:30Z"}}}}});
  // Members are sent one request at a time in the given order, and the first refusal ends the
  // call. C has been accepted by then, yet the exception comes before the roster read.
  EXPECT_THROW(await(creation->addGroupMembers(g1, {"C", "B", "D"})), network::ApiException);
  EXPECT_EQ(requests("POST").size(), 3);   // the group, C, B; not D
  EXPECT_TRUE(requests("GET").isEmpty());  // the roster is not read again

  // The count falls from 3 to 2 although a member was added, because the service's roster replaces
  // the local list instead of being merged into it.
  EXPECT_EQ(await(creation->addGroupMembers(g1, {"C"})), (QStringList{aliceId, "C"}));
  EXPECT_EQ(column("member_count", g1), "2");
  EXPECT_EQ(faces.calls.last(), QStringLiteral("members:%1,C").arg(aliceId));

  answer("DELETE /v1/conversations/" + g1.toUtf8() + "/members/" + crypto::test::bobId.toUtf8(), 200, {});
  // Adding members has left the own key as it was; the flag must still be 0 here for the 1 after
  // the removal to mean anything.
  EXPECT_EQ(alice.scalar("SELECT must_renew FROM sender_keys WHERE scope_id = '" + g1 + "'"), 0);
  EXPECT_EQ(await(creation->removeGroupMember(g1, crypto::test::bobId)), (QStringList{aliceId, "C"}));
  EXPECT_EQ(column("member_ids_json", g1), QStringLiteral(R"(["%1","C"])").arg(aliceId));
  EXPECT_EQ(alice.scalar("SELECT must_renew FROM sender_keys WHERE scope_id = '" + g1 + "'"), 1);
}

}  // namespace
}  // namespace ravok::sync
