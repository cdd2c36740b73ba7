// The smaller pieces around a server: the sheet that moves a member to another voice channel (its
// read, its lines, what a tap sends), what a stand-alone channel page gives the user cards, the
// server page's overflow menu, the menu following the server's picture stamp, and an open channel's
// arguments following the cache.

#include <gtest/gtest.h>

#include <QScopeGuard>

#include "app/features/servers/members_fakes.h"
#include "app/features/servers/servers_fakes.h"
#include "core/base/completer.h"
#include "core/base/task.h"
#include "features/servers/channel_chat/channel_page_model.h"
#include "features/servers/views/channel_user_cards.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/move_to_channel_sheet.h"
#include "features/servers/views/server_overflow_button.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/database_fixture.h"
#include "support/fake_faces.h"
#include "support/fake_overlay_presenter.h"
#include "support/fake_sync_faces.h"
#include "support/qml_harness.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::servers::test {
namespace {

using network::Permission;
using network::Permissions;

// Keeps the menu's order, so comparing the whole list checks order and missing entries as well as
// wording.
QStringList labelsOf(const QList<design::RowAction>& actions) {
  QStringList out;
  for (const design::RowAction& a : actions) out << a.label;
  return out;
}

// A server's voice channels, answered when the test says.
class HeldDirectory final : public roommedia::VoiceChannelDirectory {
 public:
  // Notes the server when called, then stays suspended until the test completes the reply. A test
  // can therefore look at the sheet before, during and after the read.
  QCoro::Task<QList<roommedia::VoiceChannelEntry>> voiceChannelsOf(QString serverId) override {
    asked << serverId;
    co_return co_await reply.wait();
  }
  // Good for one answer. A test that opens another sheet and wants it to wait again has to put a
  // fresh completer here first.
  Completer<QList<roommedia::VoiceChannelEntry>> reply;
  QStringList asked;
};

// Writes each move down as "user -> channel", for example "u-bora -> v3". It is a QObject too, and
// one test deletes it while a sheet that was given it is still open.
class RecordingMoves final : public QObject, public MemberVoiceMoves {
 public:
  void requestVoiceMove(const QString& userId, const QString& channelId) override {
    moves << userId + QStringLiteral(" -> ") + channelId;
  }
  QStringList moves;
};

// Opens the sheet through showMoveToChannel, which keeps running detached while the sheet is up.
// Each test completes overlays.sheetAnswer before it ends, so that task does not stay suspended on
// fixture members that are about to be destroyed.
struct MoveSheetTest : ::testing::Test {
  MoveSheetTest() { translations.install(QStringLiteral("en")); }
  // Opens the sheet for Bora in "v1"; the sheet stays open until the test answers it.
  MoveToChannelModel* open(MemberVoiceMoves* members, MoveMember member = {"u-bora", QStringLiteral("Bora")}) {
    // The detached task gets as far as showing the sheet before this call returns, which is why
    // the model can be fetched on the next line without running the event loop.
    runDetached(QStringLiteral("move sheet"), showMoveToChannel(ServersEnv{translations, overlays, {}}, members,
                                                                directory, "s1", "v1", std::move(member)));
    return overlays.sheetModel<MoveToChannelModel>();
  }
  l10n::Translations translations;
  HeldOverlays overlays;
  HeldDirectory directory;
  RecordingMoves members;
};

TEST_F(MoveSheetTest, ReadsOnceListsTheOtherChannelsAndMovesOnATap) {
  MoveToChannelModel* sheet = open(&members);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(overlays.sheets.last().scrollable);
  // Checked right after opening, with no wait: the read begins with the sheet and not with a later
  // event.
  EXPECT_EQ(directory.asked, QStringList{"s1"});
  EXPECT_TRUE(sheet->reading());
  // While reading, the line is empty, so the wording for a failure or for no channels cannot flash
  // up before the answer.
  EXPECT_EQ(sheet->line(), "");
  EXPECT_EQ(sheet->heading(), "Move Bora to");
  // The state is checked on the next line without a wait, so the answer has to reach the model at
  // once. Of the three channels, "v1" is where the member already is, which leaves "v2" and "v3".
  directory.reply.complete({{"v1", "Lobby"}, {"v2", "Stage <b>"}, {"v3", "Quiet"}});
  EXPECT_FALSE(sheet->reading());
  EXPECT_EQ(sheet->line(), "");
  const QVariantList rows = sheet->rows();
  ASSERT_EQ(rows.size(), 2) << "the member's own channel is not offered";
  EXPECT_EQ(rows[0].toMap().value("id"), "v2");
  // The channel name carries markup on purpose: the model puts "#" before it and passes the rest
  // on unchanged.
  EXPECT_EQ(rows[0].toMap().value("title"), "#Stage <b>");
  EXPECT_EQ(rows[1].toMap().value("title"), "#Quiet");
  EXPECT_EQ(directory.asked.size(), 1) << "one read for the sheet's life";

  // Turkish follows the language in place.
  translations.install(QStringLiteral("tr"));
  EXPECT_EQ(sheet->heading(), "Bora adlı üyeyi şuraya taşı");

  // A channel that is not offered sends nothing; a listed one moves the member and closes.
  bool closed = false;
  QObject::connect(sheet, &MoveToChannelModel::closeRequested, [&] { closed = true; });
  // "v1" was in the directory's answer but was filtered out of the rows, so a pick is checked
  // against what is offered and not against what was read.
  sheet->pick("v1");
  EXPECT_TRUE(members.moves.isEmpty());
  EXPECT_FALSE(closed);
  sheet->pick("v3");
  EXPECT_EQ(members.moves, QStringList{"u-bora -> v3"});
  EXPECT_TRUE(closed);
  // Ends the detached sheet task while the objects it was given still exist.
  overlays.sheetAnswer.complete(std::nullopt);
}

// Runs one sheet through three answers. A failed read has its own line; an answer holding just
// "v1" and an empty one share the other, since both leave no rows after the member's own channel
// is taken out.
TEST_F(MoveSheetTest, LinesForAFailedReadAndForNoOtherChannel) {
  struct Case {
    const char* what;
    // Takes the completer by reference, so each case can either fail it or complete it.
    std::function<void(Completer<QList<roommedia::VoiceChannelEntry>>&)> answer;
    const char* line;
  };
  const QList<Case> cases = {
      {"failed", [](auto& r) { r.fail(unreachable()); }, "Couldn't load this server's channels."},
      {"only the member's own",
       [](auto& r) {
         r.complete({{"v1", "Lobby"}});
       },
       "No other voice channel to move them to."},
      {"none at all", [](auto& r) { r.complete({}); }, "No other voice channel to move them to."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous round's completer has been answered already. Without a new one this sheet would
    // not start out waiting.
    directory.reply = {};
    MoveToChannelModel* sheet = open(&members);
    c.answer(directory.reply);
    EXPECT_FALSE(sheet->reading());
    EXPECT_EQ(sheet->line(), QString::fromUtf8(c.line));
    EXPECT_TRUE(sheet->rows().isEmpty());
    // Closes this round's sheet before the next one opens, so the model fetched next belongs to
    // the new sheet.
    overlays.sheetAnswer.complete(std::nullopt);
  }
}

// The heading takes the display name, then the user name, then "user" with the first eight
// characters of the id. The second half deletes the object that would carry out the move while the
// sheet is still open.
TEST_F(MoveSheetTest, TheMembersNameFallsBackAndAGoneHolderIsSentNothing) {
  // The reply is still unanswered here, so the heading depends on the member alone and not on the
  // channel read.
  EXPECT_EQ(open(&members, {"u-bora", std::nullopt, QStringLiteral("bora")})->heading(), "Move bora to");
  overlays.sheetAnswer.complete(std::nullopt);
  // A display name of blanks counts as missing. With no user name either, "u1234567890" is cut to
  // "u1234567".
  EXPECT_EQ(open(&members, {"u1234567890", QStringLiteral("  "), std::nullopt})->heading(), "Move user u1234567 to");
  overlays.sheetAnswer.complete(std::nullopt);

  // Held by pointer so that it can be destroyed before the sheet, as happens when the screen
  // behind the sheet goes away.
  auto gone = std::make_unique<RecordingMoves>();
  MoveToChannelModel* sheet = open(gone.get());
  // Answered before the holder goes, so "v2" is a listed channel and the pick is not dropped
  // merely for being unknown.
  directory.reply.complete({{"v2", "Stage"}});
  gone.reset();
  sheet->pick("v2");  // the holder went with its screen: nothing is sent, nothing crashes
  overlays.sheetAnswer.complete(std::nullopt);
}

// The sheet and the overflow button drawn: reading, the other channels, the line of none; a tap on
// a row moves the member; the button opens the menu.
TEST(MoveToChannelSheetView, Shots) {
  ravok::test::ViewStage stage;
  stage.translations.install(QStringLiteral("en"));
  // The sheet closes itself through the overlay layer.
  design::QmlOverlayPresenter layer(stage.clock);
  design::QmlOverlayPresenter::install(&layer);
  // Runs on an early return from an ASSERT too. Declared after the layer, it clears the installed
  // pointer before the layer is destroyed.
  const auto uninstall = qScopeGuard([] { design::QmlOverlayPresenter::install(nullptr); });
  HeldOverlays overlays;
  HeldDirectory directory;
  RecordingMoves members;
  const ServersEnv env{stage.translations, overlays, {}};
  // The model is made directly, without showMoveToChannel, so no detached task is waiting for a
  // sheet answer at the end of this test.
  MoveToChannelModel reading(env, &members, directory, "s1", "v1", {"u-bora", QStringLiteral("Bora")});
  // Held by pointer because the test loads three views in turn, and each must be gone before the
  // next is loaded.
  auto harness = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/MoveToChannelSheet.qml"),
                          {{"viewModel", QVariant::fromValue(&reading)}}, QSize(420, 260)),
            nullptr);
  EXPECT_NE(harness->find("move-to-channel-progress"), nullptr);
  stage.shoot(*harness, "servers-move-to-channel-reading");
  directory.reply.complete({{"v1", "Lobby"}, {"v2", "Stage"}, {"v3", "Quiet corner"}});
  // The answer is in the model already; this gives the view time to build its rows before they are
  // looked up by name.
  settle();
  ASSERT_NE(harness->find("move-to-v2"), nullptr);
  EXPECT_EQ(harness->find("move-to-v1"), nullptr);
  stage.shoot(*harness, "servers-move-to-channel-list");
  // Goes through the drawn row, so it covers the link from the view to pick(), which the model
  // tests call directly.
  ravok::test::click(*harness, "move-to-v3");
  EXPECT_EQ(members.moves, QStringList{"u-bora -> v3"});
  harness.reset();

