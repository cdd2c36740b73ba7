// The thread's touch gestures in a window: swiping a message to reply (phones only, fingers only)
// and the keyboard dismissed by a finger's tap or scroll on the thread.

#include <gtest/gtest.h>
#include <QPointingDevice>
#include <QSignalSpy>

#include "overlay_fixture.h"
#include "shared/design/thread/touch_gesture_items.h"

using namespace ravok::design;
using namespace ravok::design::test;

namespace {

struct TouchViews : OverlayFixture {
  QPointingDevice* touch = QTest::createTouchDevice();

  // Waits for a drawn frame, where the window hands on the finger's moves it gathered meanwhile.
  void frame() {
    QSignalSpy swapped(harness->window(), &QQuickWindow::frameSwapped);
    harness->window()->update();
    swapped.wait(1000);
    settle();
  }
  // A finger's drag from `from`, moved by `steps` in turn, lifted where it ends.
  void fingerDrag(QPoint from, const QList<QPoint>& steps, bool lift = true) {
    QTest::touchEvent(harness->window(), touch).press(0, from);
    settle();
    QPoint at = from;
    for (const QPoint step : steps) {
      at += step;
      QTest::touchEvent(harness->window(), touch).move(0, at);
      frame();
    }
    if (lift) {
      QTest::touchEvent(harness->window(), touch).release(0, at);
      settle();
    }
  }
};

// Messages in a vertical list (taller than the view), each in a SwipeToReply that replies for the
// first two.
const char* kMessages =
    "  ListView { objectName: 'list'; x: 20; y: 20; width: 600; height: 400; model: 10\n"
    "    delegate: SwipeToReply { id: message; required property int index; objectName: 'swipe-' + index\n"
    "      width: 600; height: 100; replies: index < 2\n"
    "      onReply: driver.answer('reply ' + index + (driver.done ? ' again' : ''))\n"
    "      Rectangle { objectName: 'bubble-' + message.index; width: 600; height: 100; color: 'gainsboro'\n"
    "        MouseArea { anchors.fill: parent } } } }\n";

TEST_F(TouchViews, SwipeToReplyOnPhonesWithAFingerOnly) {
  AppTheme phone{clock, TargetPlatform::android};
  phone.setReducedMotion(true);
  AppTheme::install(&phone);
  ASSERT_NE(scene(kMessages), nullptr);
  auto* first = harness->find<SwipeToReplyArea>("swipe-0");
  ASSERT_NE(first, nullptr);
  const QPoint start = centre("swipe-0") + QPoint(200, 0);
  const auto glyph = [&]() { return first->findChild<QQuickItem*>("swipe-reply-glyph"); };
  // 20 pixels claim the drag (past the slop of 18), which do not count; then 60: no reply.
  fingerDrag(start, {{-20, 0}, {-30, 0}, {-30, 0}}, false);
  EXPECT_TRUE(first->dragging());
  EXPECT_NEAR(first->distance(), 60, 1e-9);
  EXPECT_TRUE(glyph()->isVisible());
  EXPECT_EQ(glyph()->property("color").value<QColor>(), phone.colors()->set().inkSoft);
  QTest::touchEvent(harness->window(), touch).release(0, start + QPoint(-80, 0));
  settle();
  EXPECT_FALSE(driver.done);
  EXPECT_EQ(first->distance(), 0);
  EXPECT_FALSE(glyph()->isVisible());
  // Past 64 and back under it before letting go: no reply.
  fingerDrag(start, {{-20, 0}, {-70, 0}, {10, 0}});
  EXPECT_FALSE(driver.done);
  // At 70 it replies once, the glyph in accent; the pull stops at 88 however far the finger goes.
  fingerDrag(start, {{-20, 0}, {-70, 0}}, false);
  EXPECT_EQ(glyph()->property("color").value<QColor>(), phone.colors()->set().accent);
  QTest::touchEvent(harness->window(), touch).move(0, start + QPoint(-400, 0));
  frame();
  EXPECT_NEAR(first->distance(), 88, 1e-9);
  QTest::touchEvent(harness->window(), touch).release(0, start + QPoint(-400, 0));
  settle();
  EXPECT_EQ(driver.result, "reply 0");
  // A rightward or vertical drag never starts the swipe, and a message without a reply has none.
  driver.done = false;
  fingerDrag(start, {{40, 0}, {40, 0}, {40, 0}});
  fingerDrag(centre("swipe-1"), {{0, -30}, {-90, -2}, {-90, 0}});
  fingerDrag(centre("swipe-2"), {{-30, 0}, {-90, 0}});
  EXPECT_FALSE(driver.done) << driver.result.toStdString();
  // The mouse never swipes.
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, start);
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(harness->window(), start - QPoint(step * 20, 0));
  EXPECT_EQ(first->distance(), 0);
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, start - QPoint(160, 0));
  settle();
  EXPECT_FALSE(driver.done);
  // On a desktop platform, not even a finger.
  harness.reset();
  AppTheme::install(&theme);
  harness = std::make_unique<ravok::test::QmlHarness>();
  ASSERT_NE(scene(kMessages), nullptr);
  first = harness->find<SwipeToReplyArea>("swipe-0");
  fingerDrag(start, {{-20, 0}, {-90, 0}}, false);
  EXPECT_EQ(first->distance(), 0);
  QTest::touchEvent(harness->window(), touch).release(0, start + QPoint(-110, 0));
  settle();
  EXPECT_FALSE(driver.done);
}

