// The server list over a real store, with a service whose answers the test gives or holds: the
// cache first and then the service, what a synchronisation keeps in step, failures that keep the
// rows, the coalesced nudges, leaving and deleting, creating and asking for a membership; and the
// openers, on wide and compact windows.

#include <gtest/gtest.h>

#include "app/features/servers/servers_fakes.h"
#include "core/storage/community_cache.h"
#include "features/servers/bloc/server_workspace_cubit.h"
#include "features/servers/server_openers.h"
#include "support/database_fixture.h"
#include "support/fake_sync_faces.h"

namespace ravok::servers::test {
namespace {

using network::ServerRole;
using ravok::test::waitUntil;

// "initial", "loading", or "ready A,B" with " | down s3:why" and " ! <line>".
QString describe(const ServerListState& state) {
  // The three alternatives are tested one by one, so `std::get` below is reached only for a ready
  // state; a further alternative in the variant would make it throw.
  if (std::holds_alternative<ServerListInitial>(state)) return QStringLiteral("initial");
  if (std::holds_alternative<ServerListLoading>(state)) return QStringLiteral("loading");
  const auto& ready = std::get<ServerListReady>(state);
  QStringList names;
  for (const ServerRow& row : ready.servers) names << row.name;
  // With no rows the text keeps its trailing space: an empty list reads "ready ", and a failure
  // over it reads "ready  ! ..." with two spaces. The expected strings in the tests count on both.
  QString out = QStringLiteral("ready ") + names.join(QLatin1Char(','));
  QStringList down;
  // A taken-down row prints its id and not its name. An empty reason leaves the colon standing, so
  // s3 without a reason reads "s3:".
  for (const TakenDownServerRow& row : ready.takenDown) down << row.id + QLatin1Char(':') + row.reason;
  if (!down.isEmpty()) out += QStringLiteral(" | down ") + down.join(QLatin1Char(','));
  // The state holds a function from the strings to the line, so the text is made here, in English,
  // and not when the failure happened.
  if (ready.error) out += QStringLiteral(" ! ") + ready.error(english());
  return out;
}

// An ordinary summary with the mark put on it. The time is the moment of the call, so no expected
// string can contain it, and `describe` leaves it out.
network::ServerSummary takenDown(const QString& id, const QString& name, const QString& reason) {
  network::ServerSummary s = summary(id, name);
  s.takenDown = network::TakenDown{QDateTime::currentDateTimeUtc(), reason};
  return s;
}

// A channel read up to 1 whose latest message is 5, with no mentions among what was scanned. The
// read mark lies behind the latest message, so the store has an unread channel to keep or drop.
sync::CommunityChannelPull unreadPull(const char* channel) {
  sync::CommunityChannelPull p;
  p.channelId = QString::fromLatin1(channel);
  p.lastRead = 1;
  p.latest = 5;
  p.mentionIds = QSet<qint64>{};
  p.coveredThrough = 5;
  p.scannedThrough = 5;
  return p;
}

// The fakes are declared before `bloc`, and C++ destroys members in reverse order, so the services
// outlive the holder that was given them.
class ServerListBlocTest : public storage::test::DatabaseTest {
 protected:
  ServerListBloc& make() {
    // Assigning to `bloc` destroys the holder of an earlier call, so a reference returned before
    // is dead after the next `make()`.
    bloc = std::make_unique<ServerListBloc>(
        ServerListServices{directory, database(), faces, pictures, media, nudge, sweep, unread});
    // Connected after the construction, so the starting state is not recorded: a load's list
    // begins with "loading". "initial" appears only when a holder goes back to it, as after
    // `clear()`.
    QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [this] { states << describe(bloc->state()); });
    return *bloc;
  }
  // The lambda owns a copy of the rows, so it does not depend on this call's argument while the
  // database runs it. The wait makes sure that the rows are stored before a holder can read them.
  void cache(std::vector<storage::CachedServer> servers) {
    const auto write = [servers](storage::Connection& c) { storage::replaceServers(c, servers); };
    ravok::test::await(database().run(write));
  }
  // `at` decides the place among the cached rows: 1000 comes before 2000, whatever order the rows
  // are written in.
  static storage::CachedServer cached(const char* id, const char* name, qint64 at) {
    return {QString::fromLatin1(id), QStringLiteral("member"), QDateTime::fromMSecsSinceEpoch(at, Qt::UTC),
            QString::fromLatin1(name), QStringLiteral("send_messages")};
  }
  // Reads the table itself and not the holder's state, so a test can tell what was stored from
  // what was shown.
  QStringList cachedNames() {
    const auto read = [](storage::Connection& c) { return storage::cachedServers(c); };
    QStringList out;
    for (const storage::CachedServer& s : ravok::test::await(database().run(read))) out << s.name;
    return out;
  }
  // At least `count` states, not exactly: a surplus state ends the wait as well, and the
  // comparison of the whole list that follows then reports it.
  bool settledAt(int count) {
    return waitUntil([&] { return states.size() >= count; }, 5000);
  }