  // The first directory's reply has been completed, so the second model needs one of its own.
  HeldDirectory lonely;
  MoveToChannelModel none(env, &members, lonely, "s1", "v1", {"u-bora", QStringLiteral("Bora")});
  // Answered before the view is loaded, so the first drawing already shows the line for no other
  // channel.
  lonely.reply.complete({{"v1", "Lobby"}});
  harness = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/MoveToChannelSheet.qml"),
                          {{"viewModel", QVariant::fromValue(&none)}}, QSize(420, 200)),
            nullptr);
  stage.shoot(*harness, "servers-move-to-channel-none");
  harness.reset();

  ravok::test::FakeOverlayPresenter menus;
  FakeNotificationLevels levels;
  ServerOverflowModel overflow(ServerMenuPorts{ServersEnv{stage.translations, menus, {}}, {}, {}, &levels},
                               {"s1", "Atlas", network::ServerRole::member, Permissions{}}, {}, nullptr, [] {});
  harness = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(harness->load(QUrl("qrc:/qt/qml/Ravok/Features/Servers/ServerOverflowButton.qml"),
                          {{"viewModel", QVariant::fromValue(&overflow)}}, QSize(48, 48)),
            nullptr);
  ravok::test::click(*harness, "server-overflow");
  settle();
  EXPECT_TRUE(menus.calls.contains("menu"));
  // The overflow model and its fakes are declared after the harness and would be destroyed before
  // it. Resetting here takes the view down while its model is still alive.
  harness.reset();
}

