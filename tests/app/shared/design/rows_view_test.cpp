/*
 * Shows rows, a role tag and status dots in a QML scene and checks what pointer, touch and
 * keyboard input changes on them. The parts of a row are found by object name inside that row, and
 * their visibility, position, size and colour are read from the live items. Verbs and menu entries
 * append to the object name of counts, so one string tells which of them ran. Input is followed by
 * settle() or a timed wait before effects that appear later are checked.
 */
#include <gtest/gtest.h>
#include <QPointingDevice>

#include "overlay_fixture.h"
#include "shared/design/widgets/pane_scope.h"
#include "support/task_helpers.h"

using namespace ravok::design;
using namespace ravok::design::test;

namespace {

struct RowViews : OverlayFixture {
  // Three rows: a dense one with a menu and hover verbs but no tap, a roomy one with hover verbs,
  // and a dense one with neither menu nor tap.
  void rowsScene() {
    // A hover verb appends "R" and a menu entry appends its own key, so the string tells the two
    // sources apart. The column starts at (20, 20) and is 500 wide, which the position checks
    // below rely on.
    ASSERT_NE(scene("  RowActionList { id: verbs\n"
                    "    Component.onCompleted: add({ label: 'Reply', icon: 'reply', key: 'hover-reply',\n"
                    "      selected: () => counts.objectName = counts.objectName + 'R' }) }\n"
                    "  Column { x: 20; y: 20; width: 500\n"
                    "    DesignRow { objectName: 'dense'; width: 500; dense: true; title: 'Ada'; subtitle: 'hi'\n"
                    "      actions: driver.actions; hoverActions: verbs; trailing: StyledText { text: '12:30' } }\n"
                    "    DesignRow { objectName: 'roomy'; width: 500; title: 'Grace'; hoverActions: verbs\n"
                    "      tappable: true; trailing: StyledText { text: '12:30' } }\n"
                    "    DesignRow { objectName: 'inert'; width: 500; dense: true; title: 'Nobody' }\n"
                    "  }\n"),
              nullptr);
    fillActions([this](const QString& key) { counts.setObjectName(counts.objectName() + key); });
  }
  // Searches below one row only, because each row names its parts alike and a search of the whole
  // scene could return another row's title. The row itself must exist; a part that was not created
  // gives null.
  QQuickItem* inside(const char* row, const char* name) {
    return item(row)->findChild<QQuickItem*>(QString::fromLatin1(name));
  }
  // False both when the row has no strip and when its strip is hidden, so it doesn't matter which
  // way a row goes without one.
  bool stripShown(const char* row) {
    QQuickItem* strip = inside(row, "row-hover-actions");
    return strip && strip->isVisible();
  }
  // Pending deletions are carried out first, otherwise a menu that has just closed might still be
  // found.
  QQuickItem* menu() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item("row-actions-menu");
  }
};

TEST_F(RowViews, HoverStripForAMouseOnDenseRowsOnly) {
  rowsScene();
  // Position and title width are taken before the pointer arrives, to show afterwards that the
  // strip covers the trailing element without moving the layout.
  QQuickItem* trailing = inside("dense", "design-row-trailing");
  const QPointF trailingAt = trailing->mapToScene({});
  const qreal titleWidth = inside("dense", "design-row-title")->width();

  QTest::mouseMove(harness->window(), centre("dense"));
  settle();
  ASSERT_TRUE(stripShown("dense"));
  EXPECT_EQ(trailing->opacity(), 0);                // faded at once (reduced motion)...
  EXPECT_EQ(trailing->mapToScene({}), trailingAt);  // ...but still in its place
  EXPECT_EQ(inside("dense", "design-row-title")->width(), titleWidth);
  EXPECT_TRUE(inside("dense", "design-row-tint")->isVisible());  // actions and no tap still tint
  // The strip ends at the row's right inset; its glyph runs the verb.
  QQuickItem* strip = inside("dense", "row-hover-actions");
  // The column's 20 plus the row's 500, less the inset of 16, puts the end of the strip at 504.
  EXPECT_EQ(strip->mapToScene({strip->width(), 0}).x(), 20 + 500 - 16);
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, centre("hover-reply"));
  settle();
  EXPECT_EQ(counts.objectName().toStdString(), "R");

  // Leaving the dense row has to undo the hover: its strip goes and its trailing element returns
  // to full opacity.
  QTest::mouseMove(harness->window(), centre("roomy"));
  settle();
  EXPECT_FALSE(stripShown("dense"));
  EXPECT_EQ(trailing->opacity(), 1);
  EXPECT_FALSE(stripShown("roomy"));  // a roomy row has no strip, and keeps its trailing element
  EXPECT_EQ(inside("roomy", "design-row-trailing")->opacity(), 1);

  // A touch pointer never hovers, even on a dense row.
  QTest::mouseMove(harness->window(), centre("inert"));
  settle();
  QPointingDevice* touch = QTest::createTouchDevice();
  // The temporary touch sequence sends its event when it is destroyed at the end of the statement.
  // The strip is checked both while the finger is down and after it lifts.
  QTest::touchEvent(harness->window(), touch).press(0, centre("dense"));
  settle();
  EXPECT_FALSE(stripShown("dense"));
  QTest::touchEvent(harness->window(), touch).release(0, centre("dense"));
  settle();
  EXPECT_FALSE(stripShown("dense"));
}