  FakeDirectory directory;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  RecordingMedia media;
  RecordingSweep sweep;
  sync::ServerPermissionsNudge nudge;
  sync::CommunityUnreadStore unread;
  std::unique_ptr<ServerListBloc> bloc;
  QStringList states;
};

// The edge cases: each starts from its cache and the service's answer, sends its events, and shows
// these states and asks the service these things.
TEST_F(ServerListBlocTest, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<storage::CachedServer> cache;
    QList<network::ServerSummary> listed;
    // A null pointer means that the call succeeds. `listError` fails the reading of the list,
    // `writeError` the leave or the delete.
    std::exception_ptr listError;
    std::exception_ptr writeError;
    std::function<void(ServerListBloc&)> events;
    // Both lists are compared whole, so an extra state or an extra request fails the case as
    // surely as a missing one.
    QStringList states;
    QStringList calls;
  };
  const auto load = [](ServerListBloc& b) { b.add(ServerListLoadRequested{}); };
  // The leave and the delete are sent without a load before them, so no "loading" is expected. In
  // the refused leave the only call is "leave s1", so the Alpha it shows can come from nowhere but
  // the cache. The delete is followed by a read that finds no servers, which gives "ready " with
  // nothing after it.
  const Case cases[] = {
      {"an empty cache and an unreachable service",
       {},
       {},
       unreachable(),
       {},
       load,
       {"loading", "ready  ! Couldn't reach the server. Check your connection."},
       {"list"}},
      {"the cache, oldest first, then the service's order",
       {cached("s2", "Beta", 2000), cached("s1", "Alpha", 1000)},
       {summary("s3", "Gamma"), summary("s1", "Alpha")},
       {},
       {},
       load,
       {"loading", "ready Alpha,Beta", "ready Gamma,Alpha"},
       {"list"}},
      {"a failed read keeps the cached rows",
       {cached("s1", "Alpha", 1000)},
       {},
       refusal(500, "INTERNAL"),
       {},
       load,
       {"loading", "ready Alpha", "ready Alpha ! Something went wrong. Try again."},
       {"list"}},
      {"a server taken down leaves the rows for its own",
       {cached("s1", "Alpha", 1000), cached("s3", "Gone", 900)},
       {summary("s1", "Alpha"), takenDown("s3", "Gone", "spam")},
       {},
       {},
       load,
       {"loading", "ready Gone,Alpha", "ready Alpha | down s3:spam"},
       {"list"}},
      {"a refused leave keeps the list, shows its line and reads nothing",
       {cached("s1", "Alpha", 1000)},
       {},
       {},
       refusal(403, "OWNER_CANNOT_LEAVE"),
       [](ServerListBloc& b) { b.add(ServerListLeaveRequested{QStringLiteral("s1")}); },
       {"ready Alpha ! " +
        network::refusalLine(english(), *network::apiExceptionOf(refusal(403, "OWNER_CANNOT_LEAVE")))},
       {"leave s1"}},
      {"a delete is read again",
       {cached("s1", "Alpha", 1000)},
       {},
       {},
       {},
       [](ServerListBloc& b) { b.add(ServerListDeleteRequested{QStringLiteral("s1")}); },
       {"ready "},
       {"delete s1", "list"}},
  };
  for (const Case& c : cases) {
    // A new fake for each case, since the calls noted in the last one would otherwise be compared
    // again.
    directory = FakeDirectory();
    directory.servers = c.listed;
    directory.listError = c.listError;
    directory.writeError = c.writeError;
    states.clear();
    // Written even when the case has no rows: the call replaces the table, so nothing of the case
    // before stays in it.
    cache(c.cache);
    ServerListBloc& list = make();
    c.events(list);
    // An expectation and not an assertion, so one failing case still lets the others run under
    // their own names.
    EXPECT_TRUE(settledAt(int(c.states.size()))) << c.name;
    // Gives a state that is already queued the chance to be recorded before the exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(states, c.states) << c.name;
    EXPECT_EQ(directory.calls, c.calls) << c.name;
    // The holder goes before the next turn replaces the directory and rewrites the cache under it.
    bloc.reset();
  }
}