// A stand-alone channel page's cards: the server list's row when it has one, else the opener's.
class ChannelUserCardsTest : public storage::test::DatabaseTest {
 protected:
  // Builds the list but does not load it, so a test starts with list->ready() null and adds the
  // load request itself when it wants rows.
  ChannelUserCardsTest() {
    list = std::make_unique<ServerListBloc>(
        ServerListServices{directory, database(), faces, pictures, media, nudge, sweep, unread});
  }
  // Makes real members holders over the fakes and notes in made the server and whether rights were
  // passed. That tells a holder made here from one handed in. The factory captures the fixture, so
  // it must not outlive it.
  ServerBlocs::MembersFactory factory() {
    return [this](const QString& serverId, const std::optional<Permissions>& permissions) {
      made << serverId + (permissions ? QStringLiteral(" with rights") : QStringLiteral(" without rights"));
      return std::make_unique<ServerMembersBloc>(
          ServerMembersServices{memberService, memberTokens, nullptr, memberRoles, doorbells, nudge}, permissions,
          serverId);
    };
  }
  FakeDirectory directory;
  ravok::test::RecordingFaceDirectory faces;
  RecordingPictures pictures;
  RecordingMedia media;
  RecordingSweep sweep;
  sync::ServerPermissionsNudge nudge;
  sync::CommunityUnreadStore unread;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  std::unique_ptr<ServerListBloc> list;
  QStringList made;
  FakeMembersService memberService;
  MemberTokens memberTokens;
  FakeRoles memberRoles;
  FakeDoorbells doorbells;
  l10n::Translations translations;
  ravok::test::FakeOverlayPresenter overlays;
  ServersEnv env{translations, overlays, {}};
};

