// The servers workspace over real holders and a real store, with a service that answers at once:
// its arrangement by width, the channel picked on its own, the lost server and channel told once,
// voice rows and locked secret channels, the reveal in the single arrangement; and the views with
// their pictures.

#include <random>

#include "app/features/servers/pages/server_workspace_fixture.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;
using ravok::test::QmlHarness;

TEST(PaneArrangementTest, ByWidth) {
  EXPECT_EQ(arrangementOf(719), PaneArrangement::single);
  EXPECT_EQ(arrangementOf(720), PaneArrangement::split);
  EXPECT_EQ(arrangementOf(959), PaneArrangement::split);
  EXPECT_EQ(arrangementOf(960), PaneArrangement::docked);
}

TEST_F(ServerWorkspaceViewTest, ChoosingAServerPicksGeneralOutsideTheSingleArrangement) {
  make(1280);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  ASSERT_TRUE(workspace.state().channel);
  EXPECT_EQ(workspace.state().channel->channelName, "general");
  EXPECT_EQ(voice.narrowed.last(), "s1:3");
  // A server with only voice channels opens none.
  workspace.selectServer(serverArgsOf(list->ready()->servers[1]));
  settle();
  EXPECT_FALSE(workspace.state().channel);
  // Single: nothing is picked.
  page.reset();
  workspace.clearServer();
  make(600);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  EXPECT_FALSE(workspace.state().channel);
  EXPECT_EQ(ws().arrangementName(), "single");
}

// A text channel gets a chat holder of its own (the channel view opens it), its bell and the
// community glyph with the bots that read everything; a server gets one members holder.
TEST_F(ServerWorkspaceViewTest, PerChannelAndPerServerHoldersTheBellAndTheRoomGlyph) {
  make(1280);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  EXPECT_EQ(memberHolders, QStringList{"s1+"});
  ASSERT_NE(ws().members(), nullptr);
  EXPECT_EQ(chats, QStringList{"c2"}) << "general, picked on its own";
  ChannelChatBloc* general = ws().channelChat();
  ASSERT_NE(general, nullptr);
  EXPECT_TRUE(ws().textChannel());
  EXPECT_TRUE(ws().hasBell());
  EXPECT_EQ(ws().bell()->channelId(), "c2");
  EXPECT_FALSE(ws().serverHasBots());

  // Opened by its view with a seated bot reading everything: the glyph names it, once.
  serverReads.members =
      QJsonArray{QJsonObject{{"user_id", "b1"}, {"display_name", "Dice"}, {"is_bot", true}, {"read_all", true}}};
  serverReads.readAll = QStringList{"b1"};
  int botChanges = 0;
  QObject::connect(&ws(), &ServerWorkspaceViewModel::roomBotsChanged, [&] { ++botChanges; });
  general->add(ChannelChatOpened{});
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().roomBots() == QStringList{"Dice"}; }, 5000));
  EXPECT_TRUE(ws().serverHasBots());
  const int published = botChanges;
  QJsonObject message = messageJson(1, "u1", "hello");
  message["channel_id"] = "c2";
  socket.deliver("channel_message", message);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return general->state().ready()->rows.size() == 1; }, 5000));
  EXPECT_EQ(botChanges, published) << "an equal list is not published again";

  // Another text channel: a new holder, the old one closed; a voice channel: none, no bell.
  QPointer<ChannelChatBloc> old(general);
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c1", "random", network::ServerRole::owner,
                                                       ChannelKind::text, std::nullopt, std::nullopt});
  EXPECT_EQ(chats, (QStringList{"c2", "c1"}));
  EXPECT_TRUE(old.isNull() || old->isClosed());
  EXPECT_EQ(ws().bell()->channelId(), "c1");
  EXPECT_FALSE(ws().serverHasBots());
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "v1", "Lobby", network::ServerRole::owner,
                                                       ChannelKind::voice, std::nullopt, std::nullopt});
  EXPECT_EQ(ws().channelChat(), nullptr);
  EXPECT_FALSE(ws().hasBell());
  EXPECT_EQ(chats.size(), 2);

  // Another server: a members holder of its own, loaded at once.
  workspace.selectServer(serverArgsOf(list->ready()->servers[1]));
  settle();
  EXPECT_EQ(memberHolders, (QStringList{"s1+", "s2+"}));
  EXPECT_EQ(ws().members()->serverId(), "s2");
  EXPECT_EQ(memberService.count("members"), 2);
}