TEST_F(RowViews, ACutShortTitleShowsWholeOnARestOfThePointer) {
  ASSERT_NE(scene("  Column { x: 20; y: 60; width: 160\n"
                  "    DesignRow { objectName: 'long'; width: 160; dense: true; wholeTitleOnHover: true\n"
                  "      title: 'announcements-and-everything-else' }\n"
                  "    DesignRow { objectName: 'short'; width: 160; dense: true; wholeTitleOnHover: true\n"
                  "      title: 'general' }\n"
                  "    DesignRow { objectName: 'narrow'; width: 160; dense: true\n"
                  "      title: 'announcements-and-everything-else' }\n"
                  "  }\n"),
            nullptr);
  // Gives an empty string when the label doesn't exist and when it exists but is hidden, so the
  // checks need not tell these apart.
  const auto labelShown = [this] {
    QObject* label = harness->find<QObject>("hover-label");
    return label && label->property("visible").toBool() ? label->property("text").toString() : QString();
  };
  // Names that fit, and lists that do not ask for it, never show one.
  for (const char* row : {"short", "narrow"}) {
    QTest::mouseMove(harness->window(), centre(row));
    // Nothing is expected to happen here, so there is no condition to wait for: the pointer simply
    // rests for 900 ms to give a wrong label time to appear.
    QTest::qWait(900);
    EXPECT_EQ(labelShown(), "") << row;
  }
  QTest::mouseMove(harness->window(), centre("long"));
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return !labelShown().isEmpty(); }, 3000));
  EXPECT_EQ(labelShown(), "announcements-and-everything-else");
  // Moving to a title that fits must also take the label away again.
  QTest::mouseMove(harness->window(), centre("short"));
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return labelShown().isEmpty(); }, 3000));
}

TEST_F(RowViews, RightClickOpensTheMenuOfARowWithActionsAndNoTap) {
  rowsScene();
  // 100 pixels left of the middle, at x 170. A menu placed at the row's centre or corner would
  // fail the position check below.
  const QPoint at = centre("dense") + QPoint(-100, 0);
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(inside("dense", "design-row-tint")->isVisible());  // the press tint
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, at);
  settle();
  EXPECT_EQ(menu(), nullptr);  // a plain click does nothing
  // An empty string shows that the click ran neither a verb nor a menu entry.
  EXPECT_EQ(counts.objectName().toStdString(), "");

  QTest::mouseClick(harness->window(), Qt::RightButton, {}, at);
  settle();
  ASSERT_NE(menu(), nullptr);
  // The list lies 4 pixels below the menu's top edge, so the corner is read at -4 before it is
  // compared with the pointer.
  EXPECT_EQ(menu()->mapToScene({0, -4}).toPoint(), at);  // at the pointer
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(menu(), nullptr);

  // The hover strip's "More" opens the same menu, without a position (under the row).
  QTest::mouseMove(harness->window(), centre("dense"));
  settle();
  // The pointer has to rest on the row first, because this button is part of the strip that
  // appears on hover.
  click("row-hover-overflow");
  ASSERT_NE(menu(), nullptr);
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  settle();

  // The menu key while the row has the focus opens it too.
  item("dense")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(harness->window(), Qt::Key_Menu);
  settle();
  ASSERT_NE(menu(), nullptr);
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  settle();

  QTest::mouseClick(harness->window(), Qt::RightButton, {}, centre("inert"));
  settle();
  EXPECT_EQ(menu(), nullptr);  // neither actions nor tap: nothing
  // Hovering gives no tint either, unlike the dense row, which has actions and so tints without
  // being tappable.
  QTest::mouseMove(harness->window(), centre("inert"));
  settle();
  EXPECT_FALSE(inside("inert", "design-row-tint")->isVisible());
}

TEST_F(RowViews, SelectedFocusedRowShowsGroundBarAndRing) {
  ASSERT_NE(scene("  DesignRow { objectName: 'row'; x: 20; y: 20; width: 400; dense: true; title: 'Ada'\n"
                  "    selected: true; tappable: true; divider: true\n"
                  "    onTapped: (modifiers) => counts.objectName = 'tapped' + modifiers }\n"),
            nullptr);
  // The Tab reason marks the focus as coming from the keyboard, which is the case the ring is
  // checked for.
  item("row")->forceActiveFocus(Qt::TabFocusReason);
  settle();
  EXPECT_EQ(inside("row", "design-row-ground")->property("color").value<QColor>().rgba(),
            DesignColors::light().accentSoft);
  EXPECT_TRUE(inside("row", "design-row-bar")->isVisible());
  EXPECT_TRUE(inside("row", "design-row-focus")->isVisible());
  // 52 and 32 are the divider start and height of a dense row without a subtitle, here read from
  // the laid-out item.
  EXPECT_EQ(inside("row", "design-row-divider")->x(), 52);
  EXPECT_EQ(item("row")->height(), 32);
  QTest::keyClick(harness->window(), Qt::Key_Return);  // Enter runs the tap like a click
  // The handler appends the modifiers it was given, so the 0 shows that Return arrived with no
  // modifier held.
  EXPECT_EQ(counts.objectName().toStdString(), "tapped0");
}

TEST_F(RowViews, RoleTagAndStatusDot) {
  ASSERT_NE(scene("  Row { RoleTag { objectName: 'tag'; name: 'Moderator' }\n"
                  "    StatusDot { objectName: 'dot'; diameter: 10 }\n"
                  "    StatusDot { objectName: 'red'; diameter: 10; dotColor: 'red' } }\n"),
            nullptr);
  EXPECT_EQ(item("tag")->property("color").value<QColor>().rgba(), DesignColors::light().tagSoft);
  EXPECT_EQ(item("dot")->width(), 10);
  // Without a colour of its own the dot takes the theme's accent; the red dot below shows that a
  // given colour wins.
  EXPECT_EQ(item("dot")->property("color").value<QColor>().rgba(), DesignColors::light().accent);
  EXPECT_EQ(item("red")->property("color").value<QColor>(), QColor("red"));
}

}  // namespace
