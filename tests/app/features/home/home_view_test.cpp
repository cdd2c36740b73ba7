// The home shell's views over fakes: the rail and the tab bar swapping at the size boundary with
// the branch and its stack kept, reselect back to the root and up to the top, the shortcuts, both
// forms of the command menu, the server strip and the bottom furniture.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "app/router_pages.h"
#include "features/home/home_shell_view_model.h"
#include "features/home/voice_bar_host.h"
#include "home_fakes.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::home {
namespace {

using namespace ravok::home::test;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// The overlay layer is declared after the page and so lies above it. Dialogs and hover labels
// appear in the same window, where the harness can find and click them. The required viewModel has
// to be passed when the scene is loaded.
const QByteArray kShellScene = R"(
import QtQuick
import Ravok.Design
import Ravok.Features.Home

Item {
    id: scene

    required property HomeShellViewModel viewModel

    HomeShellPage {
        anchors.fill: parent
        viewModel: scene.viewModel
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
)";

// Stands in for the app's own pages. A branch root gets a page with a list, so that a reselect has
// something to scroll; other locations get the plain pending page. Both can be found by names made
// from their location.
navigation::PageView testPage(const navigation::RoutePage& page) {
  auto* viewModel = new app::PendingPageViewModel(page.page, page.location, nullptr);
  if (navigation::branchRoots().contains(page.location))
    return {QUrl::fromLocalFile(QStringLiteral(RAVOK_TESTS_DIR "/app/features/home/qml/TestListPage.qml")), viewModel};
  return {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/PendingPage.qml")), viewModel};
}

// A missing item counts as not shown, so a false result does not tell hidden from never made.
// Tests that need the difference compare the find() result with nullptr. Visibility includes the
// item's parents, so a page in a hidden branch is not shown either.
bool shown(QObject* item) {
  auto* quick = qobject_cast<QQuickItem*>(item);
  return quick && quick->isVisible();
}

// The order of the members matters. The presenter takes the stage's clock, so the stage comes
// first. Destruction runs backwards: the harness takes the views down before the model they are
// bound to, and the model goes before its router.
struct HomeViewTest : ::testing::Test, FakeShellSources {
  ViewStage stage;
  navigation::Router router{[] { return navigation::RouteSession{true, false}; }};
  design::QmlOverlayPresenter presenter{stage.clock};
  std::unique_ptr<HomeShellViewModel> model;
  QmlHarness harness;

  HomeViewTest() {
    // Installs the presenter for the whole process, so the destructor has to take it out again
    // before the member is destroyed.
    design::QmlOverlayPresenter::install(&presenter);
    stage.theme.setReducedMotion(true);
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'765'000'000);
    // The times are fixed around t0, so the order by time is the same in each run: Makers team a
    // minute after Grace, Linus a minute before. The unread counts 2, 3 and 0 make the 5 on the
    // chats button.
    conversations.list = {direct("c1", "Grace Hopper", "u-grace", 2, t0),
                          groupRow("g1", "Makers team", 5, 3, t0.addSecs(60)),
                          direct("c2", "Linus", "u-linus", 0, t0.addSecs(-60))};
    friends.requests = 1;
    // The second name contains markup on purpose: a text item that interprets it would draw bold
    // letters instead of the tags.
    serverList.list = {server("s1", "Makers"), server("s2", "Design <b>guild</b>"), server("s3", "Quiet place")};
    badges.badges = {{"s1", {ChannelBadge::Kind::count, 3}}, {"s2", {ChannelBadge::Kind::dot, 0}}};
    // The first server is already selected, so its tile carries the selection bar before anything
    // is clicked.
    workspace.current = server("s1", "Makers");
    // Gives the command menu channels to find. "makers lounge" shares its first word with a chat
    // and a server, so one search brings hits of three kinds in a known order.
    reads.channels["s1"] = {storage::CachedChannel{"ch1", "text", 0, "main-hall", {}, {}, {}, {}, {}},
                            storage::CachedChannel{"ch2", "voice", 1, "makers lounge", {}, {}, {}, {}, {}}};
    // Done before the model is made, so the shell's first frame is already on the chats branch.
    router.go("/home");
    model = std::make_unique<HomeShellViewModel>(router,
                                                 ShellSources{&conversations,
                                                              &chats,
                                                              &friends,
                                                              &serverList,
                                                              &workspace,
                                                              &badges,
                                                              &call,
                                                              &voice,
                                                              &session,
                                                              &surfaces,
                                                              &reads,
                                                              {},
                                                              nullptr},
                                                 presenter, testPage, &stage.translations);
  }
  ~HomeViewTest() override { design::QmlOverlayPresenter::install(nullptr); }

  // The shell with the call strip the composition gives.
  void withCallStrip(QObject& stripModel) {
    // Replaces the model of the constructor, so it has to be called before show(): a loaded scene
    // would still point to the old one.
    model = std::make_unique<HomeShellViewModel>(
        router,
        ShellSources{&conversations, &chats, &friends, &serverList, &workspace, &badges, &call, &voice, &session,
                     &surfaces, &reads,
                     QUrl::fromLocalFile(RAVOK_TESTS_DIR "/app/features/home/qml/GivenCallStrip.qml"), &stripModel},
        presenter, testPage, &stage.translations);
  }

  // An ASSERT that fails in here ends just this helper and marks the test as failed; the test body
  // itself goes on.
  void show(QSize size = QSize(1100, 720)) {
    ASSERT_NE(harness.loadInline(kShellScene, {{"viewModel", QVariant::fromValue(model.get())}}, size), nullptr);
    // Without an active window the shortcuts and the menu field's active focus would not work, so
    // the keys of the tests depend on this wait.
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
  }
  // Resizes the window and the root item separately, because the scene's bindings follow the item.
  // The wait for a frame then lets the rail or the tab bar be swapped before a test looks.
  void resize(int width, int height) {
    harness.window()->resize(width, height);
    qobject_cast<QQuickItem*>(harness.root())->setSize(QSizeF(width, height));
    frame();
  }
  // Waits for the next frame, by which the positioners have laid out again.
  void frame() {
    // The handler writes to this local, so it has to be disconnected before the method returns;
    // otherwise a later frame would write to a variable that is gone.
    bool swapped = false;
    QMetaObject::Connection done =
        QObject::connect(harness.window(), &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    // Asks for a frame, because a scene in which nothing changes need not draw one and the wait
    // would run to its limit.
    harness.window()->update();
    ravok::test::sleepUntil([&] { return swapped; }, 5000);
    QObject::disconnect(done);
  }
  // Clicks the middle of the item at its current place in the scene, so the press goes through the
  // real hit testing: an item lying above would take it. Requiring visibility first gives a clear
  // failure instead of a click that goes nowhere.
  void click(const QString& key) {
    auto* item = harness.find<QQuickItem>(key);
    ASSERT_NE(item, nullptr) << key.toStdString();
    ASSERT_TRUE(item->isVisible()) << key.toStdString();
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(harness.window(), at);
    // The hover label of the item the pointer left (shown once it rested there half a second, as it
    // does on a loaded machine) goes by deferred deletion, which the app's event loop runs before the
    // next press and processEvents() never does: left open, it sits over the item above and takes
    // the click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, at);
  }
  // Events that the key press posts are handled before this returns, but work that takes longer,
  // such as loading the menu's index, still has to be waited for.
  void keys(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(harness.window(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
  }
  // Null while no menu is in the scene, so tests also use it to ask whether one is open.
  QQuickItem* menu() { return harness.find<QQuickItem>("command-menu"); }
  void type(const QString& text) {
    // Sends the keys one by one to whatever has the focus, so this also checks that the menu's
    // field took it. The conversion limits the text to Latin-1.
    for (QChar c : text) QTest::keyClick(harness.window(), c.toLatin1());
    QCoreApplication::processEvents();
  }
  // Returns false if the menu is still open after two seconds, so a caller has to check the result
  // if it goes on to look at the route.
  bool menuClosed() {
    return ravok::test::sleepUntil([&] { return !model->menuOpen(); }, 2000);
  }
};

TEST_F(HomeViewTest, RailAndTabBarSwapAtTheBoundaryKeepingTheBranchAndItsStack) {
  show();
  EXPECT_TRUE(shown(harness.find("shell-rail")));
  EXPECT_FALSE(shown(harness.find("shell-tab-bar")));
  EXPECT_TRUE(harness.find("rail-chats")->property("selected").toBool());
  // The sums of the fixture: 2 + 3 + 0 unread messages, one friend request, and 3 mentions on one
  // server, where the dot on another adds nothing.
  EXPECT_EQ(harness.find("rail-chats")->property("count").toInt(), 5);
  EXPECT_EQ(harness.find("rail-friends")->property("count").toInt(), 1);
  EXPECT_EQ(harness.find("rail-servers")->property("count").toInt(), 3);
  EXPECT_EQ(harness.find("rail-chats")->property("label").toString(), "Chats (Ctrl+1)");
  EXPECT_EQ(harness.find("rail-settings")->property("label").toString(), "ada \u00b7 Settings (Ctrl+4)");
  EXPECT_EQ(harness.find("rail-settings")->property("count").toInt(), 0);

  click("rail-servers");
  EXPECT_EQ(router.currentBranch(), 2);
  // Puts a page above the root, so the resizes below can show that the stack survives and not just
  // the selected branch.
  router.push("/servers/s1", QVariant::fromValue(server("s1", "Makers")));
  ASSERT_TRUE(shown(harness.find("page:/servers/s1")));

  // One step under the limit in each direction: 719 is too narrow and 479 too low, and either
  // alone is enough for compact. The size 720 by 480 used to return is the smallest that counts as
  // wide.
  for (const QSize compact : {QSize(719, 720), QSize(1100, 479)}) {
    resize(compact.width(), compact.height());
    EXPECT_FALSE(shown(harness.find("shell-rail")));
    EXPECT_TRUE(shown(harness.find("shell-tab-bar")));
    EXPECT_TRUE(harness.find("tab-2")->property("selected").toBool());
    EXPECT_TRUE(shown(harness.find("page:/servers/s1"))) << "the same page, kept";
    EXPECT_EQ(harness.find("tab-3")->property("label").toString(), "You");
    EXPECT_EQ(harness.find("tab-3")->property("count").toInt(), 0);
    resize(720, 480);
    EXPECT_TRUE(shown(harness.find("shell-rail")));
    EXPECT_TRUE(shown(harness.find("page:/servers/s1")));
  }
  // Changes the language with the views loaded, so the labels must follow through their bindings
  // and not just when an item is made.
  stage.language("tr", harness.engine());
  EXPECT_EQ(harness.find("rail-servers")->property("label").toString(), "Sunucular (Ctrl+3)");
  EXPECT_EQ(harness.find("rail-settings")->property("label").toString(), "ada · Ayarlar (Ctrl+4)");
  // Only the arrangement in use is made: the tab bar comes with a compact window.
  EXPECT_EQ(harness.find("shell-tab-bar"), nullptr);
  // The tab bar is made after the language change and has to come up in Turkish straight away.
  // This time the rail must be gone, not merely hidden.
  resize(719, 720);
  EXPECT_EQ(harness.find("tab-3")->property("label").toString(), "Sen");
  EXPECT_EQ(harness.find("shell-rail"), nullptr);
  resize(720, 480);
  EXPECT_EQ(harness.find<QQuickItem>("rail-server-s1")->property("spoken").toString(), "Makers, 3 bahsetme");
  // The pointer rests on the servers' button, whose hover label shows above it, over the lower half
  // of the friends' button: a move there takes the label down before the click.
  frame();
  // The wait is long because the label appears after the pointer has rested for a while. It has to
  // be there, or the click below would not test what happens when it covers the target.
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return harness.find("hover-label") != nullptr; }, 3000));
  click("rail-friends");
  EXPECT_EQ(router.currentBranch(), 1);
  EXPECT_FALSE(shown(harness.find("page:/servers/s1")));
  // A click from another branch is a switch, not a reselect, so the server page on top of the
  // stack must still be there.
  click("rail-servers");
  EXPECT_TRUE(shown(harness.find("page:/servers/s1"))) << "another branch keeps both stacks";
  // Checked last, so that it covers the whole test: a broken binding during a swap shows up as a
  // QML warning even where each value above was right.
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(HomeViewTest, ReselectReturnsToTheRootAndScrollsItsListToTheTop) {
  show();
  click("rail-servers");
  // The pointer is kept over the push and the reselect. Reading the scroll position through it
  // later shows that the list itself survived, since a new one would start at 0.
  auto* list = harness.find<QQuickItem>("list:/servers");
  ASSERT_NE(list, nullptr);
  list->setProperty("contentY", 600);
  router.push("/servers/s1", QVariant::fromValue(server("s1", "Makers")));
  // With a page above the root the first click just goes back, and the list stays at 600. The
  // second click, at the root, scrolls it.
  click("rail-servers");
  EXPECT_TRUE(shown(harness.find("list:/servers"))) << "back to the root page";
  EXPECT_EQ(list->property("contentY").toReal(), 600) << "the same page, not scrolled yet";
  click("rail-servers");
  // Waits because the scroll need not be done when the click returns, and allows half a pixel
  // because the position is a real number.
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return list->property("contentY").toReal() <= 0.5; }, 2000));
}

TEST_F(HomeViewTest, ShortcutsSwitchBranchesAndOpenTheMenuWhichCarriesOutItsHit) {
  show();
  keys(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(router.currentBranch(), 1);
  // There are four destinations, so Ctrl+5 must leave the branch on 1.
  keys(Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(router.currentBranch(), 1);
  keys(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(menu(), nullptr) << "Shift held: no menu";

  keys(Qt::Key_K, Qt::ControlModifier);
  ASSERT_NE(menu(), nullptr);
  // The wide form is a dialog of fixed width near the top of the window; the compact form, tested
  // below, fills it.
  EXPECT_EQ(menu()->width(), 560);
  EXPECT_EQ(menu()->y(), 96);
  EXPECT_TRUE(harness.find<QQuickItem>("command-menu-field")->hasActiveFocus());
  // Rows are numbered by hits from 0, so the third row means that all three conversations of the
  // fixture are listed.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return harness.find("command-menu-row-2") != nullptr; }, 2000))
      << "the recent list";
  keys(Qt::Key_Tab);
  EXPECT_TRUE(harness.find<QQuickItem>("command-menu-field")->hasActiveFocus()) << "Tab stays in the field";
  type("makers");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return harness.find("command-menu-row-2") != nullptr; }, 2000));
  EXPECT_TRUE(harness.find("command-menu-row-0")->findChild<QQuickItem*>());
  // The highlight starts on hit 0, the channel "makers lounge"; the first Down reaches the chat
  // "Makers team" and the second the server "Makers".
  keys(Qt::Key_Down);
  keys(Qt::Key_Down);
  keys(Qt::Key_Return);
  ASSERT_TRUE(menuClosed());
  // Channels, chats, servers: the third hit is the server Makers.
  EXPECT_EQ(workspace.calls.join(";"), "server s1");
  // The menu was opened on branch 1, so carrying out the hit has to change the branch as well as
  // select the server.
  EXPECT_EQ(router.currentBranch(), 2);

  keys(Qt::Key_K, Qt::ControlModifier);
  ASSERT_NE(menu(), nullptr);
  keys(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(menuClosed()) << "the shortcut that opened it closes it";
  // The third round closes with Escape. The branch and the workspace were last changed by the
  // server hit, so a closing key that carried something out would show in the branch.
  keys(Qt::Key_K, Qt::ControlModifier);
  keys(Qt::Key_Escape);
  ASSERT_TRUE(menuClosed());
  EXPECT_EQ(router.currentBranch(), 2) << "closed without a choice: nothing carried out";
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(HomeViewTest, TheMenuButtonInAPaneOpensTheMenuAndCompactWindowsGetThePageForm) {
  show(QSize(400, 720));
  auto* button = harness.find<QQuickItem>("command-menu-button");
  ASSERT_NE(button, nullptr);
  // Emits the button's signal directly, so this checks what the button does and not where it lies
  // in the pane.
  QMetaObject::invokeMethod(button, "clicked");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return menu() != nullptr; }, 2000));
  EXPECT_EQ(menu()->width(), 400);
  EXPECT_EQ(menu()->height(), 720);
  auto* page = harness.find<QQuickItem>("command-menu-page");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isAncestorOf(menu())) << "pushed over the shell, not opened as a dialog";
  EXPECT_TRUE(harness.find<QQuickItem>("command-menu-field")->hasActiveFocus());
  // Nothing in the fixture fits this text and no start entry is offered for it, so the empty
  // message has to appear.
  type("zz");
  EXPECT_EQ(harness.find("command-menu-empty")->property("text").toString(), "Nothing matches.");
  keys(Qt::Key_Escape);
  ASSERT_TRUE(menuClosed());
  // The model reports the menu closed before its items are gone. One more frame lets the page be
  // taken out of the scene.
  frame();
  EXPECT_EQ(menu(), nullptr);

  // The back button closes it too; a hit chosen by a tap is carried out the compact way.
  keys(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return menu() != nullptr; }, 2000));
  click("command-menu-back");
  ASSERT_TRUE(menuClosed());
  keys(Qt::Key_K, Qt::ControlModifier);
  type("grace");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return harness.find("command-menu-row-0") != nullptr; }, 2000));
  // The tapped row is the chat with Grace. In this narrow window it opens as a page of its own,
  // where the wide shell would select it in the chats workspace.
  click("command-menu-row-0");
  ASSERT_TRUE(menuClosed());
  EXPECT_EQ(navigation::topLocationOf(router), "/chat/c1");
  EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();

  // Outside a shell the button does nothing.
  QmlHarness alone;
  // Loads the button as the root of its own scene, with no shell around it to open a menu. The
  // click must neither fail nor reach the model of the fixture.
  ASSERT_NE(alone.loadInline("import Ravok.Features.Home\nCommandMenuButton {}"), nullptr);
  QMetaObject::invokeMethod(alone.root(), "clicked");
  EXPECT_FALSE(model->menuOpen());
}

