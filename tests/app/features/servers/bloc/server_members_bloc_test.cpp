// The members state holder over a scripted service: what a load reads (roles with their fallbacks,
// the roster, the bans by permission), which doorbells and nudges re-read in which status, each
// action's request through the real server client, one `actionError` per failure, leaving, the
// roster's faces, and two re-reads that overlap after a bulk kick.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "support/fake_sync_faces.h"

namespace ravok::servers {
namespace {

using network::Permission;
using network::Permissions;
using network::Role;
using network::ServerBan;
using network::ServerMember;
using ravok::test::waitUntil;
using test::english;
using test::refusal;
using test::unreachable;
using namespace test;

// The tests hold their holders as local variables, which go at the end of the test body, before
// the fakes in this fixture that they refer to.
class ServerMembersBlocTest : public ::testing::Test {
 protected:
  // An empty set and no value are different inputs: the default is a caller who is known to have
  // no permissions, while `std::nullopt` says that none were given.
  std::unique_ptr<ServerMembersBloc> make(std::optional<Permissions> permissions = Permissions{}) {
    auto bloc = std::make_unique<ServerMembersBloc>(
        ServerMembersServices{service, tokens, &faces, roleCache, doorbells, nudge}, permissions, QStringLiteral("s1"));
    // Counts the changes and does not look at them, so a test can see that a state was published
    // even when it reads the same as the one before.
    QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [this] { ++states; });
    return bloc;
  }
  // An error counts as settled too; a test that needs a ready state checks the status itself.
  static bool settled(const ServerMembersBloc& bloc) { return bloc.state().status != ServerMembersStatus::loading; }
  void load(ServerMembersBloc& bloc) {
    bloc.add(ServerMembersLoadRequested{});
    // A failed assertion leaves only this helper, and the test goes on after the call, so the
    // checks that follow can fail as well.
    ASSERT_TRUE(waitUntil([&] { return settled(bloc); }));
  }