TEST_F(ChannelUserCardsTest, NameRightsAndTheMembersHolderFromTheListOrTheOpener) {
  // Before the list is ready: the opener's name, no rights; its own holder, made once, on first use.
  ChannelUserCards cards(env, {}, "s1", QStringLiteral("Opened as"), nullptr, factory(), list.get(), &router);
  int changes = 0;
  QObject::connect(&cards, &ChannelUserCards::changed, [&] { ++changes; });
  EXPECT_EQ(cards.serverName(), "Opened as");
  EXPECT_EQ(cards.permissions(), std::nullopt);
  // True because no members holder was passed in: the cards will make their own and have to load
  // it. With a holder handed over, further down, the answer is false.
  EXPECT_TRUE(cards.loadMembersAtStart());
  EXPECT_EQ(cards.channelNameOf("v1"), std::nullopt);
  // Asking for the name, the rights or a channel name has made no holder; the call to members()
  // below is what makes it.
  EXPECT_TRUE(made.isEmpty());
  ServerMembersBloc* own = cards.members();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(cards.members(), own);
  // One entry after two calls shows that the holder is kept. It was made without rights because
  // the list was not ready at that moment.
  EXPECT_EQ(made, QStringList{"s1 without rights"});

  // The list's row wins once the list holds it, and the cards hear of every change.
  network::ServerSummary atlas = summary("s1", "Atlas", network::ServerRole::member);
  // One particular right, so that the check below can tell the row's rights from the missing ones
  // seen before.
  atlas.permissions = Permissions{Permission::manageChannels};
  directory.servers = {atlas};
  list->add(ServerListLoadRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return list->ready() != nullptr; }, 5000));
  // The number of changes during a load is not fixed here; what counts is that the cards reported
  // at least one.
  EXPECT_GT(changes, 0);
  EXPECT_EQ(cards.serverName(), "Atlas");
  EXPECT_EQ(cards.permissions(), (Permissions{Permission::manageChannels}));

  // A server missing from the list falls back to the opener's name, or none.
  ChannelUserCards stray(env, {}, "s9", std::nullopt, nullptr, factory(), list.get(), &router);
  EXPECT_EQ(stray.serverName(), std::nullopt);

  // The opener's holder is used as it is: not loaded again, not closed here.
  ServerMembersBloc handed(ServerMembersServices{memberService, memberTokens, nullptr, memberRoles, doorbells, nudge},
                           std::nullopt, "s1");
  {
    // The inner scope destroys these cards while the handed holder lives on, so the check after it
    // shows that their destructor does not close a holder they were given.
    ChannelUserCards shared(env, {}, "s1", std::nullopt, &handed, factory(), list.get(), &router);
    EXPECT_FALSE(shared.loadMembersAtStart());
    EXPECT_EQ(shared.members(), &handed);
    EXPECT_EQ(shared.cards()->members(), &handed);
  }
  EXPECT_FALSE(handed.isClosed());
  // Has to come before cards.cards() is called below: that call makes the other holder load, and
  // its read would be counted by the same fake.
  EXPECT_EQ(memberService.count("members"), 0) << "the opener's holder is not loaded again";
  // Still the one from the start: neither the cards for "s9" nor those with a handed holder have
  // made another.
  EXPECT_EQ(made.size(), 1);

  // Its own holder is loaded by its cards; leaving from a card reads the server list again and
  // sends the router to the servers branch.
  ASSERT_EQ(cards.cards()->members(), own);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return own->state().status == ServerMembersStatus::ready; }, 5000));
  // Starts somewhere else, so that ending up at "/servers" proves a navigation took place.
  router.go(QStringLiteral("/home"));
  const int listReads = directory.calls.count("list");
  // Added straight to the holder in place of a tap on a card; the cards have to react to the
  // holder leaving the server, whoever asked for it.
  own->add(ServerLeaveRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return navigation::topLocationOf(router) == "/servers"; }, 5000));
  EXPECT_GT(directory.calls.count("list"), listReads);
}