TEST_F(HomeViewTest, ServerTilesSelectAndOpenTheServersBranchWithNamesAsPlainText) {
  show();
  // The refresh comes when the shell reports its first frame, so it cannot be expected as soon as
  // show() returns.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return serverList.refreshes == 1; }, 2000)) << "after the first frame";
  auto* tile = harness.find<QQuickItem>("rail-server-s2");
  ASSERT_NE(tile, nullptr);
  // The two marks mean different things: the dot is the unread badge of s2, the bar the selection
  // of s1. After the click below the bar has to be on s2.
  EXPECT_TRUE(shown(tile->findChild<QQuickItem*>("server-tile-dot")));
  EXPECT_TRUE(shown(harness.find<QQuickItem>("rail-server-s1")->findChild<QQuickItem*>("server-tile-bar")));
  // Leaves for another branch first, so that the move to branch 2 can only come from the click on
  // the tile.
  click("rail-friends");
  click("rail-server-s2");
  EXPECT_EQ(workspace.calls.join(";"), "server s2");
  EXPECT_EQ(router.currentBranch(), 2);
  EXPECT_TRUE(shown(tile->findChild<QQuickItem*>("server-tile-bar")));
  EXPECT_NE(harness.find("rail-server-join"), nullptr);

  // The hover label is made only while the pointer rests on the tile.
  QTest::mouseMove(harness.window(), QPoint(600, 400));
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return harness.find("hover-label") == nullptr; }, 2000));
  QTest::mouseMove(harness.window(), tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
  // Looks the label up anew at each try, because it does not exist until the pointer has rested.
  // The text must contain the tags as they were typed.
  EXPECT_TRUE(ravok::test::sleepUntil(
      [&] {
        QObject* label = harness.find("hover-label");
        return label && label->property("visible").toBool() &&
               label->property("text").toString() == "Design <b>guild</b>";
      },
      2000))
      << "the server's name";

  // Every text item showing the server's name draws it as plain text.
  keys(Qt::Key_K, Qt::ControlModifier);
  // Brings the name into the menu as well, so the walk below meets it in the results and not just
  // in the hover label.
  type("design");
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return harness.find("command-menu-row-0") != nullptr; }, 2000));
  int named = 0;
  // Walks the visual tree, not the object tree, because items made by a list or a repeater are
  // reached surely through their visual parent.
  QList<QQuickItem*> pending{harness.window()->contentItem()};
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeLast();
    pending += item->childItems();
    // The class is asked for by name, since QQuickText is not part of Qt's public headers.
    // Searching for the tag finds the server's name wherever it is shown, also inside a longer
    // text.
    if (!item->inherits("QQuickText") || !item->property("text").toString().contains("<b>")) continue;
    ++named;
    EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText));
  }
  // Without this the test would pass if the walk met no such text at all.
  EXPECT_GT(named, 0);
  keys(Qt::Key_Escape);
  ASSERT_TRUE(menuClosed());
}

