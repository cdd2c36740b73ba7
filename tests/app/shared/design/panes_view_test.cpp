/*
 * Drives pane headers, context panes and their headings through live QML scenes and checks what
 * the user would notice: a raised header, an opened title menu, where focus goes, a pane sliding
 * in. Each test loads a scene from a QML string, finds items by objectName, sends input or sets
 * properties, and reads the result back, mostly after settling. Tests that need several set-ups in
 * one body call TearDown and build a new harness before loading the scene again.
 */
#include <gtest/gtest.h>
#include <QAccessible>

#include "overlay_fixture.h"

using namespace ravok::design;
using namespace ravok::design::test;

namespace {

struct PaneViews : OverlayFixture {
  QQuickItem* menu() {
    // A closed menu may still be waiting for its deferred deletion, and the lookup below could
    // then find it and report it as open. Delivering those deletions first means only a live menu
    // is found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item("row-actions-menu");
  }
  bool raised(const char* header) { return item(header)->property("raised").toBool(); }
  // Sets contentY directly instead of using a wheel or flick, so the position is exact and has no
  // momentum. Settling lets the header react before the caller reads it.
  void scrollTo(const char* list, qreal contentY) {
    item(list)->setProperty("contentY", contentY);
    settle();
  }
};

// A chat pane with its header, an ordinary list, a reversed thread, a multi-line field and a
// docked context pane beside them with a list of its own.
constexpr const char* kPaneScene = R"(
  Component { id: line; Rectangle { width: 200; height: 30; color: 'transparent' } }
  PaneScope { objectName: 'main'; width: 900; height: 500
    PaneHeader { objectName: 'header'; width: 660; title: 'General' }
    ListView { objectName: 'list'; y: 56; width: 200; height: 300; model: 100; delegate: line
      PaneScope.tracks: true }
    ListView { objectName: 'thread'; x: 220; y: 56; width: 200; height: 300; model: 100; delegate: line
      verticalLayoutDirection: ListView.BottomToTop; PaneScope.tracks: true }
    Flickable { objectName: 'field'; x: 440; y: 56; width: 200; height: 60; contentHeight: edit.height
      PaneScope.tracks: true
      TextEdit { id: edit; width: 200; font: AppTheme.text.body.font; text: 'one\ntwo\nthree\nfour\nfive\nsix\nseven\neight' } }
    ContextPane { objectName: 'pane'; x: 660; height: 500; docked: true
      ContextPaneHeading { objectName: 'heading'; width: 240; title: 'Group info' }
      ListView { objectName: 'side'; y: 56; width: 240; height: 300; model: 100; delegate: line
        PaneScope.tracks: true } }
  }
)";

TEST_F(PaneViews, HeaderRisesOnlyForTheListsOfItsOwnPane) {
  ASSERT_NE(scene(kPaneScene), nullptr);
  QQuickItem* hairline = item("header")->findChild<QQuickItem*>("pane-header-hairline");
  EXPECT_FALSE(raised("header"));
  EXPECT_EQ(hairline->property("color").value<QColor>().alpha(), 0);

  // The top is read from the list rather than assumed to be 0. One pixel past it is already enough
  // to raise the header and colour its hairline.
  const qreal top = item("list")->property("contentY").toReal();
  scrollTo("list", top + 1);
  EXPECT_TRUE(raised("header"));
  EXPECT_EQ(hairline->property("color").value<QColor>().rgba(), DesignColors::light().line);
  scrollTo("list", top);
  EXPECT_FALSE(raised("header"));

  // The thread opens at its newest message; scrolling it while older ones lie above raises the
  // header, and it lowers when the oldest reaches the top.
  QQuickItem* thread = item("thread");
  // A bottom-to-top list grows towards smaller contentY, so newest - 10 scrolls towards older
  // rows. The rows come to 100 * 30 = 3000 pixels in a view of 300, so there is plenty to scroll.
  const qreal newest = thread->property("contentY").toReal();
  scrollTo("thread", newest - 10);
  EXPECT_TRUE(raised("header"));
  // The end is the last index, which this layout puts at the top, so nothing lies above the view
  // any more.
  QMetaObject::invokeMethod(thread, "positionViewAtEnd");
  settle();
  EXPECT_FALSE(raised("header"));
  // This is the position the thread opened at, when the header was still lowered; arriving here by
  // scrolling raises it.
  scrollTo("thread", newest);
  EXPECT_TRUE(raised("header"));
  // The list already rests at its top, so it must leave and return to report a change. Its return
  // lowers the header although the thread still has rows above, so the list scrolled last decides.
  scrollTo("list", top + 5);
  scrollTo("list", top);
  // An assertion, because the checks below prove nothing unless the header starts out lowered.
  ASSERT_FALSE(raised("header"));

  // Neither the side pane's list nor a multi-line field beside the list moves the header...
  scrollTo("side", item("side")->property("contentY").toReal() + 40);
  scrollTo("field", 30);
  EXPECT_FALSE(raised("header"));
  // ...while the side pane's own heading follows its list.
  EXPECT_TRUE(
      item("heading")->findChild<QQuickItem*>("pane-header-hairline")->parentItem()->property("raised").toBool());
}