// A channel page's cards open over the members holder pushed along with it, else over its own.
TEST_F(ChannelUserCardsTest, AChannelPagesCardsTakeThePushedMembersHolder) {
  navigation::ChannelRouteArgs args;
  args.serverId = QStringLiteral("s1");
  args.channelId = QStringLiteral("c1");
  args.channelName = QStringLiteral("general");
  ServerMembersBloc handed(ServerMembersServices{memberService, memberTokens, nullptr, memberRoles, doorbells, nudge},
                           std::nullopt, "s1");
  // As a route hands it along: a plain object pointer.
  ChannelPageParts pushed{env, &router,  list.get(), nullptr, nullptr, {}, {}, QPointer<QObject>(&handed),
                          {},  factory()};
  ChannelPageModel page(args, std::move(pushed));
  EXPECT_EQ(page.cards()->members(), &handed);
  // A factory was supplied as well, so this shows that the pushed holder takes precedence and the
  // factory is not called.
  EXPECT_TRUE(made.isEmpty());
  // The same parts with an empty holder pointer, which makes the page fall back to the factory.
  ChannelPageParts alone{env, &router, list.get(), nullptr, nullptr, {}, {}, {}, {}, factory()};
  ChannelPageModel opened(args, std::move(alone));
  EXPECT_NE(opened.cards()->members(), nullptr);
  // The list was not loaded in this test and the route's arguments carry no rights, so the new
  // holder gets none.
  EXPECT_EQ(made, QStringList{"s1 without rights"});
}

// The picture entries hand the server to the picture flow, which words its own failures: the menu
// tells only of success, and a removal reads the server list again.
TEST_F(ChannelUserCardsTest, ThePictureEntriesTellOnlyOfSuccess) {
  translations.install(QStringLiteral("en"));
  // Answers at once with whatever answer holds at that moment, and adds "shown" to the note when a
  // context object was passed. The test can switch from failure to success between two choices.
  struct Flow final : ServerPictures {
    QCoro::Task<bool> pickAndUpload(QPointer<QObject> context, QString serverId) override {
      calls << "pick " + serverId + (context ? " shown" : "");
      co_return answer;
    }
    QCoro::Task<bool> remove(QPointer<QObject> context, QString serverId) override {
      calls << "remove " + serverId + (context ? " shown" : "");
      co_return answer;
    }
    bool answer = false;
    QStringList calls;
  } flow;
  directory.servers = {summary("s1", "Atlas", network::ServerRole::owner)};
  list->add(ServerListLoadRequested{});
  ASSERT_TRUE(ravok::test::waitUntil([&] { return list->ready() != nullptr; }, 5000));
  ravok::test::FakeFaceDirectory stamps;
  stamps.setStamp(design::FaceKind::server, "s1", QStringLiteral("st-1"));
  ServerMenuPorts ports{env, &router, list.get(), nullptr, &flow};
  ServerMenuModel menu(ports, {"s1", "Atlas", network::ServerRole::owner, Permissions{Permission::manageServer}}, {},
                       &stamps, {});
  // The remove entry exists once the stamp has been read. Without this wait, choosing it would
  // find no such action and quietly do nothing.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return menu.hasPicture(); }, 2000));
  // Asks the menu for its actions anew each time and runs the one with this key. An unknown key
  // runs nothing, so the recorded flow calls are what prove that an entry was there.
  const auto choose = [&](const char* key) {
    for (const design::RowAction& action : menu.actions()) {
      if (action.key == QLatin1String(key)) action.onSelected();
    }
    settle();
  };
  const auto toasts = [&] { return overlays.calls.filter("toast"); };
  choose("server-action-picture");  // cancelled, or failed with the flow's own toast
  choose("server-action-remove-picture");
  EXPECT_EQ(flow.calls, (QStringList{"pick s1 shown", "remove s1 shown"}));
  EXPECT_TRUE(toasts().isEmpty()) << toasts().join(", ").toStdString();
  // Taken after the two unsuccessful tries, so that the reads caused by success are counted on
  // their own.
  const int reads = directory.listCalls();
  flow.answer = true;
  choose("server-action-picture");
  EXPECT_EQ(toasts(), QStringList{"toast Server picture updated"});
  EXPECT_EQ(directory.listCalls(), reads) << "the upload step reads the list itself";
  choose("server-action-remove-picture");
  EXPECT_EQ(toasts(), (QStringList{"toast Server picture updated", "toast Server picture removed"}));
  // The removal adds exactly one read, from reads to reads + 1, and it arrives through the list's
  // event handling, so it is waited for.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return directory.listCalls() == reads + 1; }, 5000));
}

