/*
 * Builds the servers workspace and its page models over fakes that answer without a network, with
 * a database from the base fixture. The constructor fills two servers, their channels and the
 * members; parts() then bundles references to these shared fakes, and page models built from it
 * create their own blocs through its factories. Tests steer a page by editing a fake's public data
 * and then causing a read or publishing a change, since the edit alone notifies nobody. Pages and
 * views must be gone before the fakes they use, which the fixture's destructor sees to.
 */
#pragma once
// The servers workspace and the compact server page over real holders and a real store, with a
// service that answers at once: the fakes around them and the fixture that makes them.

#include <gtest/gtest.h>
#include <QQmlProperty>
#include <QtTest/QTest>

#include "app/features/servers/channel_chat_fakes.h"
#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "features/servers/pages/server_list_page_model.h"
#include "features/servers/pages/server_page_model.h"
#include "features/servers/pages/server_workspace_view_model.h"
#include "features/servers/views/voice_join_sheet.h"
#include "support/database_fixture.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_secure_store.h"
#include "support/fake_sync_faces.h"
#include "support/qml_harness.h"
#include "support/staged_room_view.h"
#include "support/view_stage.h"

namespace ravok::servers::test {

// Every channel gets the same three permissions whatever its kind, so a text channel carries
// connect too.
inline network::ChannelSummary listed(const char* id, const char* name, ChannelKind kind = ChannelKind::text) {
  network::ChannelSummary c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.kind = kind;
  c.permissions = network::Permissions{network::Permission::viewChannel, network::Permission::manageChannels,
                                       network::Permission::connect};
  return c;
}

// Channels by server, answered at once.
class Channels final : public ChannelDirectory {
 public:
  // The list is looked up on each call, so a test edits `byServer` and then triggers a read. A
  // server without an entry gives an empty list.
  QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) override {
    co_return QList<network::ChannelSummary>(byServer.value(serverId));
  }
  // The write calls succeed but leave `byServer` as it is, so a later read still returns the old
  // channels unless the test changes them.
  QCoro::Task<void> createChannel(QString, ChannelKind, QString, QStringList) override { co_return; }
  QCoro::Task<void> renameChannel(QString, QString) override { co_return; }
  QCoro::Task<void> deleteChannel(QString) override { co_return; }
  QCoro::Task<void> reorderChannels(QString, QStringList) override { co_return; }
  QCoro::Task<QList<network::Role>> listRoles(QString) override { co_return {}; }
  QHash<QString, QList<network::ChannelSummary>> byServer;
};

// Reports the first sync as done for every key and forgets what is marked, so tests never start in
// a first-sync state.
class Marks final : public FirstSyncMarks {
 public:
  QCoro::Task<bool> isDone(QString) override { co_return true; }
  QCoro::Task<void> markDone(QString) override { co_return; }
};

// A room's presence: one participant with sound per entry "user:device", muted with "-", deafened
// with "~", speaking with "*" (trailing, in any order); the own participant speaks when
// `selfSpeaking`.
inline calls::RoomPresence presenceOf(const QStringList& entries, bool selfSpeaking = false) {
  calls::RoomPresence out;
  out.selfSpeaking = selfSpeaking;
  for (QString entry : entries) {
    calls::RoomParticipant p;
    p.hasAudio = true;
    // Takes one mark off the end per pass and keeps those already found: "o2:1-*" sets speaking,
    // then muted, and leaves "o2:1" as the identity. An entry without marks skips the loop.
    while (entry.endsWith('-') || entry.endsWith('~') || entry.endsWith('*')) {
      const QChar mark = entry.back();
      entry.chop(1);
      p.muted = p.muted || mark == '-';
      p.deafened = p.deafened || mark == '~';
      p.speaking = p.speaking || mark == '*';
    }
    p.identity = entry;
    out.participants << p;
  }
  return out;
}

// Records what it is asked and never changes `state` itself: after a join the test decides whether
// the channel is reached or refused, by setting `state` and publishing.
class Voice final : public VoiceChannels {
 public:
  VoiceChannelView voiceState() const override { return state; }
  void join(const VoiceChannelJoinRequested& request) override { joins << request.channelId; }
  void leave() override { ++leaves; }
  void channelsNarrowed(const QString& serverId, const QHash<QString, QString>& names) override {
    // Kept as the server id and the number of names, so three channels of s1 give "s1:3".
    narrowed << serverId + QStringLiteral(":") + QString::number(names.size());
  }
  // Null unless `state` is in that very channel, even when `room` is set.
  roommedia::RoomView* roomOf(const QString& channelId) override { return state.isIn(channelId) ? room : nullptr; }
  Subscription changes(std::function<void()> listener) override {
    // The published bool carries nothing. Listeners come back to read the state, so `state` has to
    // be set before publishing.
    return published.listen([listener](const bool&) { listener(); });
  }
  VoiceChannelView state;
  roommedia::RoomView* room = nullptr;
  QStringList joins;
  QStringList narrowed;
  int leaves = 0;
  Broadcast<bool> published;
};

