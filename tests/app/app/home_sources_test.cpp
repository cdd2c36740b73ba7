// What the home shell reads of a signed-in session's services: the server list (cached servers
// first, then the service's, written back; a failed fetch keeps what was cached), the server
// badges over the community unread store, the friend badge's live count and the workspace's
// selection.

#include "app/home_sources.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QSignalSpy>

#include "app/core/network/api_test_support.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "core/storage/community_cache.h"
#include "core/storage/people_queries.h"
#include "core/sync/community_unread_store.h"
#include "l10n/app_localizations.h"
#include "support/database_fixture.h"
#include "support/task_helpers.h"

namespace ravok::app {
namespace {

using home::ChannelBadge;
using home::ServerListSource;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

class HomeSourcesTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    api = std::make_unique<network::ServerApi>(*service.api);
    service.responder.setHandler([this](const HttpRequest& r) {
      if (r.path != "/v1/servers") return HttpResponse::error(404, "NOT_FOUND");
      if (failing) return HttpResponse::error(500, "INTERNAL");
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"servers", servers}}));
    });
  }
  static QJsonObject server(const QString& id, const QString& name, const char* role = "member") {
    return {{"id", id},
            {"name", name},
            {"created_at", "2026-01-01T00:00:00.000Z"},
            {"role", role},
            {"permissions", QJsonArray{"send_messages"}}};
  }
  static QStringList names(const ServerListSource& list) {
    QStringList out;
    for (const navigation::ServerRouteArgs& row : list.rows()) out << row.name;
    return out;
  }

  ravok::test::LoopbackService service;
  std::unique_ptr<network::ServerApi> api;
  QJsonArray servers;
  bool failing = false;
  sync::CommunityUnreadStore unread;
};

TEST_F(HomeSourcesTest, TheServerListShowsTheCachedServersThenTheServicesAndCachesThem) {
  const auto cache = [](storage::Connection& c) {
    storage::replaceServers(c, {{"s1", "owner", QDateTime::currentDateTimeUtc(), "Old name", "send_messages"}});
  };
  ravok::test::await(database().run(cache));
  servers = {server("s1", "Makers", "owner"), server("s2", "Design")};
  QJsonObject takenDown = server("s3", "Gone");
  takenDown.insert("taken_down", QJsonObject{{"since", "2026-01-02T00:00:00.000Z"}, {"reason", "abuse"}});
  servers.append(takenDown);

  ServerList list(database(), *api, &unread);
  QStringList seen;
  QObject::connect(&list, &ServerListSource::changed, [&] {
    if (list.state() == ServerListSource::State::ready) seen << names(list).join(",");
  });
  list.requestLoad();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return seen.size() == 2; }, 5000));
  EXPECT_EQ(seen, (QStringList{"Old name", "Makers,Design"})) << "cached first; taken-down servers left out";
  EXPECT_EQ(list.rows().first().role, network::ServerRole::owner);
  ASSERT_TRUE(list.rows().first().permissions);
  EXPECT_TRUE(list.rows().first().permissions->has(network::Permission::sendMessages));
  const auto cached = [](storage::Connection& c) { return storage::cachedServers(c); };
  ASSERT_TRUE(ravok::test::waitUntil([&] { return ravok::test::await(database().run(cached)).size() == 2; }, 5000));

  // A failed refresh keeps the rows; another session's start clears them.
  failing = true;
  list.requestRefresh();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return service.responder.requests().size() >= 2; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(list.state(), ServerListSource::State::ready);
  EXPECT_EQ(names(list), (QStringList{"Makers", "Design"}));
  list.clear();
  EXPECT_EQ(list.state(), ServerListSource::State::initial);
  EXPECT_TRUE(list.rows().isEmpty());
}

TEST_F(HomeSourcesTest, AListThatCannotBeFetchedWithNothingCachedFails) {
  failing = true;
  ServerList list(database(), *api, &unread);
  list.requestLoad();
  EXPECT_TRUE(ravok::test::waitUntil([&] { return list.state() == ServerListSource::State::failed; }, 5000));
  EXPECT_TRUE(list.rows().isEmpty());
}

