// The compact server page of a server, over the workspace's fixture; and its pictures.

#include "app/features/servers/pages/server_workspace_fixture.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::QmlHarness;

// The compact server page over the same holders: its membership watch, voice rows and the lost
// channel page, and the join sheet that its voice rows open.
class ServerPageTest : public ServerWorkspaceViewTest {
 protected:
  ~ServerPageTest() override {
    harness.reset();
    serverPage.reset();
  }
  void readList() {
    make(400);
    ASSERT_TRUE(ravok::test::waitUntil([this] { return list->ready() != nullptr; }, 5000));
  }
  ServerPageModel& open(const navigation::ServerRouteArgs& args, bool compact = true) {
    ServerWorkspaceParts w = parts();
    w.ports.env.desktopSurfaces = [compact] { return !compact; };
    router.go(QStringLiteral("/servers/") + args.serverId, QVariant::fromValue(args));
    serverPage = std::make_unique<ServerPageModel>(
        args, ServerPageParts{w.ports, w.blocs, w.voice, w.collapsed, w.presence, w.faces, w.cards});
    return *serverPage;
  }
  navigation::ServerRouteArgs argsOf(const char* id, const char* name, network::ServerRole role) {
    return navigation::ServerRouteArgs{QString::fromLatin1(id), QString::fromLatin1(name), role, std::nullopt};
  }
  QString top() const { return navigation::topLocationOf(router); }
  std::unique_ptr<ServerPageModel> serverPage;
};

TEST_F(ServerPageTest, TheMembershipWatch) {
  readList();
  const QString gone = "toast This server is gone, or you're no longer in it.";
  // Opened from a link for a server the list never carried: asked, and a member stays.
  network::ServerSummary joined = summary("s3", "Comet");
  directory.servers << joined;
  const int reads = directory.listCalls();
  open(argsOf("s3", "Comet", network::ServerRole::member));
  ASSERT_TRUE(ravok::test::waitUntil([this] { return !serverPage->asking(); }, 5000));
  EXPECT_EQ(directory.listCalls(), reads + 1);
  EXPECT_FALSE(serverPage->gone());
  EXPECT_FALSE(overlays.calls.contains(gone));
  // Not a member: sent to the server list with the toast.
  open(argsOf("s4", "Dune", network::ServerRole::member));
  ASSERT_TRUE(ravok::test::waitUntil([this] { return serverPage->gone(); }, 5000));
  EXPECT_EQ(top(), "/servers");
  EXPECT_EQ(overlays.calls.count(gone), 1);
  // The toast that was showing goes first.
  ASSERT_GT(overlays.calls.indexOf(gone), 0);
  EXPECT_EQ(overlays.calls.at(overlays.calls.indexOf(gone) - 1), "hide toast");

  // Carried, then dropped by a read: gone at once, without asking.
  overlays.calls.clear();
  open(atlas());
  settle();
  EXPECT_FALSE(serverPage->asking());
  directory.servers.removeFirst();
  const int before = directory.listCalls();
  list->add(ServerListRefreshRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([this] { return serverPage->gone(); }, 5000));
  EXPECT_EQ(directory.listCalls(), before + 1) << "no membership check";
  EXPECT_EQ(overlays.calls.count(gone), 1);

  // Left from the overflow menu: closed at once, and the later drop shows nothing.
  overlays.calls.clear();
  overlays.confirmAnswer = true;
  overlays.chooseKey = QStringLiteral("server-action-leave");
  router.go(QStringLiteral("/servers"));
  router.push(QStringLiteral("/servers/s2"), QVariant::fromValue(argsOf("s2", "Beacon", network::ServerRole::member)));
  ServerWorkspaceParts w = parts();
  serverPage = std::make_unique<ServerPageModel>(
      argsOf("s2", "Beacon", network::ServerRole::member),
      ServerPageParts{w.ports, w.blocs, w.voice, w.collapsed, w.presence, w.faces, w.cards});
  settle();
  directory.servers = {joined};
  serverPage->overflow()->open(nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([this] { return serverPage->gone(); }, 5000));
  EXPECT_EQ(top(), "/servers");
  ASSERT_TRUE(ravok::test::waitUntil([this] { return directory.calls.contains("leave s2"); }, 5000));
  settle();
  EXPECT_FALSE(overlays.calls.contains(gone));
}