class ServerWorkspaceViewTest : public storage::test::DatabaseTest {
 protected:
  // The base class is already constructed at this point, so database() can be used here, ahead of
  // SetUp.
  ServerWorkspaceViewTest() {
    stage.translations.install(QStringLiteral("en"));
    network::ServerSummary atlas = summary("s1", "Atlas", network::ServerRole::owner);
    // Atlas gets its management permissions spelled out, while Beacon keeps what summary() gives
    // it.
    atlas.permissions = network::Permissions{network::Permission::manageChannels, network::Permission::manageServer,
                                             network::Permission::manageRoles};
    directory.servers = {atlas, summary("s2", "Beacon")};
    // The order matters: tests drop c1 and then c2 by removing the first entry.
    channels.byServer["s1"] = {listed("c1", "random"), listed("c2", "general"),
                               listed("v1", "Lobby", ChannelKind::voice)};
    channels.byServer["s2"] = {listed("v9", "Hall", ChannelKind::voice)};
    list = std::make_unique<ServerListBloc>(
        ServerListServices{directory, database(), faces, pictures, media, nudge, sweep, unread});
    // Awaited so that the saved sections are loaded before any page asks for them.
    ravok::test::await(collapsedSections.load());
    memberService.members = {member("me", network::ServerRole::owner), member("ada"), member("grace")};
  }
  ~ServerWorkspaceViewTest() override {
    // Members are destroyed in reverse order, so `history`, `memberService` and the other fakes
    // declared after `page` would go before it, while its blocs still refer to them. Resetting
    // here, view first and page second, prevents that. A derived fixture with its own page model
    // has to do the same in its own destructor.
    harness.reset();
    page.reset();
  }

  // Can be called several times: the factories build a new bloc on each call, but all of them
  // share this fixture's fakes and database. The result holds pointers into the fixture and must
  // not outlive it.
  ServerWorkspaceParts parts() {
    ServerMenuPorts ports{ServersEnv{stage.translations, overlays, [] { return true; }}, &router, list.get(), &levels};
    ServerBlocs blocs;
    blocs.database = &database();
    blocs.channelsFor = [this](const navigation::ServerRouteArgs& server) {
      return std::make_unique<ServerChannelsBloc>(
          ServerChannelsServices{
              channels, database(), drafts, channelLevels, channelMedia, nudge, channelSweep, unread, marks, {}},
          server.serverId);
    };
    blocs.channelChatFor = [this](const navigation::ChannelRouteArgs& channel) {
      // Notes each chat holder as it is made, so a test can tell a reused holder from a second
      // one.
      chats << channel.channelId;
      ChannelChatPorts p(history, socket, tokens);
      p.servers = &serverReads;
      return std::make_shared<ChannelChatBloc>(std::move(p), channel.channelId, channel.serverId);
    };
    blocs.membersFor = [this](const QString& serverId, const std::optional<network::Permissions>& permissions) {
      // A trailing "+" marks a holder made with known permissions: "s1+" with them, "s1" without.
      memberHolders << serverId + (permissions ? QStringLiteral("+") : QString());
      return std::make_unique<ServerMembersBloc>(
          ServerMembersServices{memberService, memberTokens, nullptr, memberRoles, doorbells, nudge}, permissions,
          serverId);
    };
    ServerWorkspaceParts made{ports,  &workspace,         list.get(), nullptr, blocs,
                              &voice, &collapsedSections, &presence,  nullptr, QStringLiteral("support@ravok.example")};
    // Both are read when parts() runs, so a test has to set them before make().
    made.voicePane = voicePane;
    made.readerCalls = readerCalls;
    return made;
  }
  // Gives the workspace its width before loading, then waits for the server list, so ready() can
  // be read on return.
  ServerListPageModel& make(qreal width) {
    page = std::make_unique<ServerListPageModel>(parts());
    page->workspace()->setWidth(width);
    page->load();
    EXPECT_TRUE(ravok::test::waitUntil([this] { return list->ready() != nullptr; }, 5000));
    settle();
    return *page;
  }
  // Valid only after make(), which creates the page.
  ServerWorkspaceViewModel& ws() { return *page->workspace(); }
  // The list page at 1100×700, Atlas chosen and its channels read.
  bool atlasOnScreen() {
    make(1100);
    harness = std::make_unique<ravok::test::QmlHarness>();
    // A view that fails to load is reported through the result, so the caller has to check it
    // before using the harness.
    if (!harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerListPage.qml"),
                       {{"viewModel", QVariant::fromValue(page.get())}}, QSize(1100, 700))) {
      return false;
    }
    // Selecting comes after make() because atlas() reads the loaded list.
    workspace.selectServer(atlas());
    return ravok::test::waitUntil([this] { return ws().channelsReady(); }, 5000);
  }
  void inLobbyAsO2(ravok::test::StagedRoomView& room, const QStringList& entries);
  // False for an item that does not exist as well as for a hidden one. isVisible() also takes
  // hidden parents into account.
  bool shown(const QString& name) {
    auto* item = harness->find<QQuickItem>(name);
    return item && item->isVisible();
  }
  // Takes the first server of the list as last read, so it is Atlas only while Atlas stays first.
  // The list must be ready.
  navigation::ServerRouteArgs atlas() { return serverArgsOf(list->ready()->servers[0]); }
  void resize(int width, int height) {
    // The root item is sized by hand too, so the layout does not rely on the window passing its
    // size on.
    harness->window()->resize(width, height);
    qobject_cast<QQuickItem*>(harness->root())->setSize(QSizeF(width, height));
  }
  // Matches any call containing the word, "hide toast" included.
  QStringList toasts() const { return overlays.calls.filter(QStringLiteral("toast")); }
  // The pointer rests at the bottom, where nothing hovers: left at the top-left corner it would
  // hover a header's button, whose label then opens while the view is taken down.
  void pointerAside() {
    // Centred, four pixels above the bottom edge: (200, 696) in a window of 400 by 700.
    QTest::mouseMove(harness->window(), QPoint(harness->window()->width() / 2, harness->window()->height() - 4));
  }

  ravok::test::ViewStage stage;
  FakeDirectory directory;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  RecordingMedia media;
  RecordingSweep sweep;
  sync::ServerPermissionsNudge nudge;
  sync::CommunityUnreadStore unread;
  Channels channels;
  storage::DraftStore drafts;
  FakeLevels channelLevels;
  RecordingMedia channelMedia;
  struct NoSweep final : ChannelSweep {
    QCoro::Task<void> clearChannelsOutside(QString, QSet<QString>) override { co_return; }
  } channelSweep;
  Marks marks;
  FakeNotificationLevels levels;
  Voice voice;
  // Has to stay above `collapsedSections`, which is initialised from it.
  ravok::test::FakeSecureStore store;
  settings::CollapsedSectionsService collapsedSections{store};
  sync::VoicePresenceStore presence;
  ravok::test::FakeOverlayPresenter overlays;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  ServerWorkspaceCubit workspace;
  // Everything the list bloc was given is declared above it and so outlives it.
  std::unique_ptr<ServerListBloc> list;
  std::unique_ptr<ServerListPageModel> page;
  std::unique_ptr<ravok::test::QmlHarness> harness;
  FakeHistory history;
  FakeSocket socket;
  FakeTokens tokens;
  FakeServerReads serverReads;
  QStringList chats;
  QStringList memberHolders;
  FakeMembersService memberService;
  MemberTokens memberTokens;
  FakeRoles memberRoles;
  FakeDoorbells doorbells;
  VoicePanes voicePane;
  // Not owned; it stays null unless a test supplies one.
  SecretReaderCalls* readerCalls = nullptr;
};