TEST(ServerOverflowTest, ThePagesMenuWithoutMembersClosesThePageWhenTheServerGoes) {
  l10n::Translations translations;
  translations.install(QStringLiteral("en"));
  ravok::test::FakeOverlayPresenter overlays;
  FakeNotificationLevels levels;
  ServerMenuPorts ports{ServersEnv{translations, overlays, {}}, {}, {}, &levels};
  int closes = 0;
  // The null argument is the members holder. Without one, the menu itself has to carry out the
  // leave and then call the closing callback.
  ServerOverflowModel member(ports, {"s1", "Atlas", network::ServerRole::member, Permissions{}}, {}, nullptr,
                             [&] { ++closes; });
  // Shown for a member with an empty set of rights, so neither the notifications entry nor the
  // invite depends on one. The owner below gets deletion in place of leaving, and the roles entry
  // with the right to manage roles.
  EXPECT_EQ(labelsOf(member.actions()), (QStringList{"Notifications", "Invite", "Leave server"}));
  ServerOverflowModel owner(ports, {"s1", "Atlas", network::ServerRole::owner, Permissions{Permission::manageRoles}},
                            {}, nullptr, [&] { ++closes; });
  EXPECT_EQ(labelsOf(owner.actions()), (QStringList{"Notifications", "Invite", "Roles", "Delete server"}));

  // The button opens the actions as a menu; leaving, confirmed, closes the page.
  overlays.confirmAnswer = true;
  // Set before the menu opens: the fake presenter answers from these two values, picking the leave
  // entry and then confirming it.
  overlays.chooseKey = QStringLiteral("server-action-leave");
  member.open(nullptr);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return closes == 1; }, 2000));
  EXPECT_TRUE(overlays.calls.contains("menu"));
  EXPECT_TRUE(overlays.calls.contains("confirm Leave server"));
}

TEST(ServerMenuPictureTest, TheMenuFollowsTheServersPictureStamp) {
  l10n::Translations translations;
  translations.install(QStringLiteral("en"));
  ravok::test::FakeOverlayPresenter overlays;
  // Both answers are plain false, since this test reads the labels and taps no entry.
  struct NoPictures final : ServerPictures {
    QCoro::Task<bool> pickAndUpload(QPointer<QObject>, QString) override { co_return false; }
    QCoro::Task<bool> remove(QPointer<QObject>, QString) override { co_return false; }
  } pictures;
  ServerMenuPorts ports{ServersEnv{translations, overlays, {}}, {}, {}, nullptr, &pictures};
  ravok::test::FakeFaceDirectory faces;
  faces.setStamp(design::FaceKind::server, "s1", QStringLiteral("st-1"));
  // An ordinary member with the right to manage the server: that right is enough for the picture
  // entries, ownership is not needed.
  const navigation::ServerRouteArgs server{"s1", "Atlas", network::ServerRole::member,
                                           Permissions{Permission::manageServer}};
  ServerMenuModel menu(ports, server, {}, &faces, {});
  // Builds the entries afresh on each call and keeps the labels containing "picture". The match is
  // on the English wording and is case sensitive.
  const auto pictureEntries = [&] { return labelsOf(menu.actions()).filter("picture"); };
  EXPECT_EQ(pictureEntries(), QStringList{"Set server picture"}) << "false until the stamp is read";
  ASSERT_TRUE(ravok::test::waitUntil([&] { return menu.hasPicture(); }, 2000));
  EXPECT_EQ(pictureEntries(), (QStringList{"Replace server picture", "Remove server picture"}));
  int changes = 0;
  // Connected after the first stamp has been read, so the count covers the removal that follows
  // and not the initial read.
  QObject::connect(&menu, &ServerMenuModel::changed, [&] { ++changes; });
  faces.setStamp(design::FaceKind::server, "s1", std::nullopt);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return !menu.hasPicture(); }, 2000));
  EXPECT_EQ(pictureEntries(), QStringList{"Set server picture"});
  EXPECT_GT(changes, 0);
  // Another server's stamp is not this menu's.
  faces.setStamp(design::FaceKind::server, "s2", QStringLiteral("st-9"));
  // The condition is always false, so this runs its full time. Something that should not happen
  // gives nothing to wait for, so the test allows a late change some time to show itself.
  ravok::test::sleepUntil([] { return false; }, 30);
  EXPECT_FALSE(menu.hasPicture());
}