// A thread (a flickable list) wrapped in the dismissal, under a composer's field.
const char* kThread =
    "  Column { x: 20; y: 20; width: 600\n"
    "    ThreadKeyboardDismissal { objectName: 'dismissal'; width: 600; height: 400\n"
    "      ListView { objectName: 'list'; anchors.fill: parent; model: 40\n"
    "        delegate: Rectangle { required property int index; width: 600; height: 60\n"
    "          color: index % 2 ? 'white' : 'gainsboro' } } }\n"
    "    TextInput { objectName: 'composer'; width: 600; height: 40; font: AppTheme.text.body.font; text: 'draft' } "
    "}\n";

TEST_F(TouchViews, AFingerTapOrScrollHidesTheKeyboardAHoldOrTheMouseDoesNot) {
  ASSERT_NE(scene(kThread), nullptr);
  QQuickItem* composer = item("composer");
  const auto typing = [&] {
    composer->forceActiveFocus();
    settle();
    return composer->hasActiveFocus();
  };
  const QPoint at = centre("list");
  ASSERT_TRUE(typing());
  // A tap.
  QTest::touchEvent(harness->window(), touch).press(0, at);
  settle();
  QTest::touchEvent(harness->window(), touch).release(0, at);
  settle();
  EXPECT_FALSE(composer->hasActiveFocus());
  // Held for half a second: a long press keeps the keyboard up.
  ASSERT_TRUE(typing());
  QTest::touchEvent(harness->window(), touch).press(0, at);
  settle();
  clock.advance(ravok::Millis(500));
  QTest::touchEvent(harness->window(), touch).release(0, at);
  settle();
  EXPECT_TRUE(composer->hasActiveFocus());
  // A scroll hides it once the finger has gone more than 18 pixels, before it lifts.
  fingerDrag(at, {{0, -10}, {0, -8}}, false);
  EXPECT_TRUE(composer->hasActiveFocus());
  QTest::touchEvent(harness->window(), touch).move(0, at + QPoint(0, -40));
  frame();
  EXPECT_FALSE(composer->hasActiveFocus());
  QTest::touchEvent(harness->window(), touch).release(0, at + QPoint(0, -40));
  settle();
  // The mouse, clicking or dragging, never does.
  ASSERT_TRUE(typing());
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, at);
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, at);
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(harness->window(), at - QPoint(0, step * 10));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, at - QPoint(0, 60));
  settle();
  EXPECT_TRUE(composer->hasActiveFocus());
}

}  // namespace