// A compact window docks the call's own strip, when given, above its tabs (so not the lowest bar).
TEST_F(HomeViewTest, TheCompactFrameDocksTheGivenCallStripAboveItsTabs) {
  QObject stripModel;
  // Has to come before show(), because it replaces the model the scene is bound to.
  withCallStrip(stripModel);
  show(QSize(600, 720));
  auto* strip = harness.find<QQuickItem>("given-call-strip");
  ASSERT_NE(strip, nullptr);
  // The strip is made along with the shell and hidden until there is a call, so the pointer found
  // here stays good for the whole test.
  EXPECT_FALSE(strip->isVisible());
  call.set(CallSource::State::active);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return strip->isVisible(); }, 2000));
  EXPECT_FALSE(strip->property("lowest").toBool());
  // The model given in the sources must reach the strip unchanged, as the same object and not a
  // copy or a wrapper.
  EXPECT_EQ(strip->property("model").value<QObject*>(), &stripModel);
  EXPECT_FALSE(harness.find<QQuickItem>("shell-call-strip")->isVisible()) << "no stand-in beside it";
  call.set(CallSource::State::ended);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return !strip->isVisible(); }, 2000));
}

// The voice bar the composition gives stands under the call strip, above the tabs, in place of
// the stand-in.
TEST_F(HomeViewTest, TheCompactFrameDocksTheGivenVoiceBarUnderTheCallStrip) {
  QObject barModel;
  // The bar's view and model are set before withCallStrip() makes the new shell model, so it finds
  // them from the start.
  voice.barModel = &barModel;
  voice.barUrl = QUrl::fromLocalFile(RAVOK_TESTS_DIR "/app/features/home/qml/GivenVoiceBar.qml");
  QObject stripModel;
  withCallStrip(stripModel);
  show(QSize(600, 720));
  auto* bar = harness.find<QQuickItem>("given-voice-bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->property("viewModel").value<QObject*>(), &barModel);
  EXPECT_FALSE(bar->isVisible());
  // The voice fake has no setter that announces a change, so its signal is emitted by hand;
  // call.set() announces its own.
  voice.bar = true;
  call.set(CallSource::State::active);
  emit voice.changed();
  auto* strip = harness.find<QQuickItem>("given-call-strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return bar->isVisible() && strip->isVisible(); }, 2000));
  EXPECT_FALSE(harness.find<QQuickItem>("shell-voice-bar")->isVisible()) << "no stand-in beside it";
  // The column lays out on the next frame.
  const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF()).y(); };
  // Compares the strip's lower edge with the bar's upper edge, so touching is allowed but
  // overlapping is not. The wait is needed because both are visible before the column has placed
  // them.
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return top(strip) + strip->height() <= top(bar); }, 2000))
      << "the call strip above: " << top(strip) << " " << top(bar);
  EXPECT_LT(top(bar), top(harness.find<QQuickItem>("tab-0")));
  // The call goes on, so this checks that the bar can leave by itself.
  voice.bar = false;
  emit voice.changed();
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return !bar->isVisible(); }, 2000));
}

