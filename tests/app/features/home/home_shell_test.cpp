// The home shell's logic without views: counts and the own name, branch switches with reselect,
// the shortcuts' digits, carrying out each kind of hit wide and compact, the command menu's
// highlight and keys, the server strip's tiles, the furniture per route and size, the incoming-call
// observer's pushes and the unread favicon.

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "features/home/command_menu_view_model.h"
#include "features/home/home_shell_view_model.h"
#include "features/home/incoming_call_observer.h"
#include "features/home/voice_bar_host.h"
#include "home_fakes.h"
#include "l10n/app_localizations.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"

namespace ravok::home {
namespace {

using namespace ravok::home::test;
using navigation::Router;

// Both sizes share the height 720, which is high enough for the wide arrangement, so the width
// alone decides here: 1100 gives the rail and 400 the tabs.
constexpr QSizeF kWide(1100, 720);
constexpr QSizeF kCompact(400, 720);

// Reduces a stack to its locations, root page first, so that one comparison checks depth and
// order. It drops the page keys, so a test that cares whether a page is the same one has to
// compare the keys itself.
QStringList locations(const QList<navigation::StackPage>& pages) {
  QStringList out;
  for (const navigation::StackPage& page : pages) out << page.route.location;
  return out;
}

// Inherits the fakes, so a test sets their fields directly and then emits changed() where the
// model has to be told. The models are locals of the tests and so go before the router and the
// fakes they point to.
struct ShellFixture : ::testing::Test, FakeShellSources {
  l10n::Translations translations;
  // The router gets this fixed session, not the fake one. Setting session.signedIn to false
  // therefore changes the names and labels a test reads, but not what the router is told.
  Router router{[] { return navigation::RouteSession{true, false}; }};
  ravok::test::FakeOverlayPresenter presenter;