  FakeMembersService service;
  MemberTokens tokens;
  ravok::test::RecordingFaceDirectory faces;
  FakeRoles roleCache;
  FakeDoorbells doorbells;
  sync::ServerPermissionsNudge nudge;
  int states = 0;
};

TEST_F(ServerMembersBlocTest, ALoadReadsRolesThenTheRosterAndTheBansThePermissionsAllow) {
  // "me" holds only mods, at position 2, which is where the caller's rank of 2 comes from.
  service.roles = {role("mods", 2), role("everyone", 0, true)};
  service.members = {member("me", network::ServerRole::member, {"mods"}), member("owner", network::ServerRole::owner),
                     member("bot", network::ServerRole::member, {}, true)};
  service.bans = {ServerBan{"gone", std::nullopt, std::nullopt, std::nullopt, false, false}};
  struct Case {
    const char* name;
    // Decides whether the bans are asked for at all; `bansError` matters only in the cases that
    // have `banMembers`.
    std::optional<Permissions> permissions;
    std::exception_ptr bansError;
    QStringList calls;
    int bans;
  };
  const Case cases[] = {
      {"no ban_members: no bans asked", Permissions{Permission::kickMembers}, nullptr, {"roles", "members"}, 0},
      {"no permissions at all", std::nullopt, nullptr, {"roles", "members"}, 0},
      {"ban_members: the bans", Permissions{Permission::banMembers}, nullptr, {"roles", "members", "bans"}, 1},
      {"ban_members but 403: no bans, still ready",
       Permissions{Permission::banMembers},
       refusal(403, "FORBIDDEN"),
       {"roles", "members", "bans"},
       0},
  };
  // The service is shared by the cases, so its calls and its error are set anew each turn, while
  // each case gets a holder of its own.
  for (const Case& c : cases) {
    service.calls.clear();
    service.bansError = c.bansError;
    auto bloc = make(c.permissions);
    EXPECT_TRUE(service.calls.isEmpty()) << c.name << ": nothing is read before a load";
    load(*bloc);
    const ServerMembersState& s = bloc->state();
    EXPECT_EQ(s.status, ServerMembersStatus::ready) << c.name;
    // The order counts as well: the roles, then the roster, then the bans.
    EXPECT_EQ(service.calls, c.calls) << c.name;
    EXPECT_EQ(s.bans.size(), c.bans) << c.name;
    EXPECT_EQ(s.members.size(), 3) << c.name;
    EXPECT_EQ(s.selfUserId, "me");
    EXPECT_EQ(s.callerRank(), (Rank{2, false}));
    EXPECT_EQ(s.callerRole(), network::ServerRole::member);
  }
  // `written` is empty until something is stored, so this also shows that the write took place.
  // Two roles: mods and everyone.
  EXPECT_EQ(roleCache.written->size(), 2) << "a good roles read goes to the cache";
  EXPECT_TRUE(faces.calls.last().startsWith("many:me=-/ME/me,owner=")) << faces.calls.last().toStdString();

  // A 500 on the bans is a failure of the whole load.
  service.bansError = refusal(500, "INTERNAL");
  auto failing = make(Permissions{Permission::banMembers});
  load(*failing);
  EXPECT_EQ(failing->state().status, ServerMembersStatus::error);

  // No user id stored: nobody is the caller, who counts as a plain member.
  tokens.userId.reset();
  // The error from the part above is still set in the shared service and is taken away, so that
  // only the missing user id is tested.
  service.bansError = nullptr;
  auto anonymous = make();
  load(*anonymous);
  EXPECT_EQ(anonymous->state().selfUserId, "");
  EXPECT_FALSE(anonymous->state().self());
  EXPECT_EQ(anonymous->state().callerRole(), network::ServerRole::member);
}

// The three loads build on one another: nothing held or cached, then a cached role, then an empty
// cache while the second load's role is still held.
TEST_F(ServerMembersBlocTest, RolesFallBackToTheCacheThenToThoseHeld) {
  service.members = {member("me")};
  // Stays set for the whole test, so each load has to find its roles somewhere other than the
  // service.
  service.rolesError = unreachable();
  auto bloc = make();
  load(*bloc);
  EXPECT_EQ(bloc->state().status, ServerMembersStatus::ready) << "a failed roles read never fails the load";
  EXPECT_TRUE(bloc->state().roles.isEmpty()) << "none held at the first load, none cached";

  roleCache.cached = {role("cached", 1)};
  load(*bloc);
  ASSERT_EQ(bloc->state().roles.size(), 1);
  EXPECT_EQ(bloc->state().roles.first().id, "cached");

  roleCache.cached.clear();
  load(*bloc);
  ASSERT_EQ(bloc->state().roles.size(), 1) << "an empty cache keeps the roles held";
  EXPECT_EQ(bloc->state().roles.first().id, "cached");
  // Had the fallback been written back, the cache would seem to hold a fresh answer from the
  // service.
  EXPECT_FALSE(roleCache.written) << "nothing is written from a failed read";
}

// The screen that held the holder can go while its roles are out; the answer then touches nothing.
TEST_F(ServerMembersBlocTest, RolesThatComeAfterTheHolderWentAreNotCached) {
  // Keeps the answer to the roles in `heldRoles`, so the test can destroy the holder between the
  // question and the answer.
  service.holdRoles = true;
  auto bloc = make();
  bloc->add(ServerMembersLoadRequested{});
  ASSERT_TRUE(waitUntil([&] { return !service.heldRoles.isEmpty(); }));
  bloc.reset();
  // Completes the answer after the holder is gone. Work that went on through the destroyed object
  // would show as a cache write or as a roster read.
  service.heldRoles.first().complete({role("late", 1)});
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_FALSE(roleCache.written) << "the roles went to the cache through the gone holder";
  EXPECT_EQ(service.count(QStringLiteral("members")), 0);
}

TEST_F(ServerMembersBlocTest, DoorbellsRereadOnlyAReadyRosterOfThisServerWhileNudgesRereadInAnyStatus) {
  service.members = {member("me")};
  auto bloc = make();
  load(*bloc);
  // Forgets the load's own reads, so the counts below start at zero.
  service.calls.clear();

  doorbells.members.publish("other");
  doorbells.commands.publish("other");
  nudge.apply(QJsonObject{{"server_id", "other"}});
  // Lets the events be delivered; without this the check for "no calls" would pass simply because
  // nothing had been handled yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(service.calls.isEmpty()) << "another server's events do nothing";

  doorbells.members.publish("s1");
  // Each ring's read is awaited before the next ring, so that the two bells are counted apart.
  ASSERT_TRUE(waitUntil([&] { return service.count("members") == 1; }));
  doorbells.commands.publish("s1");
  ASSERT_TRUE(waitUntil([&] { return service.count("members") == 2; }));
  EXPECT_EQ(service.count("roles"), 0) << "a doorbell re-reads the roster only";

  // In error, a doorbell stays out; a nudge (this server's, or the socket coming back) re-reads.
  service.membersError = unreachable();
  // The status is still ready here, so this ring does read; it is the failure of that read which
  // brings the error state that the next lines need.
  doorbells.members.publish("s1");
  ASSERT_TRUE(waitUntil([&] { return bloc->state().status == ServerMembersStatus::error; }));
  service.membersError = nullptr;
  service.calls.clear();
  doorbells.members.publish("s1");
  doorbells.commands.publish("s1");
  QCoreApplication::processEvents();
  // The service would answer again by now, so the silence comes from the status and not from the
  // failure.
  EXPECT_TRUE(service.calls.isEmpty());
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().status == ServerMembersStatus::ready; }));
  // A nudge reads the roles as well, since a change of permissions can change them; a doorbell
  // reads only the roster.
  EXPECT_EQ(service.calls, (QStringList{"roles", "members"}));
  nudge.reconnected();
  // The calls were cleared while in error, so the two reads are the nudge's and the one for the
  // socket coming back.
  ASSERT_TRUE(waitUntil([&] { return service.count("members") == 2; }));

  bloc->close();
  doorbells.members.publish("s1");
  nudge.reconnected();
  QCoreApplication::processEvents();
  EXPECT_EQ(service.count("members"), 2) << "a closed holder listens to nothing";
}