// Three headers share the same actions: the first opens them by tap and right click, the second by
// right click only, and the third gives the tap to its door and keeps the right click for the
// menu.
TEST_F(PaneViews, TitleMenuByTapByRightClickAndBesideATitleDoor) {
  ASSERT_NE(
      scene("  Column { width: 600\n"
            "    PaneHeader { objectName: 'menu-header'; width: 600; title: 'Lounge'; titleMenuOnTap: true\n"
            "      titleMenu: driver.actions }\n"
            "    PaneHeader { objectName: 'right-only'; width: 600; title: 'Lounge'; titleMenu: driver.actions }\n"
            "    PaneHeader { objectName: 'door-header'; width: 600; title: 'Ada'; titleDoor: true\n"
            "      titleMenuOnTap: true; titleMenu: driver.actions\n"
            "      onTitleTapped: counts.objectName = counts.objectName + 'door;' }\n"
            "  }\n"),
      nullptr);
  // The callback is empty because no row is picked here; only whether the menu opens matters.
  fillActions([](const QString&) {});
  // Aims 10 pixels in from the left of the title and halfway down it, so even a short title is
  // hit, and maps the point to the scene coordinates that the window's mouse events use.
  auto titleOf = [this](const char* header) {
    QQuickItem* area = item(header)->findChild<QQuickItem*>("pane-header-title-text");
    return area->mapToScene(QPointF(10, area->height() / 2)).toPoint();
  };
  // Notes whether a menu is up before pressing Escape, so each check leaves no menu open for the
  // next. The answer is a sentence, so a failed comparison names its case.
  auto opened = [this](const char* what) {
    settle();
    const bool open = menu() != nullptr;
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    settle();
    return open ? std::string(what) + " opens" : std::string(what) + " stays closed";
  };
  // Tests for existence, not visibility: a header without the tap menu must not create a chevron
  // at all.
  auto chevron = [this](const char* header) {
    return item(header)->findChild<QQuickItem*>("pane-header-chevron") != nullptr;
  };

  EXPECT_NE(item("menu-header")->findChild<QQuickItem*>("pane-header-title-menu"), nullptr);
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, titleOf("menu-header"));
  EXPECT_EQ(opened("tap"), "tap opens");
  QTest::mouseClick(harness->window(), Qt::RightButton, {}, titleOf("menu-header"));
  EXPECT_EQ(opened("right click"), "right click opens");
  EXPECT_TRUE(chevron("menu-header"));

  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, titleOf("right-only"));
  EXPECT_EQ(opened("tap without titleMenuOnTap"), "tap without titleMenuOnTap stays closed");
  QTest::mouseClick(harness->window(), Qt::RightButton, {}, titleOf("right-only"));
  EXPECT_EQ(opened("right click without titleMenuOnTap"), "right click without titleMenuOnTap opens");
  EXPECT_FALSE(chevron("right-only"));

  EXPECT_NE(item("door-header")->findChild<QQuickItem*>("pane-header-title-door"), nullptr);
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, titleOf("door-header"));
  EXPECT_EQ(opened("tap on a door"), "tap on a door stays closed");
  // The handler appends to the name, so a single 'door;' also shows that the tap was reported
  // once.
  EXPECT_EQ(counts.objectName().toStdString(), "door;");
  QTest::mouseClick(harness->window(), Qt::RightButton, {}, titleOf("door-header"));
  EXPECT_EQ(opened("right click on a door"), "right click on a door opens");
  EXPECT_TRUE(chevron("door-header"));
}