TEST_F(ServerPageTest, VoiceRowsSkeletonsAndTheLostChannelPage) {
  readList();
  ServerPageModel& page = open(atlas());
  EXPECT_EQ(page.skeletonRows(), 3);
  EXPECT_FALSE(page.channelsReady());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return page.channelsReady(); }, 5000));
  EXPECT_TRUE(voice.narrowed.contains("s1:3"));
  const auto rowOf = [&](const char* id) {
    for (const ServerChannelRow& row : page.channelsHolder()->ready()->rows) {
      if (row.id == QLatin1String(id)) return row;
    }
    return ServerChannelRow{};
  };
  // Already up in that channel: the room, no second join.
  voice.state = VoiceChannelView{lifecycle::VoiceStatus::lost, QStringLiteral("v1")};
  page.voiceRow(rowOf("v1"));
  EXPECT_TRUE(voice.joins.isEmpty());
  EXPECT_EQ(top(), "/voice/room");
  router.pop();
  // Another channel: joined, the room opens once the state is in it.
  voice.state = {};
  page.voiceRow(rowOf("v1"));
  EXPECT_EQ(voice.joins, QStringList{"v1"});
  EXPECT_EQ(page.pendingVoice(), "v1");
  voice.state = VoiceChannelView{lifecycle::VoiceStatus::connecting, QStringLiteral("v1")};
  voice.published.publish(true);
  settle();
  EXPECT_NE(top(), "/voice/room") << "connecting is not in";
  voice.state = VoiceChannelView{lifecycle::VoiceStatus::inChannel, QStringLiteral("v1")};
  voice.published.publish(true);
  ASSERT_TRUE(ravok::test::waitUntil([this] { return top() == "/voice/room"; }, 2000));
  EXPECT_FALSE(page.pendingVoice());
  router.pop();
  // A refusal clears the mark and opens nothing.
  voice.state = {};
  page.voiceRow(rowOf("v1"));
  voice.state.refusal = VoiceJoinRefusal::full;
  voice.state.refusedChannelId = QStringLiteral("v1");
  voice.published.publish(true);
  settle();
  EXPECT_FALSE(page.pendingVoice());
  EXPECT_NE(top(), "/voice/room");

  // A channel page right on top closes when a read drops its channel; a deeper page stays.
  page.openRow(rowOf("c1"));
  EXPECT_EQ(top(), "/servers/s1/channels/c1");
  page.channelVerbs().onPermissions(rowOf("c1"));
  EXPECT_EQ(top(), "/servers/s1/channels/c1/permissions");
  channels.byServer["s1"].removeFirst();  // c1
  page.channels()->pull();                // marked until the read is done
  EXPECT_TRUE(page.channels()->refreshing());
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !page.channels()->refreshing(); }, 5000));
  EXPECT_EQ(page.channelsHolder()->ready()->rows.size(), 2);
  settle();
  EXPECT_EQ(top(), "/servers/s1/channels/c1/permissions");
  router.pop();
  router.pop();
  page.openRow(rowOf("c2"));
  EXPECT_EQ(top(), "/servers/s1/channels/c2");
  channels.byServer["s1"].removeFirst();  // c2
  page.refresh();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return top() == "/servers/s1"; }, 5000));
  const qsizetype lost = overlays.calls.indexOf("toast This channel is gone, or you can no longer see it.");
  ASSERT_GT(lost, 0);
  EXPECT_EQ(overlays.calls.at(lost - 1), "hide toast") << "the toast that was showing goes first";

  // Wide windows draw six placeholder rows.
  EXPECT_EQ(open(atlas(), false).skeletonRows(), 6);
}

TEST_F(ServerPageTest, TheJoinSheetJoinsOnlyThroughItsButton) {
  ServerChannelRow lobby;
  lobby.id = QStringLiteral("v1");
  lobby.name = QStringLiteral("Lobby");
  lobby.kind = ChannelKind::voice;
  const ServersEnv env{stage.translations, overlays, [] { return false; }};
  int joins = 0;
  ravok::test::await(showJoinSheet(
      env, [&] { ++joins; }, &presence, lobby));
  EXPECT_EQ(joins, 0) << "dismissed";
  overlays.sheetAnswer = true;
  ravok::test::await(showJoinSheet(
      env, [&] { ++joins; }, &presence, lobby));
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(overlays.calls.count("sheet"), 2);

  // Every occupant, rebuilt as they come and go; the sheet over its model.
  seatLobby(presence, 9);
  VoiceJoinSheetModel model(env, &presence, lobby, {});
  EXPECT_EQ(model.roster()->rowCount(), 9) << "no limit, no overflow row";
  seatLobby(presence, 2);
  EXPECT_EQ(model.roster()->rowCount(), 2);
}

TEST_F(ServerPageTest, Shots) {
  readList();
  seatLobby(presence, 9);
  ServerPageModel& page = open(atlas());
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerPage.qml"),
                          {{"viewModel", QVariant::fromValue(&page)}}, QSize(400, 700)),
            nullptr);
  ASSERT_NE(harness->find("server-page-skeleton"), nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return page.channelsReady(); }, 5000));
  pointerAside();
  settle();
  ASSERT_NE(harness->find("voice-roster-more"), nullptr);
  stage.shoot(*harness, "servers-page");
  harness.reset();

  ServerChannelRow lobby;
  lobby.id = QStringLiteral("v1");
  lobby.name = QStringLiteral("Lobby");
  lobby.kind = ChannelKind::voice;
  VoiceJoinSheetModel sheet(ServersEnv{stage.translations, overlays, [] { return false; }}, &presence, lobby, {});
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/VoiceJoinSheet.qml"),
                          {{"viewModel", QVariant::fromValue(&sheet)}}, QSize(420, 480)),
            nullptr);
  settle();
  ASSERT_NE(harness->find("join-sheet-join"), nullptr);
  ASSERT_NE(harness->find("voice-roster-row-o9"), nullptr);
  stage.shoot(*harness, "servers-join-sheet");
  harness.reset();
}

}  // namespace
}  // namespace ravok::servers::test