TEST_F(HomeViewTest, TheFurnitureHostClearsThePageByItsHeight) {
  // This host is used without the shell, as for a page that covers it. It shares the router, so
  // the channel route pushed next decides what it may show.
  VoiceBarHostViewModel host(router, &call, &voice);
  router.push("/servers/s1/channels/ch1");
  // Both are set before the view exists and without a signal, so the host must read its sources
  // when it is asked.
  voice.bar = true;
  call.now = CallSource::State::active;
  // The rectangle is the page inside the host. It fills the area it is given, and that area has to
  // shrink when furniture appears below.
  const QByteArray scene = R"(
import QtQuick
import Ravok.Features.Home
VoiceBarHost {
    Rectangle { objectName: "page-content"; anchors.fill: parent; color: "pink" }
}
)";
  QmlHarness view;
  ASSERT_NE(view.loadInline(scene, {{"viewModel", QVariant::fromValue(&host)}}, QSize(800, 600)), nullptr);
  auto* page = view.find<QQuickItem>("voice-bar-host-page");
  EXPECT_TRUE(host.callStripShown());
  EXPECT_TRUE(host.voiceBarShown());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
  const auto furniture = [&] { return view.root()->property("furnitureHeight").toReal(); };
  // Both bars together take 112, which leaves the page 600 - 112 = 488 high, so nothing at its
  // lower edge is covered.
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return furniture() == 112; }, 2000)) << "call strip above voice bar";
  EXPECT_EQ(page->height(), 600 - 112);
  // No voice signal is emitted for this change. The call's signal that follows has to make the
  // host look at both sources again, or the voice bar would keep its share of the height.
  voice.bar = false;
  call.set(CallSource::State::ended);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return furniture() == 0; }, 2000));
  EXPECT_EQ(page->height(), 600);
}