// Seats `n` occupants in "Lobby" ("o1" … "on"); the third is a bot with its camera on, the fourth
// muted by a moderator.
inline void seatLobby(sync::VoicePresenceStore& presence, int n) {
  // Ids count from 1, so n = 9 seats o1 to o9. The special cases need n to reach them: with n = 2
  // there is no bot, no muted guest and no one sharing, the fifth guest's part.
  QJsonArray occupants;
  for (int i = 1; i <= n; ++i) {
    QJsonObject o{{"user_id", QStringLiteral("o%1").arg(i)}, {"display_name", QStringLiteral("Guest %1").arg(i)}};
    if (i == 3) {
      o["is_bot"] = true;
      o["is_camera_on"] = true;
    }
    if (i == 4) o["is_server_muted"] = true;
    if (i == 5) o["is_sharing"] = true;
    occupants.append(o);
  }
  // The payload names everyone in v1 and replaces who was there: seating 9 and then 2 leaves 2.
  presence.apply(QJsonObject{{"channel_id", "v1"}, {"occupants", occupants}});
}

// Five seated in Lobby, `room` showing `entries`, and the user in it as o2, muted.
inline void ServerWorkspaceViewTest::inLobbyAsO2(ravok::test::StagedRoomView& room, const QStringList& entries) {
  seatLobby(presence, 5);
  room.show(presenceOf(entries));
  // Only the pointer is kept, so the caller's room has to stay alive as long as the page may ask
  // for it.
  voice.room = &room;
  voice.state = VoiceChannelView{lifecycle::VoiceStatus::inChannel, QStringLiteral("v1")};
  voice.state.muted = true;
  voice.state.selfUserId = QStringLiteral("o2");
  // Published last, once the room and the whole state are in place, because listeners read both as
  // soon as they are called.
  voice.published.publish(true);
  settle();
}

}  // namespace ravok::servers::test
