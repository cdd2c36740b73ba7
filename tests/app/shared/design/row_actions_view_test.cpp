/*
 * Drives the menus and sheets of row actions with simulated mouse and key input in a QML scene,
 * and checks where they open, which input still reaches the row, and which entries run. The
 * fixture struct builds two context regions, one with actions and one without, whose children
 * append letters to the object name of counts, while chosen entries land in a list. The tests then
 * follow one order: build the scene, send the input, call settle(), and look the menu up by object
 * name. Press durations are simulated through the fixture's clock, so the length of a hold is
 * exact to the millisecond.
 */
#include <gtest/gtest.h>

#include "overlay_fixture.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::Millis;

namespace {

struct RowActionViews : OverlayFixture {
  int taps = 0;
  int childRightClicks = 0;
  int childMenuKeys = 0;
  // Keys of the entries that ran, in order. A second run of the same entry would show as a
  // duplicate.
  QList<QString> chosen;

  // A row with actions (its button counts taps) and a row without any (its area counts what the
  // region let through).
  void rowsScene(QSize size = QSize(1000, 700), const char* longPress = "true") {
    // The tally is a string, so it records order as well as number: "lkk" is a left click followed
    // by two menu keys. It is cleared here because one test builds the scene many times on the
    // same fixture.
    counts.setObjectName("");
    // ASSERT_NE may stand only in a function returning void. On failure it leaves just this
    // helper, before the actions are filled in, and the calling test goes on.
    ASSERT_NE(
        scene(QByteArray() +
                  "  ContextMenuRegion { objectName: 'region'; x: 20; y: 100; width: 300; height: 44\n"
                  "    opensOnLongPress: " +
                  longPress +
                  "\n"
                  "    rowActions: (region) => driver.actions\n"
                  "    OutlinedButton { objectName: 'row'; text: 'Row'; anchors.fill: parent\n"
                  "      onClicked: counts.objectName = counts.objectName + 't' } }\n"
                  "  ContextMenuRegion { objectName: 'plain-region'; x: 20; y: 200; width: 300; height: 44\n"
                  "    MouseArea { objectName: 'plain'; anchors.fill: parent; acceptedButtons: Qt.AllButtons\n"
                  "      activeFocusOnTab: true; focus: true\n"
                  "      onClicked: (mouse) => counts.objectName = counts.objectName + (mouse.button === "
                  "Qt.RightButton ? 'r' : 'l')\n"
                  "      Keys.onPressed: (event) => { if (event.key === Qt.Key_F10 || event.key === Qt.Key_Menu)\n"
                  "        counts.objectName = counts.objectName + 'k' } } }\n",
              size),
        nullptr);
    // The callback can run after the host is gone, as in the test that tears it down during the
    // fade. That is why harness is checked before the menu is looked up.
    fillActions([this](const QString& key) {
      // Never while the menu is still on screen.
      QQuickItem* menu = harness ? item("row-actions-menu") : nullptr;
      EXPECT_TRUE(!menu || !menu->isVisible());
      chosen << key;
    });
  }
  QString counted() const { return counts.objectName(); }
  // Deferred deletions are delivered before the lookup. A closed menu that is waiting for
  // deleteLater could otherwise still be found by name and count as open.
  QQuickItem* menuList() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item("row-actions-menu");
  }
  // The corner is measured 4 pixels above the list's own origin, so a list at scene y 126 reports
  // 122. Without a menu the result is (-1, -1), which matches none of the positions the tests
  // expect.
  QPointF menuTopLeft() {
    QQuickItem* list = menuList();
    return list ? list->mapToScene(QPointF(0, -4)) : QPointF(-1, -1);
  }
};