// The pane lists the chosen server's people (their number beside "Members"), gives way to the
// readers of a secret channel and comes back with a text channel; a failed load offers "Try again";
// a row opens its card; leaving from one's own card reads the server list again and clears the
// server.
TEST_F(ServerWorkspaceViewTest, TheMembersPaneAndTheCardsOfItsRows) {
  make(1280);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  workspace.showMembers();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().membersPane()->status() == "ready"; }, 5000));
  EXPECT_TRUE(ws().membersPaneShown());
  EXPECT_EQ(ws().membersPane()->count(), "3");
  QStringList rows;
  for (const MembersListModel::Row& r : ws().membersPane()->list()->rows())
    rows << (r.kind == "member" ? r.key : r.label);
  EXPECT_EQ(rows, (QStringList{"me", "ada", "grace", "Bots — 0"})) << "the bots' section for a manager";
  ServerChannelRow secret;
  secret.id = QStringLiteral("c1");
  secret.name = QStringLiteral("random");
  secret.kind = ChannelKind::secret;
  secret.readers = network::ReaderList{{"me"}, 1, true, {}};
  ws().openRow(secret);
  EXPECT_FALSE(ws().membersPaneShown());
  EXPECT_FALSE(ws().readerPaneShown()) << "no readers pane without its calls, and no stand-in";
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c2", "general", network::ServerRole::owner,
                                                       ChannelKind::text, std::nullopt, std::nullopt});
  EXPECT_TRUE(ws().membersPaneShown());

  // A row's card: the member's header and the owner's verbs over them.
  ws().membersPane()->openMember("ada", nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.calls.contains("actions"); }, 2000));
  QStringList keys;
  for (const design::RowAction& a : overlays.lastRowActions.actions) keys << (a.key.isEmpty() ? a.label : a.key);
  EXPECT_EQ(keys,
            (QStringList{"user-card-view-profile", "user-card-message", "member-verb-roles", "member-verb-transfer"}));
  EXPECT_FALSE(overlays.lastRowActions.parts.caption.isEmpty()) << "the card's header";

  // A failed reload offers "Try again".
  memberService.membersError = unreachable();
  ws().members()->add(ServerMembersPermissionsNudged{});
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().membersPane()->status() == "error"; }, 5000));
  EXPECT_FALSE(ws().membersPane()->errorText().isEmpty());
  memberService.membersError = nullptr;
  ws().membersPane()->retry();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().membersPane()->status() == "ready"; }, 5000));

  // Leaving, from one's own card (a plain member's), clears the server and reads the list again.
  memberService.members[0].role = network::ServerRole::member;
  ws().members()->add(ServerMembersRefreshRequested{});
  ASSERT_TRUE(ravok::test::waitUntil(
      [this] { return ws().members()->state().callerRole() == network::ServerRole::member; }, 5000));
  const int listReads = directory.calls.count("list");
  overlays.chooseKey.clear();
  ws().cards()->openFor("me", nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.lastRowActions.actions.size() == 2; }, 2000));
  overlays.lastRowActions.actions.last().onSelected();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return !workspace.state().server; }, 5000));
  EXPECT_TRUE(memberService.calls.contains("leave"));
  EXPECT_TRUE(ravok::test::waitUntil([&] { return directory.calls.count("list") > listReads; }, 5000));
}

// Reader calls that answer nothing: here only where the pane is drawn matters.
class IdleReaderCalls final : public SecretReaderCalls {
 public:
  QCoro::Task<std::optional<QString>> userId() override { co_return QStringLiteral("me"); }
  QCoro::Task<QList<network::ServerMember>> listMembers(QString) override { co_return {}; }
  QCoro::Task<network::ReaderList> addReaders(QString, QStringList) override { co_return {}; }
  QCoro::Task<network::ReaderList> removeReader(QString, QString) override { co_return {}; }
  QCoro::Task<void> deleteChannel(QString) override { co_return; }
  QCoro::Task<void> localClear(QString) override { co_return; }
};