// A member joins while the first load's roster is out: the roster read before the join must not
// be the last word. A ring before the roster is read needs no second read.
TEST_F(ServerMembersBlocTest, ADoorbellWhileTheLoadsRosterIsOutReadsItAgain) {
  service.members = {member("me")};
  service.holdLists = true;
  auto bloc = make();
  bloc->add(ServerMembersLoadRequested{});
  // The roles are not held, so the load has passed them and its roster is now out. This is the
  // moment at which a ring must not be lost.
  ASSERT_TRUE(waitUntil([&] { return service.heldLists.size() == 1; }));
  doorbells.members.publish("s1");
  QCoreApplication::processEvents();
  // The answer was taken before "joined" came in. Were it the last word, the new member would be
  // missing until another event.
  service.heldLists[0].complete({member("me")});
  ASSERT_TRUE(waitUntil([&] { return service.heldLists.size() == 2; })) << "the roster read before the ring stood";
  service.heldLists[1].complete({member("me"), member("joined")});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().members.size() == 2; }));
  EXPECT_EQ(bloc->state().status, ServerMembersStatus::ready);

  // Rung while the roles are read, before the roster's read: one read only.
  bloc->close();
  service.holdLists = false;
  service.holdRoles = true;
  service.calls.clear();
  auto second = make();
  second->add(ServerMembersLoadRequested{});
  ASSERT_TRUE(waitUntil([&] { return service.heldRoles.size() == 1; }));
  doorbells.members.publish("s1");
  QCoreApplication::processEvents();
  service.heldRoles[0].complete({});
  ASSERT_TRUE(waitUntil([&] { return settled(*second); }));
  QCoreApplication::processEvents();
  // The ring came before the roster was asked for, so the load's own read already includes
  // whatever it announced.
  EXPECT_EQ(service.count("members"), 1);
}