TEST_F(HomeSourcesTest, BadgesCountMentionsPerServerAndADotOnlyForUnreadWithoutMentions) {
  ServerBadges badges(unread);
  QSignalSpy changed(&badges, &ServerBadges::changed);
  const auto pull = [](const char* channel, qint64 lastRead, qint64 latest, QSet<qint64> mentions) {
    sync::CommunityChannelPull p;
    p.channelId = channel;
    p.lastRead = lastRead;
    p.latest = latest;
    p.mentionIds = mentions;
    p.coveredThrough = latest;
    p.scannedThrough = latest;
    return p;
  };
  unread.reconcileServer("s1", {pull("a", 1, 9, {5, 6}), pull("b", 1, 4, {3}), pull("c", 2, 7, {})});
  unread.reconcileServer("s2", {pull("d", 1, 3, {})});
  unread.reconcileServer("s3", {pull("e", 5, 5, {})});
  EXPECT_EQ(badges.badgeOf("s1"), (ChannelBadge{ChannelBadge::Kind::count, 3}));
  EXPECT_EQ(badges.badgeOf("s2"), (ChannelBadge{ChannelBadge::Kind::dot, 0}));
  EXPECT_EQ(badges.badgeOf("s3"), ChannelBadge{}) << "read through";
  EXPECT_EQ(badges.badgeOf("nowhere"), ChannelBadge{});
  EXPECT_EQ(badges.mentionTotal(), 3) << "dots add nothing";
  const int before = int(changed.count());
  unread.markRead("a", 9);
  unread.markRead("b", 4);
  EXPECT_EQ(badges.badgeOf("s1"), (ChannelBadge{ChannelBadge::Kind::dot, 0})) << "c is still unread";
  EXPECT_EQ(badges.mentionTotal(), 0);
  EXPECT_EQ(changed.count(), before + 2);
  unread.markRead("a", 9);
  EXPECT_EQ(changed.count(), before + 2) << "nothing new, nothing told";
}

TEST_F(HomeSourcesTest, TheFriendBadgeFollowsIncomingRequests) {
  FriendBadge badge(database());
  const auto request = [](const char* id, const char* direction) {
    return [id, direction](storage::Connection& c) {
      storage::upsertFriendRequest(
          c, storage::FriendRequestsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(direction)));
    };
  };
  const auto first = request("u1", "in");
  const auto second = request("u2", "out");
  ravok::test::await(database().run(first));
  ravok::test::await(database().run(second));
  EXPECT_TRUE(ravok::test::waitUntil([&] { return badge.count() == 1; }, 5000)) << "outgoing ones do not count";
}

TEST(ServerWorkspaceTest, SelectingKeepsTheChannelOnlyForTheSameServerAndJoinOrCreateGoesThere) {
  l10n::Translations translations;
  translations.install("en");
  navigation::Router router([] { return navigation::RouteSession{true, false}; });
  router.go("/home");
  ServerWorkspace workspace(router);
  const navigation::ServerRouteArgs makers{"s1", "Makers", network::ServerRole::member, std::nullopt};
  workspace.selectServer(makers);
  navigation::ChannelRouteArgs hall;
  hall.serverId = "s1";
  hall.channelId = "c1";
  hall.channelName = "hall";
  workspace.selectChannel(hall);
  navigation::ServerRouteArgs renamed = makers;
  renamed.name = "Makers guild";
  workspace.selectServer(renamed);
  EXPECT_EQ(workspace.selected()->name, "Makers guild");
  EXPECT_TRUE(workspace.selectedChannel()) << "the same server keeps its channel";
  workspace.selectServer({"s2", "Other", network::ServerRole::owner, std::nullopt});
  EXPECT_FALSE(workspace.selectedChannel());
  workspace.toggleContextPane();
  workspace.clearSelection();
  EXPECT_FALSE(workspace.selected());
  EXPECT_TRUE(workspace.contextPaneOpen()) << "the pane's flag survives";

  const QList<design::RowAction> actions = workspace.joinOrCreateActions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0].label, "Join a server");
  EXPECT_EQ(actions[1].label, "Create a server");
  actions[1].onSelected();
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/create");
}

}  // namespace
}  // namespace ravok::app