// s1 stays, s2 is new and s3 is taken down. Each store is checked for what it does with the three,
// since they don't all keep the same set: pictures keep s3, while the cache, the unread marks and
// the sweep let it go.
TEST_F(ServerListBlocTest, ASyncKeepsTheDevicesCopyInStep) {
  cache({cached("s1", "Alpha", 1000), cached("s3", "Gone", 900)});
  // Gives s3 a stored channel, so the media prune has an id to name, "c3", and the removal of the
  // channel rows can be seen.
  const auto channels = [](storage::Connection& c) {
    storage::CachedChannel general;
    general.id = QStringLiteral("c3");
    general.kind = QStringLiteral("text");
    general.name = QStringLiteral("general");
    storage::replaceChannels(c, QStringLiteral("s3"), {general});
  };
  ravok::test::await(database().run(channels));
  unread.reconcileServer("s3", {unreadPull("c3")});
  // s1's mark is the counterpart: it shows that only the marks of s3 are dropped and not the whole
  // store.
  unread.reconcileServer("s1", {unreadPull("c1")});
  network::ServerSummary gone = takenDown("s3", "Gone", "");
  // The stamp shows in the faces call as "s3=stamp3/-/-", which proves that a taken-down server is
  // still passed on there.
  gone.icon = QStringLiteral("stamp3");
  directory.servers = {summary("s1", "Alpha"), summary("s2", "Beta"), gone};
  media.fails = true;  // a failed media prune changes nothing else
  ServerListBloc& list = make();
  list.add(ServerListLoadRequested{});
  // Three states: "loading", the cached rows, the service's rows. The checks below follow without
  // another wait, so the side work has to be done by then.
  ASSERT_TRUE(settledAt(3));
  EXPECT_EQ(states.last(), "ready Alpha,Beta | down s3:");
  EXPECT_EQ(sweep.calls, QStringList{"keep s1,s2"}) << "secret channels of servers not openable go";
  EXPECT_EQ(faces.calls, QStringList{"many:s1=-/-/-,s2=-/-/-,s3=stamp3/-/-"}) << "every listed server's stamp";
  EXPECT_EQ(pictures.calls, QStringList{"prune s1,s2,s3"}) << "a taken-down server keeps its picture";
  EXPECT_EQ(media.calls, QStringList{"prune c3"}) << "the media of the channels that went";
  EXPECT_EQ(cachedNames(), (QStringList{"Alpha", "Beta"}));
  const auto channelsOf = [](storage::Connection& c) { return storage::cachedChannels(c, QStringLiteral("s3")); };
  EXPECT_TRUE(ravok::test::await(database().run(channelsOf)).empty());
  EXPECT_FALSE(unread.channels().contains("c3")) << "unread marks of servers not openable go";
  EXPECT_TRUE(unread.channels().contains("c1"));
}