// A chat header whose info action opens a context pane; `docked` and whether the action shows
// as active come from the test.
constexpr const char* kContextScene = R"(
  property bool paneDocked: false
  property bool marksActive: true
  PaneHeader { objectName: 'chat-header'; width: 700; title: 'Friends'
    HeaderAction { objectName: 'info'; glyph: 'info_outline'; tooltip: 'Info'; active: holder.active && marksActive
      onClicked: holder.active = true }
    HeaderAction { objectName: 'call'; glyph: 'call'; tooltip: 'Call' } }
  Loader { id: holder; objectName: 'holder'; x: 460; y: 56; height: 400; active: false
    sourceComponent: ContextPane { height: 400; docked: paneDocked; onCloseRequested: holder.active = false
      ContextPaneHeading { objectName: 'heading'; width: 240; title: 'Group info' } } }
  ContextPaneHeading { objectName: 'outside'; y: 460; width: 300; title: 'Not in a pane' }
)";

TEST_F(PaneViews, EscapeClosesAFloatingPaneAndFocusReturnsToTheActiveAction) {
  // One row of the table below. A null focusAfter means that the new focus is not fixed, only that
  // it must not be the info action.
  struct Case {
    const char* what;
    bool docked;
    bool marksActive;
    bool closes;
    const char* focusAfter;
  };
  const Case cases[] = {
      {"floating, opened from the active info action", false, true, true, "info"},
      {"docked: Escape does nothing", true, true, false, "heading"},
      {"no active action: focus is left to Qt", false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    // Drops the previous case's window and scene. The test framework calls TearDown once more at
    // the end, so it has to stand repeated calls.
    TearDown();
    harness = std::make_unique<QmlHarness>();
    QObject* root = scene(kContextScene);
    ASSERT_NE(root, nullptr);
    // Both properties are set before the loader becomes active, so the pane is created with them.
    root->setProperty("paneDocked", c.docked);
    root->setProperty("marksActive", c.marksActive);
    // The info action holds the focus and is pressed by keyboard in each case, including the one
    // that does not mark it active. Focus is not expected back there, so having had it before is
    // not enough.
    item("info")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(harness->window(), Qt::Key_Space);
    settle();
    ASSERT_TRUE(item("holder")->property("active").toBool()) << c.what;
    EXPECT_EQ(focused().toStdString(), "heading") << c.what;  // the heading takes focus as the pane opens
    EXPECT_TRUE(item("context-pane-close")->isVisible()) << c.what;
    // Only a floating pane casts a shadow.
    EXPECT_EQ(item("holder")->findChild<QQuickItem*>("context-pane-shadow")->isVisible(), !c.docked) << c.what;

    QTest::keyClick(harness->window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(!item("holder")->property("active").toBool(), c.closes) << c.what;
    if (c.focusAfter) {
      EXPECT_EQ(focused().toStdString(), c.focusAfter) << c.what;
    } else {
      EXPECT_NE(focused().toStdString(), "info") << c.what;
    }
  }
  // Outside a pane a heading has no Close button and takes no focus.
  EXPECT_FALSE(item("outside")->findChild<QQuickItem*>("context-pane-close")->isVisible());
  EXPECT_FALSE(item("outside")->hasActiveFocus());
}

TEST_F(PaneViews, PaneSlidesInUnlessAnimationsAreOff) {
  for (bool reduced : {true, false}) {
    TearDown();
    harness = std::make_unique<QmlHarness>();
    // Set before the scene loads, because the slide starts as the pane is created.
    theme.setReducedMotion(reduced);
    ASSERT_NE(scene("  ContextPane { objectName: 'pane'; height: 300 }\n"), nullptr);
    QQuickItem* frame = item("context-pane-frame");
    if (reduced) {
      EXPECT_EQ(frame->x(), 0);  // at its place at once
    } else {
      EXPECT_GT(frame->x(), 0);  // still sliding in from the right
      // Polls for up to two seconds instead of assuming how long the slide takes.
      EXPECT_TRUE(QTest::qWaitFor([&] { return frame->x() == 0; }, 2000));
    }
  }
  // The last pass leaves animations on, so reduced motion is switched back on.
  theme.setReducedMotion(true);
}

TEST_F(PaneViews, HeadingRingOnlyForKeyboardFocus) {
  ASSERT_NE(scene(kContextScene), nullptr);
  QQuickItem* outside = item("outside");
  QQuickItem* ring = outside->findChild<QQuickItem*>("context-pane-heading-focus");
  outside->forceActiveFocus(Qt::MouseFocusReason);
  settle();
  EXPECT_FALSE(ring->isVisible());
  // Focus has to go elsewhere first: the heading already holds it from the mouse step, and only
  // taking it anew brings in Tab as the reason.
  item("call")->forceActiveFocus(Qt::TabFocusReason);
  outside->forceActiveFocus(Qt::TabFocusReason);
  settle();
  EXPECT_TRUE(ring->isVisible());
}

}  // namespace