// An open channel's arguments follow its cache row: the name, and the rights when cached.
class LiveChannelArgsTest : public storage::test::DatabaseTest {
 protected:
  // Writes to the cache and then announces the change on the table itself, which is what makes the
  // live arguments read again. The notice comes after the script, so a reader it wakes finds the
  // new row. It is sent as an update for inserts and deletes too. The write is finished when this
  // returns.
  void write(const QString& sql) {
    ravok::test::await(database().run([sql](storage::Connection& c) {
      c.executeScript(sql);
      c.notify(QStringLiteral("server_channels"), storage::UpdateKind::Update);
    }));
  }
};

TEST_F(LiveChannelArgsTest, FollowsTheCachedNameAndRights) {
  // The row has the view right alone, while the page is opened with view and send. The name is the
  // same in both, so the first change reported can come only from the rights.
  write(
      "INSERT INTO server_channels (id, server_id, kind, name, position, permissions) "
      "VALUES ('c1', 's1', 'text', 'random', 0, 'view_channel')");
  const navigation::ChannelRouteArgs opened{"s1",
                                            "c1",
                                            "random",
                                            network::ServerRole::member,
                                            ChannelKind::text,
                                            Permissions{Permission::viewChannel, Permission::sendMessages},
                                            "Atlas"};
  LiveChannelArgs live(opened, database());
  int changes = 0;
  QObject::connect(&live, &LiveChannelArgs::changed, [&] { ++changes; });
  // The first read narrows the rights the page was opened with to what the cache says.
  ASSERT_TRUE(ravok::test::waitUntil([&] { return changes == 1; }, 2000));
  EXPECT_EQ(live.args().permissions, (Permissions{Permission::viewChannel}));
  EXPECT_EQ(live.args().channelName, "random");

  write("UPDATE server_channels SET name = 'offtopic' WHERE id = 'c1'");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return live.args().channelName == "offtopic"; }, 2000));
  // The test's rows carry neither a server name nor a role, so both stay as the page was opened
  // with.
  EXPECT_EQ(live.args().serverName, "Atlas");
  EXPECT_EQ(live.args().role, network::ServerRole::member);

  // Rights not cached keep the last known; a row that goes keeps everything.
  write("UPDATE server_channels SET permissions = NULL, name = 'off' WHERE id = 'c1'");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return live.args().channelName == "off"; }, 2000));
  EXPECT_EQ(live.args().permissions, (Permissions{Permission::viewChannel}));
  const int before = changes;
  write("DELETE FROM server_channels WHERE id = 'c1'");
  // Another channel of the same server, with another name. If the arguments followed the server
  // and not the channel id, the name would now turn into "x".
  write("INSERT INTO server_channels (id, server_id, kind, name, position) VALUES ('c2', 's1', 'text', 'x', 1)");
  // Nothing is meant to change, so the test waits a fixed time before comparing the count with the
  // one taken before the delete.
  ravok::test::sleepUntil([] { return false; }, 50);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(live.args().channelName, "off");
}

}  // namespace
}  // namespace ravok::servers::test