// The workspace as the app shows it, inside a routed page: a secret channel's context pane draws
// its readers there too (an inline component of a bound file cannot be made in that place).
TEST_F(ServerWorkspaceViewTest, ASecretChannelsReaderPaneInsideARoutedPage) {
  IdleReaderCalls calls;
  readerCalls = &calls;
  network::ChannelSummary vault = listed("c3", "vault", ChannelKind::secret);
  vault.readers = network::ReaderList{{"me", "ada"}, 1, true, {}};
  channels.byServer["s1"] << vault;
  make(1280);
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Design/RoutedPage.qml"),
                          {{"view", QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerListPage.qml")},
                           {"viewModel", QVariant::fromValue(page.get())},
                           {"shown", true},
                           {"location", QStringLiteral("/servers")}},
                          QSize(1280, 800)),
            nullptr);
  workspace.selectServer(atlas());
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000));
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c3", "vault", network::ServerRole::owner,
                                                       ChannelKind::secret, vault.permissions, std::nullopt});
  workspace.showMembers();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return ws().readerPaneShown(); }, 5000));
  EXPECT_TRUE(ravok::test::waitUntil([this] { return shown("secret-reader-pane-row-ada"); }, 5000))
      << "the reader's row is drawn";
  EXPECT_TRUE(shown("secret-reader-pane-owner"));
  EXPECT_TRUE(shown("reader-pane-remove-ada")) << "the owner, a manager, may remove her";

  // Another channel: the pane goes first, its rows a turn later, and they are told nothing
  // meanwhile (another language, here).
  QPointer<QQuickItem> pane = harness->find<QQuickItem>("secret-reader-pane-list");
  ASSERT_NE(pane, nullptr);
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c1", "random", network::ServerRole::owner,
                                                       ChannelKind::text, std::nullopt, std::nullopt});
  QCoreApplication::sendPostedEvents(pane->parentItem(), QEvent::DeferredDelete);
  stage.translations.install(QStringLiteral("tr"));
  settle();
  stage.translations.install(QStringLiteral("en"));
}

TEST_F(ServerWorkspaceViewTest, ALostChannelIsToldOnceAndGeneralIsChosen) {
  channels.byServer["s1"] = {listed("c1", "random"), listed("c3", "general")};
  make(1000);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c1", "random", network::ServerRole::owner,
                                                       ChannelKind::text, std::nullopt, std::nullopt});
  channels.byServer["s1"] = {listed("c3", "general")};
  ws().channelsHolder()->add(ServerChannelsRefreshRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([this] { return !toasts().isEmpty(); }, 5000));
  settle();
  EXPECT_EQ(toasts(), QStringList{"toast This channel is gone, or you can no longer see it."});
  ASSERT_TRUE(workspace.state().channel);
  EXPECT_EQ(workspace.state().channel->channelId, "c3");
  EXPECT_FALSE(workspace.state().lostChannel);
}

TEST_F(ServerWorkspaceViewTest, ALostServerIsToldOnce) {
  make(1000);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  directory.servers.removeFirst();
  list->add(ServerListRefreshRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([this] { return !toasts().isEmpty(); }, 5000));
  settle();
  EXPECT_EQ(toasts(), QStringList{"toast This server is gone, or you're no longer in it."});
  EXPECT_FALSE(workspace.state().server);
  EXPECT_FALSE(ws().hasServer());
}

TEST_F(ServerWorkspaceViewTest, VoiceRowsLockedChannelsAndTheReveal) {
  make(1000);
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  const auto rowOf = [this](const char* id) {
    for (const ServerChannelRow& row : ws().channelsHolder()->ready()->rows) {
      if (row.id == QLatin1String(id)) return row;
    }
    return ServerChannelRow{};
  };
  // Joined already: chosen without a second join.
  voice.state = VoiceChannelView{lifecycle::VoiceStatus::inChannel, QStringLiteral("v1")};
  ws().voiceRow(rowOf("v1"));
  EXPECT_EQ(workspace.state().channel->channelId, "v1");
  EXPECT_TRUE(voice.joins.isEmpty());
  voice.state = {};
  ws().voiceRow(rowOf("v1"));
  EXPECT_EQ(voice.joins, QStringList{"v1"});
  // A locked secret channel keeps the choice; without the readers' calls nothing stands in for its
  // information.
  ServerChannelRow locked = rowOf("c1");
  locked.kind = ChannelKind::secret;
  locked.readers = network::ReaderList{{"o", "x"}, 1, false, {}};
  ws().openRow(locked);
  settle();
  EXPECT_EQ(workspace.state().channel->channelId, "v1");
  EXPECT_FALSE(overlays.calls.contains("notice random"));
  // Single with a channel open: a reveal brings the list back.
  ws().setWidth(600);
  workspace.revealChannel(atlas(), QStringLiteral("c2"));
  settle();
  EXPECT_FALSE(workspace.state().channel);
  // The pane: members, then a channel's permissions, by the verbs.
  ws().toggleContext();
  EXPECT_EQ(ws().paneTitle(), "Members");
  ws().channelVerbs().onPermissions(rowOf("c2"));
  EXPECT_EQ(ws().paneSubtitle(), "#general");
  EXPECT_TRUE(ws().escape());  // the floating pane closes first
  EXPECT_FALSE(ws().paneShown());
}