// build/<preset>/view-shots/home-*.png, taken by the features_home_test_shots run.
TEST_F(HomeViewTest, Shots) {
  // Set before the scene loads, so the first picture already shows the shell with voice joined.
  voice.in = true;
  show();
  click("rail-chats");
  QTest::mouseMove(harness.window(), QPoint(600, 400));  // no hover label over the rail
  // The results of the waits in this test are not checked: when one runs out, the picture is taken
  // all the same.
  ravok::test::sleepUntil([&] { return serverList.refreshes == 1; }, 2000);
  stage.shoot(harness, "home-rail");
  keys(Qt::Key_K, Qt::ControlModifier);
  ravok::test::sleepUntil([&] { return harness.find("command-menu-row-2") != nullptr; }, 2000);
  stage.shoot(harness, "home-menu-recent");
  type("ma");
  // The recent chats fill rows 0 to 2, so a fourth row shows that the results for "ma" are in:
  // main-hall, makers lounge, Makers team and Makers.
  ravok::test::sleepUntil([&] { return harness.find("command-menu-row-3") != nullptr; }, 2000);
  // Moves the highlight off the first row, so the picture shows it on a hit other than the one it
  // starts on.
  keys(Qt::Key_Down);
  stage.shoot(harness, "home-menu-dialog");
  keys(Qt::Key_Escape);
  menuClosed();

  // The call's state is set without its signal; the voice signal and the resize come after it, so
  // the compact shell is made with both sources active.
  call.now = CallSource::State::active;
  voice.bar = true;
  emit voice.changed();
  resize(400, 720);
  stage.shoot(harness, "home-tabs");
  keys(Qt::Key_K, Qt::ControlModifier);
  // The menu now has its page form, and the text narrows it to the chat with Grace before the last
  // picture.
  type("grace");
  ravok::test::sleepUntil([&] { return harness.find("command-menu-row-0") != nullptr; }, 2000);
  stage.shoot(harness, "home-menu-page");
  keys(Qt::Key_Escape);
  menuClosed();
}

}  // namespace
}  // namespace ravok::home