// Any number of nudges while a nudged read runs make exactly one more; every way out of the loop
// lets later nudges start reads again.
TEST_F(ServerListBlocTest, NudgesCoalesceIntoOneMoreRead) {
  // While it holds, the fake keeps each read in `lists` until the test answers it by its index, so
  // the test decides what happens during a read.
  directory.holding = true;
  ServerListBloc& list = make();
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  ASSERT_TRUE(waitUntil([&] { return directory.lists.size() == 1; }));
  nudge.apply(QJsonObject{{"server_id", "s1"}});
  nudge.reconnected();
  nudge.apply(QJsonObject{{"server_id", "s2"}});
  // Read 0 answers with three nudges behind it. They must give read 1 and no read 2.
  directory.release(0, {summary("s1", "Alpha")});
  ASSERT_TRUE(waitUntil([&] { return directory.lists.size() == 2; }));
  directory.release(1, {summary("s1", "Alpha"), summary("s2", "Beta")});
  ASSERT_TRUE(waitUntil([&] { return !list.nudgedReadRuns(); }));
  // The condition is never true, so this waits the full 50 ms: time for a surplus read to show
  // itself before the count is taken.
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_EQ(directory.listCalls(), 2) << "three nudges during the first read: one more";
  EXPECT_EQ(states.last(), "ready Alpha,Beta");

  // A failed nudged read ends the loop too: the next nudge reads again.
  nudge.reconnected();
  ASSERT_TRUE(waitUntil([&] { return directory.lists.size() == 3; }));
  directory.fail(2, unreachable());
  ASSERT_TRUE(waitUntil([&] { return !list.nudgedReadRuns(); }));
  EXPECT_EQ(states.last(), "ready Alpha,Beta ! Couldn't reach the server. Check your connection.");
  nudge.apply(QJsonObject{{"server_id", "s2"}});
  // Read 3 is left unanswered on purpose; the next part ends the session while it is still out.
  EXPECT_TRUE(waitUntil([&] { return directory.lists.size() == 4; }));

  // Another session while a nudged read waits: it publishes nothing, and the new session's nudges read.
  list.clear();
  directory.release(3, {summary("s9", "Old session")});
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_EQ(states.last(), "initial");
  EXPECT_FALSE(cachedNames().contains("Old session")) << "the late read writes nothing";
  nudge.reconnected();
  // Read 3 belonged to the session that ended. Had it left the loop marked as running, this nudge
  // would only have been noted and read 4 would never start.
  EXPECT_TRUE(waitUntil([&] { return directory.lists.size() == 5; }));
  directory.release(4, {summary("s5", "New")});
  EXPECT_TRUE(waitUntil([&] { return states.last() == "ready New"; }));
  bloc->close();
  nudge.reconnected();
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_EQ(directory.lists.size(), 5) << "a closed holder hears no nudges";
}

TEST_F(ServerListBlocTest, RefreshEndsWithTheNextReadyStateAndCreatingRefreshes) {
  directory.servers = {summary("s1", "Alpha")};
  ServerListBloc& list = make();
  // The returned future gives the state itself, so no wait on `states` is needed here.
  const ServerListState refreshed = ravok::test::await(list.refresh());
  EXPECT_EQ(describe(refreshed), "ready Alpha");

  const network::ServerSummary made = ravok::test::await(list.createServer(QStringLiteral("Atlas")));
  EXPECT_EQ(made.name, "Atlas");
  // The creation's own future can finish before the refresh has asked, hence the wait. The count
  // is 2: the refresh above and this one.
  EXPECT_TRUE(waitUntil([&] { return directory.listCalls() == 2; })) << "a refresh follows the creation";

  directory.writeError = refusal(400, "NAME_INVALID");
  EXPECT_THROW(ravok::test::await(list.createServer(QStringLiteral("x"))), network::ApiException);
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_EQ(directory.listCalls(), 2) << "a refused creation asks for nothing";

  // `memberOf` asks the service's list, so changing the fake is enough to change the answer; being
  // listed does not suffice if the server is taken down.
  directory.servers = {summary("s1", "Alpha"), takenDown("s2", "Gone", "")};
  EXPECT_TRUE(ravok::test::await(list.memberOf(QStringLiteral("s1"))));
  EXPECT_FALSE(ravok::test::await(list.memberOf(QStringLiteral("s2")))) << "a taken-down server is no membership";
  directory.listError = unreachable();
  // A failed read throws and does not answer false: "not a member" and "could not find out" stay
  // apart for the caller.
  EXPECT_THROW(ravok::test::await(list.memberOf(QStringLiteral("s1"))), network::ApiException);
}