// The voice screens' bar of the chosen server at the foot of its channels: one per server, and a
// press on it selects its channel as a voice channel under the bar's title.
TEST_F(ServerWorkspaceViewTest, TheChannelColumnCarriesTheVoiceBarOfItsServerWhichSelectsItsChannel) {
  std::function<void(const QString&, const QString&)> select;
  QStringList made;
  voicePane.makeBar = [&](const QString& serverId, std::function<void(const QString&, const QString&)> selects,
                          QObject* parent) -> QObject* {
    made << serverId;
    select = std::move(selects);
    return new QObject(parent);
  };
  make(1000);
  EXPECT_EQ(ws().voiceBar(), nullptr) << "no server, no column";
  workspace.selectServer(atlas());
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  ASSERT_NE(ws().voiceBar(), nullptr);
  QPointer<QObject> first = ws().voiceBar();
  workspace.selectServer(atlas());
  settle();
  EXPECT_EQ(made, QStringList{"s1"}) << "the same server keeps its bar";
  select(QStringLiteral("v1"), QStringLiteral("Voice channel"));
  ASSERT_TRUE(workspace.state().channel);
  EXPECT_EQ(workspace.state().channel->channelId, "v1");
  EXPECT_EQ(workspace.state().channel->channelName, "Voice channel");
  EXPECT_EQ(workspace.state().channel->kind, ChannelKind::voice);
  EXPECT_EQ(workspace.state().channel->role, atlas().role);

  const navigation::ServerRouteArgs second = serverArgsOf(list->ready()->servers[1]);
  const auto stale = select;
  workspace.selectServer(second);
  settle();
  EXPECT_EQ(made.last(), second.serverId);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the old server's bar goes";
  stale(QStringLiteral("v1"), QStringLiteral("Lounge"));
  EXPECT_FALSE(workspace.state().channel && workspace.state().channel->channelId == "v1")
      << "an old server's bar selects nothing in another";
}