TEST_F(ServerMembersBlocTest, FailedActionsEachGiveANewLineAndKeepTheLists) {
  service.members = {member("me"), member("you")};
  auto bloc = make(Permissions{Permission::kickMembers});
  load(*bloc);
  service.writeError = refusal(403, "LADDER_REFUSED");
  service.calls.clear();

  bloc->add(ServerMemberKickRequested{"you"});
  ASSERT_TRUE(waitUntil([&] { return bool(bloc->state().actionError); }));
  // The number of states after the first refusal; the lines below expect exactly one more for each
  // further failure.
  const int after = states;
  EXPECT_EQ(bloc->state().actionError(english()), "You can't do that — you rank below them.");
  bloc->add(ServerMemberKickRequested{"you"});
  // The line has the same words as before, so comparing texts could not show the second refusal;
  // the count of states does.
  ASSERT_TRUE(waitUntil([&] { return states == after + 1; })) << "the same refusal again is news";
  EXPECT_EQ(service.calls, (QStringList{"kick you", "kick you"})) << "no re-read after a refusal";
  EXPECT_EQ(bloc->state().members.size(), 2);
  EXPECT_EQ(bloc->state().status, ServerMembersStatus::ready);

  // A refused leave is a line too; a load clears the line.
  bloc->add(ServerLeaveRequested{});
  // A refused leave adds its one state as well: `after` + 1 was the second kick, `after` + 2 is
  // this.
  ASSERT_TRUE(waitUntil([&] { return states == after + 2; }));
  EXPECT_FALSE(bloc->state().left);
  load(*bloc);
  EXPECT_FALSE(bloc->state().actionError);

  // A kick the service takes, then a re-read that cannot reach it: the whole state fails.
  service.writeError = nullptr;
  service.membersError = unreachable();
  bloc->add(ServerMemberKickRequested{"you"});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().status == ServerMembersStatus::error; }));
  EXPECT_EQ(bloc->state().error(english()), "Couldn't reach the server. Check your connection.");
}

// The counterpart of the failed re-read after a kick: there the state turns to error, here the
// roster stays on screen and the failure is only a line.
TEST_F(ServerMembersBlocTest, ARefreshKeepsTheListsOnFailureAndSettlesOnItsOutcome) {
  service.members = {member("me")};
  auto bloc = make();
  load(*bloc);
  service.membersError = refusal(429, "SERVER_ROSTER_LIMITED");
  // The future settles with the state even though the read was refused, so whoever waits for the
  // refresh is released and needs no handler for a failure.
  const ServerMembersState settledState = ravok::test::await(bloc->refresh());
  EXPECT_EQ(settledState.status, ServerMembersStatus::ready);
  EXPECT_EQ(bloc->state().members.size(), 1);
  ASSERT_TRUE(bloc->state().actionError);
  EXPECT_EQ(bloc->state().actionError(english()),
            "The member list has been loaded a lot just now — wait a minute and try again.");
}

// Leaving only raises a flag. A re-read would ask for the roster of a server that the caller has
// just left.
TEST_F(ServerMembersBlocTest, ASuccessfulLeaveRaisesLeftAndChangesNothingElse) {
  service.members = {member("me"), member("you")};
  auto bloc = make();
  load(*bloc);
  service.calls.clear();
  bloc->add(ServerLeaveRequested{});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().left; }));
  EXPECT_EQ(service.calls, (QStringList{"leave"})) << "no re-read after leaving";
  EXPECT_EQ(bloc->state().status, ServerMembersStatus::ready);
  EXPECT_EQ(bloc->state().members.size(), 2);
}

// A bulk kick sends its kicks side by side, each followed by a re-read. A re-read that started
// before the last kick can answer last; its roster, which still holds a kicked member, must not
// replace the newer one.
TEST_F(ServerMembersBlocTest, ARereadThatStartedBeforeTheLastKickNeverUndoesTheNewerRoster) {
  service.members = {member("me"), member("a"), member("b")};
  auto bloc = make(Permissions{Permission::kickMembers});
  load(*bloc);
  // Set after the load, so the load itself goes through and only the re-reads after the kicks are
  // held.
  service.holdLists = true;
  bloc->add(ServerMemberKickRequested{"a"});
  // Waiting for each re-read before the next kick fixes what the indices mean: 0 was asked after
  // "a" went and 1 after "b" went.
  ASSERT_TRUE(waitUntil([&] { return service.heldLists.size() == 1; }));
  bloc->add(ServerMemberKickRequested{"b"});
  ASSERT_TRUE(waitUntil([&] { return service.heldLists.size() == 2; }));

  // The later re-read answers first, without either kicked member.
  service.heldLists[1].complete({member("me")});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().members.size() == 1; }));
  // The earlier one answers late, read before "b" went.
  const int before = states;
  // This roster still has "b". Applied after the newer one, it would bring a kicked member back, 2
  // rows in place of 1.
  service.heldLists[0].complete({member("me"), member("b")});
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(states, before) << "the older answer is dropped";
  ASSERT_EQ(bloc->state().members.size(), 1);
  EXPECT_EQ(bloc->state().members.first().userId, "me");

  // In order, both are shown.
  bloc->add(ServerMembersRefreshRequested{});
  // Asked for after both others, so it is newer than the roster shown and must be taken: dropping
  // late answers must not shut out later ones.
  ASSERT_TRUE(waitUntil([&] { return service.heldLists.size() == 3; }));
  service.heldLists[2].complete({member("me"), member("new")});
  ASSERT_TRUE(waitUntil([&] { return bloc->state().members.size() == 2; }));
}

