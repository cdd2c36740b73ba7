/*
 * Plays whole drags into a PhotoGesture, from start through moves to end, and reads back its
 * offset, scale, pan and `dismissed` signal. At normal size a drag pulls the photo towards
 * dismissal; once zoomed in, the same moves pan it instead.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "shared/threads/photo_gesture.h"

namespace ravok::chats {
namespace {

struct Drag {
  bool touch;
  qreal distance;
  qreal speed;
  bool dismisses;
};

// Touch drags dismiss past 120 px or when flung down faster than 700 px/s; others spring back;
// a mouse never dismisses.
TEST(PhotoGestureTest, SwipeToDismiss) {
  // Both limits are exclusive: 120 px at 700 px/s springs back, while 40 px at 701 goes by speed
  // alone.
  const Drag drags[] = {
      {true, 100, 100, false},   {true, 130, 100, true},  {true, 40, 701, true},
      {true, -200, -900, false}, {true, 120, 700, false}, {false, 300, 2000, false},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(testing::Message() << d.touch << " " << d.distance << " " << d.speed);
    PhotoGesture gesture;
    QSignalSpy dismissed(&gesture, &PhotoGesture::dismissed);
    gesture.start(1, d.touch);
    // The sideways steps, 25 and -5, add up to 20 and must leave no trace in the offset.
    gesture.move(1, 25, d.distance / 2);
    gesture.move(1, -5, d.distance / 2);
    if (d.touch) {
      EXPECT_EQ(gesture.offset(), QPointF(0, d.distance)) << "follows the finger, vertically only";
      EXPECT_LT(gesture.backdrop(), 1);
    }
    gesture.end(d.speed);
    EXPECT_EQ(dismissed.count(), d.dismisses ? 1 : 0);
    EXPECT_FALSE(gesture.dragging());
    if (!d.dismisses) {
      EXPECT_EQ(gesture.offset(), QPointF()) << "springs back";
    }
  }
}

TEST(PhotoGestureTest, ZoomedInADragPansAndASecondFingerCancels) {
  PhotoGesture gesture;
  QSignalSpy dismissed(&gesture, &PhotoGesture::dismissed);
  gesture.zoomBy(20);
  EXPECT_EQ(gesture.scale(), PhotoGesture::kMaxScale);
  gesture.start(1, true);
  EXPECT_FALSE(gesture.dragging());
  gesture.move(1, 30, 200);
  gesture.end(2000);
  EXPECT_EQ(gesture.pan(), QPointF(30, 200));
  EXPECT_EQ(dismissed.count(), 0);
  gesture.zoomBy(0.01);
  EXPECT_EQ(gesture.scale(), 1);
  EXPECT_EQ(gesture.pan(), QPointF());

  gesture.start(1, true);
  gesture.move(1, 0, 200);
  // Pointer 2 joins and drops the drag, so the fast end that follows has nothing to dismiss.
  gesture.move(2, 0, 10);
  EXPECT_FALSE(gesture.dragging());
  EXPECT_EQ(gesture.offset(), QPointF());
  gesture.end(2000);
  EXPECT_EQ(dismissed.count(), 0);
}

}  // namespace
}  // namespace ravok::chats