TEST_F(ServerWorkspaceViewTest, TheRosterUnderAVoiceRowAndItsEveryoneMenu) {
  ASSERT_TRUE(atlasOnScreen());
  ASSERT_TRUE(
      ravok::test::waitUntil([this] { return ws().members()->state().status == ServerMembersStatus::ready; }, 5000));
  seatLobby(presence, 8);
  settle();
  EXPECT_TRUE(shown("voice-roster-row-o8"));
  EXPECT_FALSE(shown("voice-roster-more")) << "eight fit";
  seatLobby(presence, 9);
  settle();
  EXPECT_TRUE(shown("voice-roster-row-o8"));
  EXPECT_FALSE(shown("voice-roster-row-o9"));
  ASSERT_TRUE(shown("voice-roster-more"));
  const VoiceRosterModel* roster = ws().channels()->rosterOf(QStringLiteral("v1"));
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(roster->data(roster->index(8), VoiceRosterModel::LabelRole).toString(), "+1 more");
  EXPECT_EQ(roster->data(roster->index(2), VoiceRosterModel::LabelRole).toString(), "Guest 3, BOT, camera on");
  EXPECT_TRUE(shown("voice-roster-server-muted-o4"));
  EXPECT_FALSE(shown("voice-roster-mic-off-o1")) << "no mute without the live room";
  // A sharer's mark is the sharer dot the return mark uses, spoken as "sharing".
  EXPECT_FALSE(shown("voice-roster-sharing-o1"));
  ASSERT_TRUE(shown("voice-roster-sharing-o5"));
  auto* dot = harness->find<QQuickItem>("voice-roster-sharing-o5");
  EXPECT_EQ(dot->width(), 8);
  EXPECT_TRUE(QQmlProperty(dot, "label").isValid()) << "the sharer dot, not a look-alike";

  // The last row's menu lists everyone, the shown ones too; an entry opens that person's card.
  overlays.calls.clear();
  auto* more = harness->find<QQuickItem>("voice-roster-more");
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, more->mapToScene(QPointF(40, 8)).toPoint());
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.calls.contains("actions"); }, 2000));
  QStringList keys;
  for (const design::RowAction& a : overlays.lastRowActions.actions) keys << a.key;
  QStringList everyone;
  for (int i = 1; i <= 9; ++i) everyone << QStringLiteral("voice-roster-everyone-o%1").arg(i);
  EXPECT_EQ(keys, everyone);
  EXPECT_EQ(overlays.lastRowActions.actions[2].icon, "smart_toy");
  EXPECT_TRUE(overlays.lastRowActions.at.has_value()) << "at the tap on a desktop window";
  overlays.lastRowActions.actions[8].onSelected();
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.calls.count("actions") == 2; }, 2000));
  EXPECT_FALSE(overlays.lastRowActions.parts.caption.isEmpty()) << "the card's header";

  // A row opens its occupant's card; outside a card host rows do nothing.
  overlays.calls.clear();
  auto* first = harness->find<QQuickItem>("voice-roster-row-o1");
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, first->mapToScene(QPointF(40, 8)).toPoint());
  ASSERT_TRUE(ravok::test::waitUntil([this] { return overlays.calls.contains("actions"); }, 2000));
  overlays.calls.clear();
  QQuickItem bare;
  ws().channels()->rosterOf(QStringLiteral("v1"))->open(0, &bare);
  ws().channels()->rosterOf(QStringLiteral("v1"))->open(8, &bare);
  settle();
  EXPECT_TRUE(overlays.calls.isEmpty());

  // Everyone leaves: the rows that showed the roster never read it as gone; it shows again for
  // the channel's next occupants.
  presence.apply(QJsonObject{{"channel_id", "v1"}, {"occupants", QJsonArray()}});
  // As the window's event loop runs them: everything deleted later, in turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_FALSE(shown("voice-roster-row-o1"));
  seatLobby(presence, 2);
  settle();
  EXPECT_TRUE(shown("voice-roster-row-o2"));
}

// The channels' rows are made anew at each change of who is in a voice channel, and the rows let
// go are deleted later, by the event loop: changes that come before it did (a busy machine's
// queue) must never make roster rows under the rows let go (Qt Quick crashed on it), nor leave a
// row reading a roster gone (a QML warning fails the test). A seeded run of such changes: who sits
// in the channel, the room's presence, the user joining and leaving, with the event loop's passes
// and deletions in between, but no frame.
TEST_F(ServerWorkspaceViewTest, RostersThatChangeAgainBeforeTheRowsLetGoAreDeleted) {
  ASSERT_TRUE(atlasOnScreen());
  ravok::test::StagedRoomView room;
  inLobbyAsO2(room, {"o1:1-", "o2:1", "o3:1~-", "o4:1*", "o5:1*"});
  std::mt19937 random(7);
  const auto below = [&random](int n) { return int(random() % unsigned(n)); };
  for (int step = 0; step < 400; ++step) {
    switch (below(6)) {
      case 0:
        seatLobby(presence, 1 + below(9));
        break;
      case 1:
        presence.apply(QJsonObject{{"channel_id", "v1"}, {"occupants", QJsonArray()}});
        break;
      case 2: {
        QStringList entries;
        for (int k = 1, n = 1 + below(6); k <= n; ++k)
          entries << QStringLiteral("o%1:1%2").arg(k).arg(below(2) ? "-" : "");
        room.show(presenceOf(entries, below(2) == 1));
        break;
      }
      case 3: {
        const bool in = below(2) == 1;
        voice.room = in ? &room : nullptr;
        voice.state =
            in ? VoiceChannelView{lifecycle::VoiceStatus::inChannel, QStringLiteral("v1")} : VoiceChannelView{};
        voice.state.selfUserId = QStringLiteral("o2");
        voice.published.publish(true);
        break;
      }
      case 4:
        QCoreApplication::processEvents();
        break;
      case 5:
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        break;
    }
  }
  seatLobby(presence, 6);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_TRUE(shown("voice-roster-row-o6"));
  EXPECT_FALSE(shown("voice-roster-row-o7"));
}