TEST_F(ServerMembersBlocTest, AFailedFaceWriteIsSideWorkAndTheReloadStillEndsReady) {
  service.members = {member("me")};
  // A plain `runtime_error` and not an error of the service, so the load has to bear any exception
  // from the faces.
  faces.failMany = std::make_exception_ptr(std::runtime_error("disk full"));
  auto bloc = make();
  load(*bloc);
  EXPECT_EQ(bloc->state().status, ServerMembersStatus::ready);
  EXPECT_EQ(bloc->state().members.size(), 1);
  EXPECT_FALSE(bloc->state().actionError);
}

TEST_F(ServerMembersBlocTest, DerivedValuesFollowTheLadder) {
  service.roles = {role("admins", 5), role("mods", 3), role("bots", 2), role("everyone", 0, true)};
  // Marks "bots" as belonging to a bot. It lies at 2, below the caller's 3, so only this mark can
  // keep it out of the assignable roles.
  service.roles[2].botId = QStringLiteral("b");
  service.members = {member("me", network::ServerRole::member, {"mods"}),
                     member("you", network::ServerRole::member, {"mods", "admins", "nothing"})};
  auto bloc = make();
  load(*bloc);
  const ServerMembersState& s = bloc->state();
  QStringList assignable;
  for (const Role& r : s.assignable()) assignable << r.id;
  // The caller's highest role is mods at 3. Admins at 5 is above it, mods itself is not below it,
  // bots belongs to a bot and everyone is the default role, so nothing is left.
  EXPECT_EQ(assignable, (QStringList{})) << "nothing below mods but a bot's role and @everyone";
  QStringList held;
  for (const Role& r : s.rolesOf(s.members[1])) held << r.id;
  // The member lists mods before admins, but the result puts admins first, and the id "nothing",
  // which matches no role, is left out.
  EXPECT_EQ(held, (QStringList{"admins", "mods"}));

  service.members[0].role = network::ServerRole::owner;
  load(*bloc);
  assignable.clear();
  for (const Role& r : bloc->state().assignable()) assignable << r.id;
  // The owner stands above the whole ladder, so admins and mods are both open; the bot's role and
  // the default role stay out even now.
  EXPECT_EQ(assignable, (QStringList{"admins", "mods"}));
  EXPECT_EQ(bloc->state().callerRank(), Rank::owner());
  EXPECT_EQ(ravok::test::await(bloc->readBotAsk("@helper")).readAll, true);
  // The handle goes to the service as it was given, with its "@".
  EXPECT_EQ(service.calls.last(), "add-screen @helper");
}

// Each action's request through the app's server client: its verb, path and body; a success is
// followed by a re-read of the roster.
class ServerMembersRequestsTest : public ::testing::Test {
 protected:
  // The real client speaks to a local HTTP service, so a wrong verb, path or body shows here,
  // which the fake service could not reveal.
  void SetUp() override {
    ASSERT_TRUE(loopback.start(clock));
    api = std::make_unique<network::ServerApi>(*loopback.api);
    adapter = std::make_unique<ServiceServerMembers>(*api);
    loopback.responder.setHandler([](const ravok::test::HttpRequest& r) {
      // Tested before the general GET, which would otherwise answer the roster read with an empty
      // object. The one member lets the re-read end in a ready state.
      if (r.method == "GET" && r.path.endsWith("/members")) {
        const QJsonObject me{{"user_id", "me"}, {"role", "owner"}};
        return ravok::test::HttpResponse::json(200, QJsonDocument(QJsonObject{{"members", QJsonArray{me}}}));
      }
      if (r.method == "GET") return ravok::test::HttpResponse::json(200, QJsonDocument(QJsonObject{}));
      return ravok::test::HttpResponse::json(200, QByteArray("{}"));
    });
  }

