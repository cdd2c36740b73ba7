// The roles state holder over a scripted service: whose rank a caller missing from the roster
// gets, which nudges reload, a failed reload after a good one, what an edit sends for @everyone, a
// bot's role and a cleared colour, and a reorder the ladder refuses before anything is sent.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "features/servers/bloc/server_roles_bloc.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using test::HttpRequest;
using test::HttpResponse;
using test::waitUntil;

// Gives the bloc a device whose user id a test can change. Both coroutines return without
// suspending, and getUserId reads the field at the moment of the call, so a reset must come before
// the load that should see it.
class FakeSession final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  // This matches the user_id of the first entry in members, which is how the caller is found in
  // the roster. Reset to nullopt, it matches no entry.
  std::optional<QString> userId = QStringLiteral("me");
};

// The id doubles as the name. The extra fields go in last, so a key given in more replaces the
// default of the same name.
QJsonObject roleJson(const QString& id, int position, const QJsonObject& more = {}) {
  QJsonObject o{{"id", id}, {"name", id}, {"position", position}, {"permissions", QJsonArray{"send_messages"}}};
  for (auto it = more.begin(); it != more.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// A reply without the service's error body: something else answered in its place.
HttpResponse unanswered() {
  HttpResponse response;
  response.status = 503;
  response.body = "down for a moment";
  return response;
}

// The static is looked up once and lives until the process ends, so the returned reference stays
// valid for the lambdas that use it.
const l10n::AppLocalizations& english() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}

// Each test keeps its bloc in a local variable, so the bloc is destroyed before the fixture
// members it was built from.
class ServerRolesBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start must come before service.api is dereferenced below. If it fails, SetUp returns
    // here and gtest skips the test body.
    ASSERT_TRUE(service.start(clock));
    api = std::make_unique<network::ServerApi>(*service.api);
    // The handler reads down, roles and members afresh for each request, so a test can change them
    // between two loads of the same bloc.
    service.responder.setHandler([this](const HttpRequest& r) {
      // Checked before the path, so while down is set reads and writes fail alike.
      if (down) return unanswered();
      const QString key = QString::fromLatin1(r.method) + u' ' + r.path;
      if (key == "GET /v1/servers/s1/roles")
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"roles", roles}}));
      if (key == "GET /v1/servers/s1/members") {
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", members}}));
      }
      if (key == "GET /v1/servers") {
        // The caller may manage roles here but isn't an administrator. The mayGrant checks rest on
        // that difference.
        const QJsonObject server{{"id", "s1"},
                                 {"name", "Club"},
                                 {"created_at", "2024-03-05T10:00:00Z"},
                                 {"permissions", QJsonArray{"manage_roles", "send_messages"}}};
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"servers", QJsonArray{server}}}));
      }
      // Whatever isn't one of the three reads above, the writes included, succeeds with one
      // unrelated role. Tests therefore judge a write by the request that was sent, not by this
      // reply.
      return HttpResponse::json(200, QJsonDocument(roleJson("any", 1)));
    });
  }
  std::unique_ptr<ServerRolesBloc> make(network::ServerRole routeRole = network::ServerRole::member) {
    return std::make_unique<ServerRolesBloc>(*api, session, nudge, std::nullopt, routeRole, QStringLiteral("s1"));
  }
  // True also before a queued event has begun its work, so the tests pair it with a count of
  // writes. That count alone would be met while the save or the read after it is still running.
  static bool settled(const ServerRolesBloc& bloc) {
    return bloc.state().status != ServerRolesStatus::loading && !bloc.state().saving;
  }
  // Waits for the ready status, so call it on a bloc that isn't ready yet: a new one, or one whose
  // first load failed. The ASSERT ends only this helper, and the calling test goes on after a
  // failure.
  void load(ServerRolesBloc& bloc) {
    bloc.add(ServerRolesLoadRequested{});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ServerRolesStatus::ready; }));
  }
  // The reads are left out because a load makes several of them and a write is followed by another
  // load.
  QList<HttpRequest> writes() const {
    QList<HttpRequest> out;
    for (const HttpRequest& r : service.responder.requests()) {
      if (r.method != "GET") out << r;
    }
    return out;
  }

  test::FakeClock clock;
  test::LoopbackService service;
  std::unique_ptr<network::ServerApi> api;
  FakeSession session;
  sync::ServerPermissionsNudge nudge;
  bool down = false;
  // Listed from the highest position to the lowest. Only mods has a colour, only bot carries a
  // bot_id, and @everyone sits at the bottom with position 0.
  QJsonArray roles{roleJson("mods", 3, {{"color", 0x5865F2}}), roleJson("helpers", 2),
                   roleJson("bot", 1, {{"bot_id", "b1"}}),
                   roleJson("everyone", 0, {{"is_everyone", true}, {"name", "everyone"}})};
  // Both members hold helpers and only the second holds mods. Neither lists @everyone, so its
  // holder count of 2 has to come from the size of the roster.
  QJsonArray members{QJsonObject{{"user_id", "me"}, {"role", "member"}, {"role_ids", QJsonArray{"helpers"}}},
                     QJsonObject{{"user_id", "you"}, {"role", "member"}, {"role_ids", QJsonArray{"mods", "helpers"}}}};
};