// In the channel the user is in, the roster reads the live room: mute and deafen marks (the own
// row from the voice state), and a ring around whoever the room hears that follows each presence
// without drawing the rows anew. Out of the channel both go.
TEST_F(ServerWorkspaceViewTest, TheRosterOfTheRoomTheUserIsIn) {
  ASSERT_TRUE(atlasOnScreen());
  // o3 is a bot on camera, o4 muted by a moderator; the user is o2, muted.
  ravok::test::StagedRoomView room;
  inLobbyAsO2(room, {"o1:1-", "o2:1", "o3:1~-", "o4:1*", "o5:1*"});
  EXPECT_TRUE(shown("voice-roster-mic-off-o1"));
  EXPECT_TRUE(shown("voice-roster-mic-off-o2")) << "the own row follows the voice state";
  EXPECT_TRUE(shown("voice-roster-deafen-o3"));
  EXPECT_FALSE(shown("voice-roster-mic-off-o3")) << "deafened shows only that mark";
  EXPECT_FALSE(shown("voice-roster-mic-off-o4")) << "a moderator's mute has its own mark";
  EXPECT_TRUE(shown("voice-roster-ring-o5"));
  EXPECT_FALSE(shown("voice-roster-ring-o4")) << "unlit for a moderator's mute";
  const VoiceRosterModel* roster = ws().channels()->rosterOf(QStringLiteral("v1"));
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(roster->data(roster->index(2), VoiceRosterModel::LabelRole).toString(),
            "Guest 3, BOT, camera on, deafened");

  // Who speaks changes: the rings follow, the rows stay the same items.
  QQuickItem* row = harness->find<QQuickItem>("voice-roster-row-o5");
  room.show(presenceOf({"o1:1-", "o2:1*", "o3:1~-", "o4:1*", "o5:1"}, true));
  settle();
  EXPECT_FALSE(shown("voice-roster-ring-o5"));
  EXPECT_FALSE(shown("voice-roster-ring-o2")) << "never while the own microphone is muted";
  EXPECT_EQ(harness->find<QQuickItem>("voice-roster-row-o5"), row) << "no row drawn anew for speaking";
  voice.state.muted = false;
  voice.published.publish(true);
  settle();
  EXPECT_TRUE(shown("voice-roster-ring-o2")) << "the own ring follows the own participant";
  EXPECT_FALSE(shown("voice-roster-mic-off-o2"));
  // o1 unmutes: the marks are made again.
  room.show(presenceOf({"o1:1", "o2:1", "o3:1~-", "o4:1", "o5:1"}));
  settle();
  EXPECT_FALSE(shown("voice-roster-mic-off-o1"));

  // Out of the channel: no mute, deafen or ring, the rest stays.
  room.show(presenceOf({"o1:1-", "o3:1~", "o5:1*"}));
  voice.state = {};
  voice.published.publish(true);
  settle();
  for (const char* key : {"voice-roster-mic-off-o1", "voice-roster-deafen-o3", "voice-roster-ring-o5"})
    EXPECT_FALSE(shown(QString::fromLatin1(key))) << key;
  EXPECT_TRUE(shown("voice-roster-server-muted-o4"));
  room.show(presenceOf({"o1:1-", "o3:1~", "o5:1*"}));
  settle();
  EXPECT_FALSE(shown("voice-roster-ring-o5")) << "the room is no longer followed";
}