  // The order matters: the adapter refers to `api`, and `api` to the loopback's client, so each is
  // destroyed before the one that it uses.
  ravok::test::FakeClock clock;
  ravok::test::LoopbackService loopback;
  std::unique_ptr<network::ServerApi> api;
  std::unique_ptr<ServiceServerMembers> adapter;
  MemberTokens tokens;
  FakeRoles roleCache;
  FakeDoorbells doorbells;
  sync::ServerPermissionsNudge nudge;
};

TEST_F(ServerMembersRequestsTest, EachActionSendsItsOneRequestThenRereads) {
  // No load is sent first: an action needs none, and its re-read brings the roster. The faces are
  // a null pointer, which the holder accepts.
  ServerMembersBloc bloc(ServerMembersServices{*adapter, tokens, nullptr, roleCache, doorbells, nudge}, Permissions{},
                         QStringLiteral("s1"));
  struct Case {
    ServerMembersEvent event;
    QByteArray method;
    QString path;
    QJsonObject body;
  };
  // The voice mute stands here twice because its flag chooses the verb: true sends PUT and false
  // sends DELETE, both to the same path.
  const Case cases[] = {
      {ServerMemberKickRequested{"u2"}, "DELETE", "/v1/servers/s1/members/u2", {}},
      {ServerMemberBanRequested{"u2"}, "POST", "/v1/servers/s1/members/u2/ban", {}},
      {ServerMemberUnbanRequested{"u2"}, "DELETE", "/v1/servers/s1/bans/u2", {}},
      {ServerMemberVoiceMuteRequested{"u2", true}, "PUT", "/v1/servers/s1/members/u2/voice-mute", {}},
      {ServerMemberVoiceMuteRequested{"u2", false}, "DELETE", "/v1/servers/s1/members/u2/voice-mute", {}},
      {ServerMemberVoiceDisconnectRequested{"u2"}, "POST", "/v1/servers/s1/members/u2/voice-disconnect", {}},
      {ServerMemberVoiceMoveRequested{"u2", "v9"}, "POST", "/v1/servers/s1/members/u2/voice-move",
       QJsonObject{{"channel_id", "v9"}}},
      {ServerMemberRoleAssigned{"u2", "r1"}, "PUT", "/v1/servers/s1/members/u2/roles/r1", {}},
      {ServerMemberRoleRemoved{"u2", "r1"}, "DELETE", "/v1/servers/s1/members/u2/roles/r1", {}},
      {ServerBotReadAllRequested{"b1", true}, "PUT", "/v1/servers/s1/bots/b1/read-all",
       QJsonObject{{"read_all", true}}},
      {ServerOwnershipTransferRequested{"u2"}, "POST", "/v1/servers/s1/transfer", QJsonObject{{"new_owner_id", "u2"}}},
  };
  for (const Case& c : cases) {
    // With the list emptied, the two requests awaited below are this action's own: the write
    // first, the re-read last.
    loopback.responder.clearRequests();
    bloc.add(c.event);
    ASSERT_TRUE(waitUntil([&] { return loopback.responder.requests().size() == 2; })) << c.path.toStdString();
    const ravok::test::HttpRequest& sent = loopback.responder.requests().first();
    EXPECT_EQ(sent.method, c.method) << c.path.toStdString();
    EXPECT_EQ(sent.path, c.path);
    // Actions without a body are expected as an empty object, so a field sent by mistake fails the
    // comparison too.
    EXPECT_EQ(sent.json().object(), c.body) << c.path.toStdString();
    EXPECT_EQ(loopback.responder.requests().last().path, "/v1/servers/s1/members");
    ASSERT_TRUE(waitUntil([&] { return bloc.state().status == ServerMembersStatus::ready; }));
  }
  loopback.responder.clearRequests();
  bloc.add(ServerLeaveRequested{});
  // Leaving stands outside the table since no re-read follows it, and the loop's wait for two
  // requests would never end well.
  ASSERT_TRUE(waitUntil([&] { return bloc.state().left; }));
  EXPECT_EQ(loopback.responder.requests().first().method, "DELETE");
  EXPECT_EQ(loopback.responder.requests().first().path, "/v1/servers/s1/members/me");
}

}  // namespace
}  // namespace ravok::servers