TEST_F(ServerRolesBlocTest, ARankFromTheRosterOrTheRouteAndHolderCounts) {
  // The route says owner while the roster says member, so the expected rank shows which of the two
  // was used.
  auto bloc = make(network::ServerRole::owner);
  EXPECT_EQ(bloc->state().status, ServerRolesStatus::loading);
  EXPECT_TRUE(service.responder.requests().isEmpty()) << "nothing is read before the page asks";
  load(*bloc);
  // The caller's one listed role is helpers at position 2, hence a rank of 2 without ownership.
  EXPECT_EQ(bloc->state().rank, (Rank{2, false})) << "the roster's role wins over the route's";
  EXPECT_EQ(bloc->state().holders.value("everyone"), 2);
  EXPECT_EQ(bloc->state().holders.value("helpers"), 2);
  EXPECT_TRUE(bloc->state().mayGrant(Permission::manageRoles)) << "the caller's permissions from the server list";
  EXPECT_FALSE(bloc->state().mayGrant(Permission::administrator));
  EXPECT_EQ(bloc->state().ordinary().size(), 3);
  EXPECT_EQ(bloc->state().newRoleDraft().color, 0x7B6CF6);

  // Missing from the roster, the caller's route role decides.
  session.userId.reset();
  auto absent = make(network::ServerRole::owner);
  load(*absent);
  EXPECT_EQ(absent->state().rank, Rank::owner());
  // The same absence with a member route gives the empty rank, so being missing from the roster
  // doesn't by itself make anyone an owner.
  auto absentMember = make();
  load(*absentMember);
  EXPECT_EQ(absentMember->state().rank, Rank::empty());
}

TEST_F(ServerRolesBlocTest, NudgesOfThisServerOrOfAllReloadAndAFailedReloadKeepsTheList) {
  auto bloc = make();
  load(*bloc);
  int published = 0;
  // Counts each published state. The waits below expect exactly one more per reload, so a reload
  // that also published a loading state would break them.
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] { ++published; });
  const auto rolesRead = [&] { return service.responder.requestsTo("/v1/servers/s1/roles").size(); };
  ASSERT_EQ(rolesRead(), 1);
  // Sent ahead of the matching nudge, so a read it caused would raise the total checked below: one
  // first load, one for s1 and one for the reconnect make 3.
  nudge.apply(QJsonObject{{"server_id", "s2"}});
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  ASSERT_TRUE(waitUntil([&] { return published == 1; }));
  nudge.reconnected();
  ASSERT_TRUE(waitUntil([&] { return published == 2; }));
  EXPECT_EQ(rolesRead(), 3) << "the other server's nudge read nothing";

  // A failed reload keeps the roles and shows its line once.
  QList<QString> lines;
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] {
    // Collects the line from each state that carries one. Comparing the whole list below proves
    // that a single published state had it.
    if (bloc->state().actionError) lines << bloc->state().actionError(english());
  });
  down = true;
  bloc->add(ServerRolesLoadRequested{});
  ASSERT_TRUE(waitUntil([&] { return !lines.isEmpty(); }));
  EXPECT_EQ(bloc->state().status, ServerRolesStatus::ready);
  EXPECT_EQ(bloc->state().roles.size(), 4);
  EXPECT_EQ(lines, QList<QString>{"Ravok isn't answering right now. Try again in a moment."});
  // Three good loads and the failed one make four reads of the roles, so a fifth would betray a
  // nudge that was still heard. This wait is meant to run out.
  bloc->close();
  nudge.reconnected();
  EXPECT_FALSE(waitUntil([&] { return rolesRead() > 4; }, 200)) << "a closed holder hears no nudges";
}