// Each case gives a gesture, whether a menu should open, where, and what the children should have
// counted. The last two are checked separately, so a gesture that opens the menu and also taps the
// row fails.
TEST_F(RowActionViews, GesturesOfTheContextRegion) {
  struct Case {
    const char* what;
    std::function<void(RowActionViews&)> gesture;
    bool opens;
    QPointF at;  // where the menu opens, when it does
    const char* counted;
  };
  // The middle of the first region: it spans x 20 to 320 and y 100 to 144. A menu opened under the
  // row therefore starts at (20, 144), which can't be mistaken for one opened at the pointer.
  const QPoint press(120, 122);
  // Builds a right-button press, move and release. Distance 0 is a plain right click. The cases
  // with 17 and 19 enclose the travel limit, and the menu follows the release point: 120 + 17
  // gives x 137.
  const auto drag = [press](int distance) {
    return [press, distance](RowActionViews& f) {
      QTest::mousePress(f.harness->window(), Qt::RightButton, {}, press);
      QTest::mouseMove(f.harness->window(), press + QPoint(distance, 0));
      QTest::mouseRelease(f.harness->window(), Qt::RightButton, {}, press + QPoint(distance, 0));
    };
  };
  // The returned gesture runs long after this call, so it copies what it captures. The child is
  // focused first, because key events go to the item with focus.
  const auto key = [](int key, Qt::KeyboardModifiers modifiers, const char* focus) {
    return [=](RowActionViews& f) {
      f.item(focus)->forceActiveFocus();
      QTest::keyClick(f.harness->window(), Qt::Key(key), modifiers);
    };
  };
  const Case cases[] = {
      {"a right click opens at the release point and taps nothing", drag(0), true, QPointF(120, 122), ""},
      {"a right drag of 17 pixels opens", drag(17), true, QPointF(137, 122), ""},
      {"a right drag of 19 pixels opens nothing", drag(19), false, {}, ""},
      {"a long press opens under the row and its release taps nothing",
       [press](RowActionViews& f) {
         QTest::mousePress(f.harness->window(), Qt::LeftButton, {}, press);
         // Together with the 499 ms case below, this pins the threshold: at 500 the menu opens and
         // the release adds no "t", one millisecond earlier the release is an ordinary tap.
         f.clock.advance(Millis(500));
         QTest::mouseRelease(f.harness->window(), Qt::LeftButton, {}, press);
       },
       true, QPointF(20, 144), ""},
      {"a short press is a tap",
       [press](RowActionViews& f) {
         QTest::mousePress(f.harness->window(), Qt::LeftButton, {}, press);
         f.clock.advance(Millis(499));
         QTest::mouseRelease(f.harness->window(), Qt::LeftButton, {}, press);
       },
       false,
       {},
       "t"},
      {"Shift+F10 opens under the row", key(Qt::Key_F10, Qt::ShiftModifier, "row"), true, QPointF(20, 144), ""},
      {"F10 alone opens nothing", key(Qt::Key_F10, Qt::NoModifier, "row"), false, {}, ""},
      {"Ctrl+Shift+F10 opens nothing", key(Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, "row"), false, {}, ""},
      {"a region without actions passes a right click to its child",
       [](RowActionViews& f) { f.click("plain", Qt::RightButton); },
       false,
       {},
       "r"},
      {"and its left click and menu keys",
       [](RowActionViews& f) {
         // One left click gives "l", then Shift+F10 and the Menu key give one "k" each, hence
         // "lkk". Focus is set before the keys so that the child's own key handler receives them.
         f.click("plain");
         f.item("plain")->forceActiveFocus();
         QTest::keyClick(f.harness->window(), Qt::Key_F10, Qt::ShiftModifier);
         QTest::keyClick(f.harness->window(), Qt::Key_Menu);
       },
       false,
       {},
       "lkk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a new harness and scene, so a menu left open by one gesture can't affect the
    // next. The test framework calls TearDown once more at the end, so it has to cope with
    // repeated calls.
    TearDown();
    harness = std::make_unique<QmlHarness>();
    rowsScene();
    c.gesture(*this);
    settle();
    EXPECT_EQ(menuList() != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(menuTopLeft(), c.at);
    }
    EXPECT_EQ(counted().toStdString(), c.counted);
  }

  // Without long presses, holding the button is just a slow tap.
  TearDown();
  harness = std::make_unique<QmlHarness>();
  rowsScene(QSize(1000, 700), "false");
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, press);
  // 900 ms is well past the 500 that opened the menu above, so only the disabled setting can keep
  // it shut here.
  clock.advance(Millis(900));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, press);
  settle();
  EXPECT_EQ(menuList(), nullptr);
  EXPECT_EQ(counted().toStdString(), "t");
}

TEST_F(RowActionViews, TheMenuOpensLeftwardsNearTheRightEdge) {
  rowsScene();
  // Widen the row so that the pointer can be 100 pixels from the right edge.
  item("region")->setWidth(960);
  // The window is 1000 wide and the expected menu 220. From x 900 it would reach 1120, so it opens
  // leftwards and starts at 680. From 700 it ends at 920, fits, and starts at the pointer.
  for (const auto& [x, left] : {std::pair{900, 900 - 220}, std::pair{700, 700}}) {
    QTest::mouseClick(harness->window(), Qt::RightButton, {}, QPoint(x, 120));
    settle();
    ASSERT_NE(menuList(), nullptr);
    EXPECT_EQ(menuTopLeft().x(), left) << x;
    // Closes the menu so that the next round's right click reaches the row again.
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    settle();
  }
}

