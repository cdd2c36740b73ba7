/*
 * Gives ThreadJump the list operations it needs and drives a QML ListView through its properties
 * and invokable methods. `jumpTo` starts `jump`, which hands this object to `ThreadJump::show` as
 * the list to move. Waits and progress both run on the clock from `clock()`, the theme's or,
 * without a theme, the system's.
 */
#include "shared/design/thread/list_jump.h"

#include <QEasingCurve>
#include <QMetaProperty>
#include <algorithm>

#include "core/base/task.h"
#include "shared/design/theme/app_theme.h"

namespace ravok::design {

namespace {
// ListView.Center of positionViewAtIndex.
constexpr int kCenter = 1;
constexpr Millis kStep{16};

qreal number(const QQuickItem* item, const char* name) { return item->property(name).toReal(); }
// Looks the enum value up by name, so no private Qt Quick header is needed. An item without the
// property counts as top to bottom.
bool bottomToTop(const QQuickItem* list) {
  const QMetaObject* type = list->metaObject();
  const QMetaProperty direction = type->property(type->indexOfProperty("verticalLayoutDirection"));
  return direction.isValid() && direction.isEnumType() &&
         direction.read(list).toInt() == direction.enumerator().keyToValue("BottomToTop");
}
}  // namespace

ThreadJumper::ThreadJumper(QObject* parent) : QObject(parent), jump_(new ThreadJump(clock(), this)) {
  connect(jump_, &ThreadJump::highlightedChanged, this, &ThreadJumper::highlightedChanged);
}

// Disposed while this object is still whole; as its child, `jump_` is deleted later, by the
// QObject destructor.
ThreadJumper::~ThreadJumper() { jump_->dispose(); }

Clock& ThreadJumper::clock() const { return AppTheme::current() ? AppTheme::current()->clock() : Clock::system(); }

void ThreadJumper::setList(QQuickItem* list) {
  if (list_ == list) return;
  list_ = list;
  emit listChanged();
}

void ThreadJumper::jumpTo(int index, const QString& messageId) {
  runDetached(QStringLiteral("Jumping to a message"), jump(index, messageId));
}

QCoro::Task<bool> ThreadJumper::jump(int index, QString messageId) { return jump_->show(*this, index, messageId); }

bool ThreadJumper::attached() const { return list_ && list_->window() && list_->height() > 0; }

QCoro::Task<void> ThreadJumper::centre(int index) {
  QPointer<QQuickItem> list(list_);
  const qreal from = number(list, "contentY");
  // The list works out the target itself: it jumps there, `contentY` is read as the goal, and the
  // old position is put back before the scroll begins.
  QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kCenter));
  const qreal to = number(list, "contentY");
  const bool instant = !AppTheme::current() || AppTheme::current()->reducedMotion();
  if (instant || qFuzzyCompare(from, to)) co_return;
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.2, 0), QPointF(0.2, 1), QPointF(1, 1));
  Clock& time = clock();
  const qint64 start = time.nowMs();
  list->setProperty("contentY", from);
  for (;;) {
    co_await time.delay(kStep);
    if (!list) co_return;
    // Progress follows elapsed time, not the number of steps, so a late step does not lengthen the
    // scroll: 130 ms of 260 is 0.5. The cap at 1 makes the last step land on the target.
    const qreal progress = std::min(1.0, double(time.nowMs() - start) / double(ThreadJump::kCentring.count()));
    list->setProperty("contentY", from + (to - from) * curve.valueForProgress(progress));
    if (progress >= 1) co_return;
  }
}

void ThreadJumper::movePage(bool forward) {
  if (!list_) return;
  const qreal height = list_->height();
  // Larger indexes stand higher (smaller contentY) in a bottom-to-top list.
  const qreal direction = (forward ? 1 : -1) * (bottomToTop(list_) ? -1 : 1);
  const qreal lowest = number(list_, "originY");
  // The max keeps the range valid when the content is shorter than the viewport. Bottom to top
  // with originY -2000, contentHeight 2000 and height 600, the range is -2000 to -600, and a
  // forward page from -600 goes to -1200.
  const qreal highest = std::max(lowest, lowest + number(list_, "contentHeight") - height);
  list_->setProperty("contentY", std::clamp(number(list_, "contentY") + direction * height, lowest, highest));
}

QCoro::Task<void> ThreadJumper::nextFrame() {
  // The list builds the rows now in view when laid out; the delay lets their delegates enter.
  if (list_) QMetaObject::invokeMethod(list_, "forceLayout");
  co_await clock().delay(Millis(0));
}

}  // namespace ravok::design