  // The language is installed before a model exists, so the English labels can be compared
  // literally, and each test starts on branch 0 at /home.
  ShellFixture() {
    translations.install("en");
    router.go("/home");
  }
  // Points at the fixture's own fakes, so each model made from it shares their state. The last two
  // entries, the call strip's view and its model, stay empty here.
  ShellSources all() {
    return {&conversations, &chats,   &friends,  &serverList, &workspace, &badges, &call,
            &voice,         &session, &surfaces, &reads,      {},         nullptr};
  }
  // Makes a new model over the same router and fakes. What an earlier model did to them is still
  // there for the next one, so a test that makes several has to reset them itself. The page maker
  // is empty because no views are loaded.
  std::unique_ptr<HomeShellViewModel> shell(ShellSources sources, QSizeF size = kWide) {
    auto made =
        std::make_unique<HomeShellViewModel>(router, sources, presenter, navigation::PageMaker{}, &translations);
    // The constructor takes no size, so the window size has to be set before a test asks for
    // anything that depends on wide or compact.
    made->setWindowSize(size.width(), size.height());
    return made;
  }
};

TEST_F(ShellFixture, CountsFollowTheirSourcesAndTheOwnNameTheSession) {
  auto model = shell(all());
  // The last arguments are the unread counts: 3 for Grace and 2 for Team make the 5 expected of
  // the first destination.
  conversations.list = {direct("c1", "Grace", "u1", 3), groupRow("g1", "Team", 4, 2)};
  emit conversations.changed();
  friends.requests = 1;
  emit friends.changed();
  // The servers' count adds up the badges of kind count: 3 from s1 and nothing from the dot on s2,
  // so 3.
  badges.badges = {{"s1", {ChannelBadge::Kind::count, 3}}, {"s2", {ChannelBadge::Kind::dot, 0}}};
  emit badges.changed();
  EXPECT_EQ(model->counts(), (QVariantList{5, 1, 3, 0})) << "a dot adds nothing; settings never counts";

  // The rows with their 5 unread are still in the list, so the 0 can come only from the source not
  // being ready. No signal is emitted: countFor() reads the source when it is asked.
  conversations.isReady = false;
  EXPECT_EQ(model->countFor(0), 0) << "the list still loading counts 0";
  // With no sources at all the model still has to answer: zero counts, the signed-out name and an
  // empty id.
  auto bare = shell({});
  EXPECT_EQ(bare->counts(), (QVariantList{0, 0, 0, 0}));
  EXPECT_EQ(bare->ownName(), "Signing in");
  EXPECT_EQ(bare->ownUserId(), "");

  struct Case {
    bool signedIn;
    const char* id;
    const char* username;
    const char* name;
  };
  // The order of choice: signed out wins even when a username is known, then the username, then
  // the id. A long id is cut to its first 12 characters plus an ellipsis, while one of exactly 12
  // stays whole.
  const Case cases[] = {
      {false, "u1", "ada", "Signing in"},
      {true, "u1", "ada", "ada"},
      {true, "0f8fad5b-d9cb-469f-a165-70867728950e", "", "0f8fad5b-d9c\u2026"},
      {true, "123456789012", "", "123456789012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ownNameOf(c.signedIn, c.id, c.username), QString::fromUtf8(c.name));
  }
  // The digit in a label is the branch index plus one, so settings, at index 3, shows Ctrl+4, the
  // same digit goToDestination() takes.
  EXPECT_EQ(model->accountLabel(), "ada \u00b7 Settings (Ctrl+4)");
  EXPECT_EQ(model->railLabel(0), "Chats (Ctrl+1)");
  // The labels are put together when they are asked for, so the same model answers in the new
  // language at once. The username is left as it is.
  translations.install("tr");
  EXPECT_EQ(model->railLabel(2), "Sunucular (Ctrl+3)");
  EXPECT_EQ(model->accountLabel(), "ada \u00b7 Ayarlar (Ctrl+4)");
  EXPECT_EQ(model->tabLabel(3), "Sen");
  // Signing out replaces the name in the account label and hides the id, although the fake still
  // holds both.
  session.signedIn = false;
  EXPECT_TRUE(model->accountLabel().startsWith("Giriş yapılıyor"));
  EXPECT_EQ(model->ownUserId(), "");
}

TEST_F(ShellFixture, GoKeepsEachBranchAndReselectReturnsToTheRootThenScrolls) {
  auto model = shell(all());
  QSignalSpy scrolled(model.get(), &HomeShellViewModel::scrollToTop);
  router.push("/chat/c1");  // deeper page of... the root stack, not a branch: goes over the shell
  router.pop();
  // Switching first matters: the push of a server page then lands on the stack of branch 2, above
  // its root.
  model->go(2);
  router.push("/servers/s1", QVariant::fromValue(server("s1", "Makers")));
  EXPECT_EQ(locations(router.branchStack(2)), (QStringList{"/servers", "/servers/s1"}));
  // Kept so that the later check can tell a return to the existing root page from a new page with
  // the same location.
  const quint64 rootKey = router.branchStack(2).first().key;

  model->go(1);
  EXPECT_EQ(router.currentBranch(), 1);
  // Coming from branch 1, this is a switch and not a reselect, so the stack stays two deep and no
  // scroll is asked for.
  model->go(2);
  EXPECT_EQ(locations(router.branchStack(2)), (QStringList{"/servers", "/servers/s1"})) << "came back as left";
  EXPECT_EQ(scrolled.count(), 0);

  // Selecting the current branch does one thing at a time: with pages above the root it drops them
  // and emits nothing, and the next call, now at the root, emits scrollToTop with the branch
  // index.
  model->go(2);
  EXPECT_EQ(locations(router.branchStack(2)), QStringList{"/servers"}) << "reselect: back to the root";
  EXPECT_EQ(router.branchStack(2).first().key, rootKey) << "the root page is the same page";
  EXPECT_EQ(scrolled.count(), 0);
  model->go(2);
  ASSERT_EQ(scrolled.count(), 1) << "already at the root: scroll to the top";
  EXPECT_EQ(scrolled.at(0).at(0).toInt(), 2);

  // Takes the digit of the shortcut, not the branch index: 2 means branch 1. The 0 in the loop
  // below covers the digit under the valid range 1 to 4.
  model->goToDestination(2);
  EXPECT_EQ(router.currentBranch(), 1);
  for (int digit : {5, 6, 9, 0}) model->goToDestination(digit);
  EXPECT_EQ(router.currentBranch(), 1) << "the digits past four do nothing";
}

TEST_F(ShellFixture, EachHitIsCarriedOutWideInsideTheWorkspacesAndCompactAsPages) {
  auto owned = server("s1", "Makers");
  navigation::ChannelRouteArgs channel;
  channel.serverId = "s1";
  channel.channelId = "ch1";
  channel.channelName = "general";

  CommandHit start;
  start.kind = CommandKind::startChat;
  start.id = "linus";
  CommandHit person;
  person.kind = CommandKind::person;
  // The slash in the id shows where escaping happens: a compact window puts the id in a location
  // as c%2F1, while the wide one selects the raw c/1.
  person.conversationId = "c/1";
  // Copies the person and replaces the kind and the conversation, so both cases differ just in
  // what tells a group from a direct chat.
  CommandHit group = person;
  group.kind = CommandKind::chat;
  group.conversationId = "g1";
  // The same kind as the direct chat above, but with a server and no conversation. That difference
  // sends it to the server's members instead of a chat.
  CommandHit memberHit;
  memberHit.kind = CommandKind::person;
  memberHit.server = owned;
  CommandHit channelHit;
  channelHit.kind = CommandKind::channel;
  channelHit.server = owned;
  channelHit.channel = channel;
  CommandHit serverHit;
  serverHit.kind = CommandKind::server;
  serverHit.server = owned;
  // A channel hit without its channel. Although it has a server that could be opened, it must not
  // be carried out halfway.
  CommandHit lacking;
  lacking.kind = CommandKind::channel;
  lacking.server = owned;

  // One hit and everything it may touch. An empty string is a check too: that fake must not have
  // been called.
  struct Case {
    const char* name;
    CommandHit hit;
    bool compact;
    const char* workspaceCalls;  // joined by ";"
    const char* chatsSelected;
    const char* top;  // the router's top location after
    int branch;
    const char* surfaceCalls;
  };
  // Wide server hits stay at /servers, because the workspace shows the server inside that page.
  // Compact ones push a page instead: the server and channel pages go on branch 2, but the members
  // page goes over the shell, so the branch stays 0 there.
  const Case cases[] = {
      {"start wide", start, false, "", "", "/home", 0, "start chat"},
      {"start compact", start, true, "", "", "/home", 0, "start chat"},
      {"direct wide", person, false, "", "c/1", "/home", 0, ""},
      {"direct compact", person, true, "", "", "/chat/c%2F1", 0, ""},
      {"group compact", group, true, "", "", "/chat/g1", 0, ""},
      {"member wide", memberHit, false, "server s1;toggle", "", "/servers", 2, ""},
      {"member compact", memberHit, true, "", "", "/servers/s1/members", 0, ""},
      {"channel wide", channelHit, false, "server s1;channel ch1", "", "/servers", 2, ""},
      {"channel compact", channelHit, true, "", "", "/servers/s1/channels/ch1", 2, ""},
      {"server wide", serverHit, false, "server s1", "", "/servers", 2, ""},
      {"server compact", serverHit, true, "", "", "/servers/s1", 2, ""},
      {"lacking", lacking, false, "", "", "/home", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    router.go("/servers");  // each branch back at its root
    router.go("/home");
    // The fakes collect their calls over the whole test, so each row has to start from empty logs
    // and a shut pane.
    workspace.calls.clear();
    workspace.paneOpen = false;
    chats.selected.clear();
    surfaces.calls.clear();
    // A new model for each row, since the size is part of the case. The router and the fakes carry
    // over, which is why they are reset above.
    auto model = shell(all(), c.compact ? kCompact : kWide);
    model->open(c.hit);
    EXPECT_EQ(workspace.calls.join(";"), QString::fromUtf8(c.workspaceCalls));
    EXPECT_EQ(chats.selected.join(";"), QString::fromUtf8(c.chatsSelected));
    EXPECT_EQ(navigation::topLocationOf(router), QString::fromUtf8(c.top));
    EXPECT_EQ(router.currentBranch(), c.branch);
    EXPECT_EQ(surfaces.calls.join(";"), QString::fromUtf8(c.surfaceCalls));
  }

  // Wide without the workspaces: the compact way.
  router.go("/home");
  // The size is still wide. It is the null workspace and chats that make these hits go to pages
  // instead.
  ShellSources none;
  auto bare = shell(none);
  bare->open(serverHit);
  EXPECT_EQ(navigation::topLocationOf(router), "/servers/s1");
  bare->open(person);
  EXPECT_EQ(navigation::topLocationOf(router), "/chat/c%2F1");
  // An open context pane is not toggled shut.
  router.go("/home");
  workspace.calls.clear();
  workspace.paneOpen = true;
  // The model lives just for this statement. The check works because the result is recorded in the
  // fake workspace, which outlives it.
  shell(all())->open(memberHit);
  EXPECT_EQ(workspace.calls.join(";"), "server s1");
}

TEST_F(ShellFixture, TheMenuOpensOnceAndADismissedMenuCarriesOutNothing) {
  auto model = shell(all());
  model->openCommandMenu();
  // The fake presenter records the dialog and the menu ends without a choice. That comes through
  // the event loop, so the test has to wait for it before it looks at the route.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return !model->menuOpen(); }, 2000));
  EXPECT_EQ(presenter.calls, QStringList{"dialog"});
  EXPECT_EQ(navigation::topLocationOf(router), "/home");
  EXPECT_TRUE(surfaces.calls.isEmpty());

  // A view may report itself shown more than once. The second report must not start the noise
  // engine, open the news or refresh the server list again.
  model->shown();
  model->shown();
  EXPECT_EQ(surfaces.calls, (QStringList{"noise engine", "whats new"})) << "once, after the shell";
  EXPECT_EQ(serverList.refreshes, 1);
  model->openFeedback();
  EXPECT_EQ(surfaces.calls.last(), "feedback");
}

TEST_F(ShellFixture, OnACompactWindowTheMenuIsAPageOfTheShellThatClosesWithItsHit) {
  conversations.list = {direct("c1", "Grace", "u1", 3)};
  auto model = shell(all(), kCompact);
  // Counts changes of the open state over the whole round: one for opening and one for closing
  // make the 2 expected below. The second openCommandMenu() must add none.
  QSignalSpy opened(model.get(), &HomeShellViewModel::menuOpenChanged);
  model->openCommandMenu();
  ASSERT_NE(model->menuPage(), nullptr);
  EXPECT_TRUE(model->menuPage()->fullPage());
  EXPECT_TRUE(presenter.calls.isEmpty()) << "a page, not a dialog";
  // A guarded pointer, so the test can compare pages now and later see that this one has been
  // deleted instead of reading a dangling address.
  const QPointer<CommandMenuViewModel> page = model->menuPage();
  model->openCommandMenu();
  EXPECT_EQ(model->menuPage(), page) << "one at a time";

  ASSERT_TRUE(ravok::test::sleepUntil([&] { return page->hitCount() > 0; }, 2000)) << "the recent chats";
  // The typed text leaves Grace as the first hit, where the highlight stands, so Return chooses it
  // without an arrow key.
  page->setText("grace");
  page->key(Qt::Key_Return, 0);
  EXPECT_EQ(model->menuPage(), nullptr);
  EXPECT_FALSE(model->menuOpen());
  EXPECT_EQ(navigation::topLocationOf(router), "/chat/c1") << "carried out the compact way";
  EXPECT_EQ(opened.count(), 2);
  // The model lets go of the page at once, but the page's deletion is a posted event. Delivering
  // just that kind of event makes the deletion visible here without a running event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);

  // The back button closes it without a choice.
  router.go("/home");
  model->openCommandMenu();
  ASSERT_NE(model->menuPage(), nullptr);
  model->menuPage()->dismiss();
  EXPECT_FALSE(model->menuOpen());
  EXPECT_EQ(navigation::topLocationOf(router), "/home");
}

// --- the command menu ---

CommandIndex manyChannels(int count) {
  // The titles run from "room 0" upwards. With 10 channels the text "room 1" fits exactly one
  // title; an eleventh, "room 10", would fit too and break the counts of the menu test.
  CommandIndex index;
  for (int i = 0; i < count; ++i) {
    CommandHit hit;
    hit.kind = CommandKind::channel;
    hit.id = QString("ch%1").arg(i);
    hit.title = QString("room %1").arg(i);
    index.channels << hit;
  }
  return index;
}

TEST_F(ShellFixture, TheMenuKeepsTypingWhileTheIndexLoadsAndMovesItsHighlightWithinBounds) {
  // Holds the index back until complete() is called, so the test decides what is typed before the
  // channels arrive.
  Completer<CommandIndex> arrives;
  CommandMenuViewModel menu([&arrives] { return arrives.wait(); }, false);
  menu.setText("room");
  EXPECT_EQ(menu.hitCount(), 1) << "only the start entry";
  // The start entry is offered for "room" but not for "room 1", so with no index yet the list is
  // empty. The single hit counted after the arrival is therefore the channel.
  menu.setText("room 1");
  EXPECT_EQ(menu.emptyText(), "Nothing matches.");
  arrives.complete(manyChannels(10));
  EXPECT_EQ(menu.hitCount(), 1) << "the typed text's results, without a keystroke";
  // All ten titles fit, but a section shows at most eight, and the start entry makes nine.
  menu.setText("room");
  ASSERT_EQ(menu.hitCount(), 9) << "eight channels and the start entry";

  struct Step {
    int key;
    int modifiers;
    bool handled;
    int highlight;
  };
  // Up stops at 0 and Down at 8, the last of nine hits, without wrapping round. Tab is handled but
  // moves nothing. A plain letter, or K with Shift, is reported as not handled and leaves the
  // highlight alone.
  const Step steps[] = {
      {Qt::Key_Up, 0, true, 0},   {Qt::Key_Down, 0, true, 1}, {Qt::Key_Down, 0, true, 2},
      {Qt::Key_Tab, 0, true, 2},  {Qt::Key_A, 0, false, 2},   {Qt::Key_K, Qt::ShiftModifier, false, 2},
      {Qt::Key_Down, 0, true, 3}, {Qt::Key_Down, 0, true, 4}, {Qt::Key_Down, 0, true, 5},
      {Qt::Key_Down, 0, true, 6}, {Qt::Key_Down, 0, true, 7}, {Qt::Key_Down, 0, true, 8},
      {Qt::Key_Down, 0, true, 8},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(menu.key(step.key, step.modifiers), step.handled);
    EXPECT_EQ(menu.highlight(), step.highlight);
  }
  // The highlight counts hits while the row counts headings as well: heading 0, channels 1 to 8,
  // heading 9, start entry 10. A view that scrolls to the highlight needs the row.
  EXPECT_EQ(menu.highlightRow(), 10) << "two headings before the start entry";
  menu.setText("room 1");
  EXPECT_EQ(menu.highlight(), 0) << "shrunk to one hit: clamped";

  QSignalSpy closed(&menu, &CommandMenuViewModel::closeRequested);
  // The highlight is still 0 after the list grows again, so one Down puts it on the second
  // channel, "room 1", which Enter then has to choose.
  menu.setText("room");
  menu.key(Qt::Key_Down, 0);
  EXPECT_TRUE(menu.key(Qt::Key_Enter, 0));
  ASSERT_EQ(closed.count(), 1);
  ASSERT_TRUE(menu.chosen().has_value());
  EXPECT_EQ(menu.chosen()->title, "room 1");

  // The casts give both pairs the same type, which the braced list needs to be looped over. Escape
  // and Ctrl+K are the two keys that close the menu without a choice.
  for (const auto& [key, modifiers] :
       {std::pair{int(Qt::Key_Escape), 0}, std::pair{int(Qt::Key_K), int(Qt::ControlModifier)}}) {
    // No loader and no text: the menu has no hits, and its message speaks of recent chats, not of
    // a search that found nothing.
    CommandMenuViewModel other({}, true);
    QSignalSpy done(&other, &CommandMenuViewModel::closeRequested);
    EXPECT_TRUE(other.key(Qt::Key_Return, 0)) << "Enter on nothing is handled and closes nothing";
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(other.emptyText(), "No recent chats.");
    EXPECT_TRUE(other.key(key, modifiers));
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(other.chosen().has_value());
  }
}

TEST_F(ShellFixture, ALateIndexIsDroppedOnceTheMenuIsGone) {
  // Declared outside the block so that it outlives the menu and can still deliver the index after
  // the menu's destructor has run.
  Completer<CommandIndex> arrives;
  {
    CommandMenuViewModel menu([&arrives] { return arrives.wait(); }, false);
  }
  arrives.complete(manyChannels(3));  // no crash, nothing kept
  SUCCEED();
}

// --- the server strip ---

TEST_F(ShellFixture, StripTilesCarryTheirBadgesSpokenLabelsAndSelection) {
  // Starts before the first load, when shown() has to load the list. Once the list is ready, the
  // same call further down refreshes it instead.
  serverList.now = ServerListSource::State::initial;
  bool opened = false;
  ServerStripModel strip(&serverList, &workspace, &badges, [&] { opened = true; });
  EXPECT_TRUE(strip.present());
  EXPECT_EQ(strip.rowCount(), 0) << "before the list loaded only the join tile";
  strip.shown();
  EXPECT_EQ(serverList.loads, 1);

  serverList.now = ServerListSource::State::ready;
  serverList.list = {server("s1", "Three"), server("s2", "Dot"), server("s3", "Plain"), server("s4", "Busy"),
                     server("s5", "One")};
  // s3 has no entry on purpose: a server missing from the badges gets the kind "none".
  badges.badges = {{"s1", {ChannelBadge::Kind::count, 3}},
                   {"s2", {ChannelBadge::Kind::dot, 0}},
                   {"s4", {ChannelBadge::Kind::count, 150}},
                   {"s5", {ChannelBadge::Kind::count, 1}}};
  emit serverList.changed();
  ASSERT_EQ(strip.rowCount(), 5);
  struct Case {
    int row;
    const char* kind;
    int count;
    const char* spoken;
  };
  // The spoken label adds to the name what the badge shows: a number in singular or plural,
  // "unread" for a dot, and nothing for no badge. The 150 is passed on in full.
  const Case cases[] = {{0, "count", 3, "Three, 3 mentions"},
                        {1, "dot", 0, "Dot, unread"},
                        {2, "none", 0, "Plain"},
                        {3, "count", 150, "Busy, 150 mentions"},
                        {4, "count", 1, "One, 1 mention"}};
  for (const Case& c : cases) {
    const QModelIndex at = strip.index(c.row);
    EXPECT_EQ(at.data(ServerStripModel::BadgeKindRole).toString(), c.kind);
    EXPECT_EQ(at.data(ServerStripModel::BadgeCountRole).toInt(), c.count);
    EXPECT_EQ(at.data(ServerStripModel::SpokenRole).toString(), c.spoken);
  }
  // Nothing is emitted after the language change, so the labels have to be made when the role is
  // read.
  translations.install("tr");
  EXPECT_EQ(strip.index(3).data(ServerStripModel::SpokenRole).toString(), "Busy, 150 bahsetme");
  EXPECT_EQ(strip.index(1).data(ServerStripModel::SpokenRole).toString(), "Dot, okunmamış");

  // Opening a tile does two things: it selects the server in the workspace and runs the callback
  // given to the strip.
  strip.open(1);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(strip.index(1).data(ServerStripModel::SelectedRole).toBool());
  EXPECT_FALSE(strip.index(0).data(ServerStripModel::SelectedRole).toBool());
  // Leaving through the tile's actions clears the workspace's selection.
  design::RowActionList* actions = strip.actionsFor(1);
  ASSERT_EQ(actions->actions().size(), 1);
  // Runs the tile's one action directly, as a menu would on a choice. The workspace must lose its
  // selection, or it would go on showing a server that was left.
  actions->actions().at(0).onSelected();
  EXPECT_FALSE(strip.index(1).data(ServerStripModel::SelectedRole).toBool());
  EXPECT_EQ(strip.joinOrCreate()->actions().size(), 2);
  strip.shown();
  EXPECT_EQ(serverList.refreshes, 1);

  // A load while ready goes through loading: the tiles stay until the rows come, and go with a
  // list that starts again.
  int resets = 0;
  // Connected after the first rows came, so it counts just the resets from here on. A refresh that
  // ends with the same rows must cause none, or the tiles would be made anew.
  QObject::connect(&strip, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
  serverList.now = ServerListSource::State::loading;
  emit serverList.changed();
  EXPECT_EQ(strip.rowCount(), 5);
  serverList.now = ServerListSource::State::ready;
  emit serverList.changed();
  EXPECT_EQ(strip.rowCount(), 5);
  EXPECT_EQ(resets, 0);
  // Unlike loading, the initial state means the old rows no longer hold, so they go at once.
  serverList.now = ServerListSource::State::initial;
  emit serverList.changed();
  EXPECT_EQ(strip.rowCount(), 0);

  // Set without a signal: the strips made below read the state when they are built. The first row
  // is s1, which has a count of 3, so "none" shows that missing badges are allowed for.
  serverList.now = ServerListSource::State::ready;
  ServerStripModel noBadges(&serverList, &workspace, nullptr, {});
  EXPECT_EQ(noBadges.index(0).data(ServerStripModel::BadgeKindRole).toString(), "none");
  // A strip without a workspace could select nothing, so it reports itself absent and has no rows
  // even though the list is ready.
  ServerStripModel noWorkspace(&serverList, nullptr, &badges, {});
  EXPECT_FALSE(noWorkspace.present());
  EXPECT_EQ(noWorkspace.rowCount(), 0);
}

// --- furniture ---

TEST_F(ShellFixture, FurnitureShowsPerRouteAndSize) {
  struct Case {
    const char* location;
    bool compact;
    FurnitureRule rule;
  };
  // The first flag of a rule is the call strip, the second the voice bar. The call pages get
  // neither, also with a query after the path, and a wide server page has no voice bar until a
  // channel is opened.
  const Case cases[] = {
      {"/servers/s1/channels/ch1", false, {true, true}},
      {"/home", false, {true, false}},
      {"/home", true, {false, false}},
      {"/servers/s1", false, {true, false}},
      {"/servers/s1/members", true, {true, true}},
      {"/voice/room", false, {true, false}},
      {"/calls/active", false, {false, false}},
      {"/calls/incoming?x=1", true, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(furnitureFor(c.location, c.compact), c.rule);
  }

  VoiceBarHostViewModel host(router, &call, &voice);
  host.setWindowSize(kWide.width(), kWide.height());
  // A rule only permits furniture. It shows when the call or the voice source has something to
  // show as well, so both fakes are switched on before the route and the size are varied.
  call.set(CallSource::State::active);
  voice.bar = true;
  emit voice.changed();
  EXPECT_TRUE(host.callStripShown()) << "on /home in a wide window during a call";
  EXPECT_FALSE(host.voiceBarShown()) << "the shell shows its own";
  // In a compact window on /home the host steps back, because the shell docks its own strips
  // there, as the end of this test checks. Both showing would double them.
  host.setWindowSize(kCompact.width(), kCompact.height());
  EXPECT_FALSE(host.callStripShown());
  router.push("/servers/s1/channels/ch1");
  EXPECT_TRUE(host.voiceBarShown());
  EXPECT_TRUE(host.callStripShown());
  call.set(CallSource::State::incomingRinging);
  EXPECT_FALSE(host.callStripShown()) << "only while connecting or active";

  // The compact shell carries its own strips above the tabs; the rail none.
  router.go("/home");
  call.set(CallSource::State::connecting);
  auto model = shell(all(), kCompact);
  EXPECT_TRUE(model->callStripShown());
  EXPECT_TRUE(model->voiceBarShown());
  model->setWindowSize(kWide.width(), kWide.height());
  EXPECT_FALSE(model->callStripShown());
  EXPECT_FALSE(model->voiceBarShown());
}

// --- incoming calls ---

class RecordingFollower final : public CallFollower {
 public:
  explicit RecordingFollower(QString name, QStringList& log) : name_(std::move(name)), log_(log) {}
  void follow(CallSource::State state) override { log_ << QString("%1 %2").arg(name_).arg(int(state)); }
  void stop() override { log_ << name_ + " stop"; }

 private:
  QString name_;
  QStringList& log_;
};

// Looks at the root stack, because the incoming page goes over the shell and not into a branch.
int incomingPages(const Router& router) {
  int count = 0;
  for (const navigation::StackPage& page : router.rootStack())
    if (page.route.location == IncomingCallObserver::kIncomingCall) ++count;
  return count;
}

TEST_F(ShellFixture, ARingingCallPushesTheIncomingPageOncePerRing) {
  QStringList log;
  // Set before the observer exists, so no change is announced: the observer has to read the state
  // that the call already has.
  call.now = CallSource::State::incomingRinging;
  {
    IncomingCallObserver observer(
        call, router,
        {std::make_shared<RecordingFollower>("tones", log), std::make_shared<RecordingFollower>("doorbell", log)});
    // The followers are told within the constructor, in the order of the list. The page alone
    // waits, so it needs the event loop below.
    EXPECT_EQ(log, (QStringList{"tones 1", "doorbell 1"})) << "in step with the call from the start";
    EXPECT_EQ(incomingPages(router), 0) << "not before the first frame";
    ASSERT_TRUE(ravok::test::sleepUntil([&] { return incomingPages(router) == 1; }, 1000));

    call.set(CallSource::State::incomingRinging);
    call.set(CallSource::State::incomingRinging);
    EXPECT_EQ(incomingPages(router), 1) << "several ringing states push once";

    router.pop();  // the page closed while the call still rings
    EXPECT_EQ(incomingPages(router), 0);
    call.set(CallSource::State::incomingRinging);
    EXPECT_EQ(incomingPages(router), 1) << "its next state brings it back";

    // Ending the call closes the first ring. The test takes the page off itself, so the count of 1
    // after the next ring has to be a new push.
    call.set(CallSource::State::ended);
    router.pop();
    call.set(CallSource::State::incomingRinging);
    EXPECT_EQ(incomingPages(router), 1) << "the next ringing call pushes again";
    // Leaves just what the observer's destruction adds, which is one stop for each follower.
    log.clear();
  }
  EXPECT_EQ(log, (QStringList{"tones stop", "doorbell stop"}));
}

TEST_F(ShellFixture, TheFaviconHearsOnlyChanges) {
  QList<bool> handed;
  {
    // The callback gets whether anything is unread, not the number, so going from 1 to 7 unread is
    // no change for it.
    UnreadFavicon favicon([&](bool any) { handed << any; });
    favicon.update({0, 0, 0, 0});
    favicon.update({0, 1, 0, 0});
    favicon.update({0, 2, 5, 0});
    favicon.update({0, 0, 0, 0});
  }
  // The first update is handed on even though it says false, the second turns it true, the third
  // is silent and the fourth turns it false. The last false comes from the destructor, which
  // leaves the icon plain.
  EXPECT_EQ(handed, (QList<bool>{false, true, false, false}));
}

}  // namespace
}  // namespace ravok::home