// Surplus spaces are skipped and the first two words count: "  my   great server " gives M and G.
// With no word at all the answer is "?". The language matters for the capitals: in Turkish i
// becomes İ and ı becomes I, so "istanbul ırmak" gives "İI".
TEST(ServerRowTest, InitialsFor) {
  EXPECT_EQ(ServerRow::initialsFor(QStringLiteral("  my   great server "), QStringLiteral("en")), "MG");
  EXPECT_EQ(ServerRow::initialsFor(QStringLiteral("   "), QStringLiteral("en")), "?");
  EXPECT_EQ(ServerRow::initialsFor(QStringLiteral("istanbul ırmak"), QStringLiteral("tr")), "İI");
}

// The openers over a real router: wide windows choose in the workspace and show "/servers";
// compact ones go to the server's page, with the channel pushed above it.
TEST(ServerOpenersTest, WideAndCompact) {
  navigation::Router router([] { return navigation::RouteSession{true, false}; });
  router.go(QStringLiteral("/home"));
  ServerWorkspaceCubit workspace;
  bool compact = false;
  // The width is asked through a function at each opening, so changing `compact` later in the test
  // switches the same openers to the other way.
  ServerOpeners openers{&router, &workspace, nullptr, [&] { return compact; }};
  const navigation::ServerRouteArgs atlas{"s1", "Atlas", ServerRole::owner, std::nullopt};
  openServer(openers, atlas);
  EXPECT_EQ(navigation::topLocationOf(router), "/servers");
  ASSERT_TRUE(workspace.state().server);
  EXPECT_EQ(workspace.state().server->name, "Atlas");

  compact = true;
  openServer(openers, atlas);
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1");
  // The arguments travel with the route, so the page has the name and the role as well as the id
  // that stands in the path.
  EXPECT_EQ(router.topPage()->route.extra.value<navigation::ServerRouteArgs>(), atlas);

  navigation::ChannelRouteArgs hall;
  hall.serverId = "s1";
  hall.channelId = "c1";
  hall.channelName = "hall";
  // The depth is taken with s1's page already on top. If the opener pushed that page a second
  // time, the stack would be one deeper after the pop.
  const int before = int(router.branchStack(router.currentBranch()).size());
  openChannelOverServer(openers, hall, atlas);
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1/channels/c1");
  router.pop();
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1") << "going back from the channel leads to its server";
  EXPECT_EQ(int(router.branchStack(router.currentBranch()).size()), before)
      << "the server page already on top: only the channel was pushed";

  router.go(QStringLiteral("/home"));
  // An id that can't be found opens no server; what is left is to go back, and at "/home" there is
  // no page to go back to.
  openServerAfterAdd(openers, QStringLiteral("missing"));
  EXPECT_EQ(navigation::topLocationOf(router), "/home") << "nothing to go back to";
  router.push(QStringLiteral("/servers/add-bot/helper"));
  openServerAfterAdd(openers, QStringLiteral("missing"));
  EXPECT_EQ(navigation::topLocationOf(router), "/home") << "one page back";

  compact = false;
  // A join works from its result alone: s7 was not in the workspace before, and the opener both
  // chooses it and shows "/servers".
  openJoinedServer(openers, network::ServerJoinResult{summary("s7", "Joined"), true});
  EXPECT_EQ(workspace.state().server->serverId, "s7");
  EXPECT_EQ(navigation::topLocationOf(router), "/servers");
}

}  // namespace
}  // namespace ravok::servers::test