TEST_F(ServerRolesBlocTest, AFailedFirstLoadIsAnErrorThatARetryClears) {
  // Set before the first load, so there are no roles to fall back on. That gives the error status,
  // where a failed reload stays ready and reports through actionError.
  down = true;
  auto bloc = make();
  bloc->add(ServerRolesLoadRequested{});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().status == ServerRolesStatus::error; }));
  EXPECT_TRUE(bloc->state().error);
  down = false;
  load(*bloc);
  EXPECT_FALSE(bloc->state().actionError);
}

TEST_F(ServerRolesBlocTest, AnEditSendsWhatTheRoleTakes) {
  // One draft goes to three kinds of role, so the bodies differ only by what each role takes. The
  // spaces around the name must be trimmed to "Crew", and the missing colour means none.
  const RoleDraft draft{QStringLiteral("  Crew "), std::nullopt, Permissions{Permission::viewChannel}, true, true};
  struct Case {
    const char* name;
    const char* roleId;
    QJsonObject body;
  };
  // The bot's role has no colour to begin with, yet null is still expected for it. The body
  // follows the draft and isn't a list of differences from the stored role.
  const Case cases[] = {
      {"@everyone: the permissions alone", "everyone", QJsonObject{{"permissions", QJsonArray{"view_channel"}}}},
      {"a bot's role: everything but its name", "bot",
       QJsonObject{{"color", QJsonValue::Null},
                   {"permissions", QJsonArray{"view_channel"}},
                   {"display_separately", true},
                   {"mentionable", true}}},
      {"a cleared colour goes as null", "mods",
       QJsonObject{{"name", "Crew"},
                   {"color", QJsonValue::Null},
                   {"permissions", QJsonArray{"view_channel"}},
                   {"display_separately", true},
                   {"mentionable", true}}},
  };
  auto bloc = make();
  load(*bloc);
  for (const Case& c : cases) {
    // Forgets the load and the earlier cases, so the single write awaited below belongs to this
    // case.
    service.responder.clearRequests();
    bloc->add(ServerRoleEditRequested{QString::fromLatin1(c.roleId), draft});
    ASSERT_TRUE(waitUntil([&] { return writes().size() == 1 && settled(*bloc); })) << c.name;
    EXPECT_EQ(writes().first().path, QStringLiteral("/v1/servers/s1/roles/") + c.roleId) << c.name;
    EXPECT_EQ(writes().first().json().object(), c.body) << c.name;
  }
}

TEST_F(ServerRolesBlocTest, AReorderTheLadderRefusesSendsNothing) {
  auto bloc = make();
  load(*bloc);  // rank 2: only the bot's role lies below
  QList<bool> saving;
  QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [&] { saving << bloc->state().saving; });
  // This lifts helpers, the caller's own top role at position 2, above mods at 3.
  bloc->add(ServerRolesReorderRequested{{"helpers", "mods", "bot"}});
  ASSERT_TRUE(waitUntil([&] { return bool(bloc->state().actionError); }));
  EXPECT_EQ(bloc->state().actionError(english()), "You can't move a role to or above your own.");
  // One state was published in all, and it wasn't saving: the refusal comes before the bloc starts
  // a save.
  EXPECT_EQ(saving, QList<bool>{false});
  EXPECT_TRUE(writes().isEmpty());

  // An allowed one is written, then read again.
  bloc->add(ServerRolesReorderRequested{{"mods", "helpers", "bot"}});
  // The order sent is the one already served, so no role moves, yet the write still goes out. Its
  // success also clears the refusal's line.
  ASSERT_TRUE(waitUntil([&] { return writes().size() == 1 && settled(*bloc); }));
  EXPECT_EQ(writes().first().json().object(), QJsonObject({{"role_ids", QJsonArray{"mods", "helpers", "bot"}}}));
  EXPECT_FALSE(bloc->state().actionError);
}

}  // namespace
}  // namespace ravok::servers