TEST_F(RowActionViews, TheChosenEntryRunsAfterTheMenuClosedExactlyOnce) {
  theme.setReducedMotion(false);  // the menu fades out over 100 ms
  rowsScene();
  item("row")->forceActiveFocus();
  QTest::keyClick(harness->window(), Qt::Key_F10, Qt::ShiftModifier);
  // One Down in a freshly opened menu lands on "reply"; further down, one Up lands on "delete".
  // The two runs thus choose different entries and can be told apart in the list.
  QTest::keyClick(harness->window(), Qt::Key_Down);
  QTest::keyClick(harness->window(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(chosen.isEmpty());  // still fading out
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return !chosen.isEmpty(); }, 2000));
  EXPECT_EQ(chosen, QList<QString>{"reply"});

  // The host torn down while the menu fades out: the entry still runs, once.
  item("row")->forceActiveFocus();
  QTest::keyClick(harness->window(), Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(harness->window(), Qt::Key_Up);
  QTest::keyClick(harness->window(), Qt::Key_Return);
  TearDown();
  // Twice the length of the fade, so a second run of the entry would be in the list by now.
  QTest::qWait(200);
  EXPECT_EQ(chosen, (QList<QString>{"reply", "delete"}));
}

TEST_F(RowActionViews, AnOpenSubmenuFollowsItsList) {
  rowsScene();
  item("row")->forceActiveFocus();
  QTest::keyClick(harness->window(), Qt::Key_F10, Qt::ShiftModifier);
  // Three steps down reach the entry that holds the submenu, and Right opens it.
  for (int i = 0; i < 3; ++i) QTest::keyClick(harness->window(), Qt::Key_Down);
  QTest::keyClick(harness->window(), Qt::Key_Right);
  settle();
  auto checkedOf = [this](const char* key) { return item(key)->property("isChecked").toBool(); };
  ASSERT_NE(item("level-none"), nullptr);
  // Every level shows: the submenu is not cut to the height of its entry in the parent menu.
  QQuickItem* submenu = item("row-actions-submenu");
  ASSERT_NE(submenu, nullptr);
  EXPECT_GE(submenu->height(), submenu->property("contentHeight").toReal());
  EXPECT_TRUE(checkedOf("level-mentions"));
  // Changes the list while both menus are open. The check mark must move from one level to the
  // other, and the checks after it make sure that neither menu closed because of the change.
  levels->checkOnly("level-none");  // the current level arrives late
  settle();
  EXPECT_FALSE(checkedOf("level-mentions"));
  EXPECT_TRUE(checkedOf("level-none"));
  EXPECT_NE(menuList(), nullptr);
  EXPECT_TRUE(item("level-none")->isVisible());
}

// Covers the two specs without actions. With no header either, the result is ready immediately and
// no menu appears; with a header, a sheet shows it together with a line saying that there are no
// actions.
TEST_F(RowActionViews, EmptyListsAndAHeaderAlone) {
  rowsScene();
  RowActionsSpec nothing;
  nothing.context = item("row");
  auto empty = presenter.showRowActions(std::move(nothing));
  EXPECT_TRUE(empty.isReady());  // at once, nothing shown
  EXPECT_EQ(menuList(), nullptr);

  RowActionsSpec header;
  header.context = item("row");
  header.parts.header.component = component("StyledText { objectName: 'card-header'; text: 'Ada' }");
  auto shown = presenter.showRowActions(std::move(header));
  settle();
  EXPECT_EQ(menuList(), nullptr);  // a sheet, even on a desktop window
  EXPECT_NE(item("card-header"), nullptr);
  QQuickItem* none = item("row-actions-none");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isVisible());
  EXPECT_EQ(none->property("text").toString(), "No actions available");
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  // Waiting for the result ties the end of the test to the sheet having been closed by Escape.
  ravok::test::await(std::move(shown));
}

TEST_F(RowActionViews, CompactWindowsUseSheetsAndTouchMenus) {
  rowsScene(QSize(600, 800));
  // A long press has no point: the actions sheet, with the submenu entry as a row.
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, QPoint(120, 122));
  clock.advance(Millis(500));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, QPoint(120, 122));
  settle();
  EXPECT_EQ(menuList(), nullptr);
  ASSERT_NE(item("level"), nullptr);
  EXPECT_GE(item("level")->height(), 48);
  click("level");  // closes it and opens the submenu's sheet, titled with the entry's label
  QQuickItem* title = item("section-label-text");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), "LEVEL");
  // "reply" belongs to the first sheet, so its absence shows that the submenu's sheet replaced
  // that one instead of lying on top of it.
  EXPECT_EQ(item("reply"), nullptr);
  click("level-none");
  EXPECT_EQ(chosen, QList<QString>{"level-none"});

  // The overflow button's menu: 48-pixel entries on a compact window.
  RowActionsSpec setup;
  setup.context = item("row");
  setup.actions = driver.actions()->actions();
  // Asks for a menu directly. It appears as one even on this 600-pixel window, where the long
  // press above led to a sheet.
  auto shown = presenter.showActionsMenu(std::move(setup));
  settle();
  ASSERT_NE(menuList(), nullptr);
  EXPECT_EQ(item("reply")->height(), 48);
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ravok::test::await(std::move(shown));
}

}  // namespace