TEST_F(ServerWorkspaceViewTest, TakenDownServersOfferDeletingToTheOwnerAndLeavingToAMember) {
  network::ServerSummary mine = summary("s5", "Mine", network::ServerRole::owner);
  mine.takenDown = network::TakenDown{QDateTime::currentDateTimeUtc(), QString()};
  network::ServerSummary theirs = summary("s6", "Theirs");
  theirs.takenDown = network::TakenDown{QDateTime::currentDateTimeUtc(), QStringLiteral("spam")};
  directory.servers = {mine, theirs};
  make(1000);
  ServerListViewModel& servers = *ws().servers();
  ASSERT_EQ(servers.rowCount(), 2);
  EXPECT_FALSE(servers.empty()) << "taken-down servers are no empty list";
  EXPECT_EQ(servers.data(servers.index(0), ServerListViewModel::SubtitleRole), "Taken down by Ravok: ");
  const TakenDownServerRow owned = list->ready()->takenDown[0];
  const TakenDownServerRow member = list->ready()->takenDown[1];
  EXPECT_EQ(servers.takenDownDialog(owned).confirmLabel, "Delete server");
  EXPECT_EQ(servers.takenDownDialog(member).confirmLabel, "Leave server");
  EXPECT_TRUE(servers.takenDownDialog(member).message.contains("write to support@ravok.example."));
  // Closing the dialog removes nothing; confirming asks once more, then sends the request.
  overlays.confirmAnswer = false;
  servers.activate(1);
  settle();
  EXPECT_EQ(directory.calls.filter("leave").size(), 0);
  overlays.confirmAnswer = true;
  servers.activate(1);
  settle();
  EXPECT_EQ(overlays.calls.filter("confirm").size(), 3);
  EXPECT_EQ(directory.calls.filter("leave"), QStringList{"leave s6"});

  // A failed refresh keeps the rows and shows its line; a good one takes it away.
  directory.listError = unreachable();
  servers.refresh();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !servers.errorLine().isEmpty(); }, 5000));
  EXPECT_EQ(servers.rowCount(), 2);
  directory.listError = nullptr;
  servers.refresh();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return servers.errorLine().isEmpty(); }, 5000));
}

TEST_F(ServerWorkspaceViewTest, Shots) {
  make(1100);
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerListPage.qml"),
                          {{"viewModel", QVariant::fromValue(page.get())}}, QSize(1100, 700)),
            nullptr);
  pointerAside();
  settle();
  stage.shoot(*harness, "servers-workspace-pick-server");
  workspace.selectServer(atlas());
  presence.apply(QJsonObject{{"channel_id", "v1"},
                             {"occupants", QJsonArray{QJsonObject{{"user_id", "u1"}, {"display_name", "Ada"}}}}});
  ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  settle();
  ASSERT_NE(harness->find("server-workspace-channel-header"), nullptr);
  stage.shoot(*harness, "servers-workspace-docked");
  // In the room: marks from it, the own row muted, a ring around whoever is heard.
  ravok::test::StagedRoomView room;
  inLobbyAsO2(room, {"o1:1-", "o2:1", "o3:1~", "o4:1*", "o5:1*"});
  ASSERT_TRUE(shown("voice-roster-ring-o5"));
  stage.shoot(*harness, "servers-workspace-voice-roster-live");
  voice.state = {};
  voice.published.publish(true);
  presence.apply(QJsonObject{{"channel_id", "v1"},
                             {"occupants", QJsonArray{QJsonObject{{"user_id", "u1"}, {"display_name", "Ada"}}}}});
  settle();
  workspace.toggleContext();
  settle();
  stage.shoot(*harness, "servers-workspace-docked-members");
  resize(800, 600);
  pointerAside();
  settle();
  stage.shoot(*harness, "servers-workspace-split-members");
  workspace.closeContext();
  // Narrowed to a compact window the page turns into the list and draws on.
  resize(400, 640);
  pointerAside();
  settle();
  EXPECT_NE(harness->find("server-list-add"), nullptr);
  EXPECT_FALSE(harness->window()->grabWindow().isNull());
  harness.reset();

  // The single arrangement: a workspace narrower than 720 in a window that is not compact.
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerWorkspace.qml"),
                          {{"viewModel", QVariant::fromValue(page->workspace())}}, QSize(600, 600)),
            nullptr);
  pointerAside();
  workspace.clearChannel();
  settle();
  EXPECT_EQ(ws().arrangementName(), "single");
  stage.shoot(*harness, "servers-workspace-single-channels");
  workspace.selectChannel(navigation::ChannelRouteArgs{"s1", "c2", "general", network::ServerRole::owner,
                                                       ChannelKind::text, std::nullopt, std::nullopt});
  workspace.toggleContext();
  settle();
  stage.shoot(*harness, "servers-workspace-single-channel");
  workspace.closeContext();
  harness.reset();

  // The compact page.
  harness = std::make_unique<QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerListPage.qml"),
                          {{"viewModel", QVariant::fromValue(page.get())}}, QSize(400, 640)),
            nullptr);
  pointerAside();
  settle();
  ASSERT_NE(harness->find("server-list-add"), nullptr);
  stage.shoot(*harness, "servers-list-page");
}

}  // namespace
}  // namespace ravok::servers::test
