#include "shared/design/thread/touch_gesture_items.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>
#include <cmath>
#include <utility>

#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shared/design/theme/app_theme.h"

namespace ravok::design {

namespace {

bool fromTouchScreen(const QPointerEvent* event) {
  return event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

bool isTouch(const QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return true;
    default:
      return false;
  }
}

}  // namespace

SwipeToReplyArea::SwipeToReplyArea(QQuickItem* parent) : QQuickItem(parent) {
  // Touches reach the filter as touches (not as the mouse events made of them), so fingers are
  // told from the mouse.
  setAcceptTouchEvents(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void SwipeToReplyArea::setReplies(bool replies) {
  if (replies == replies_) return;
  replies_ = replies;
  updateWatching();
  emit repliesChanged();
}

bool SwipeToReplyArea::offered() const {
  const TargetPlatform platform = AppTheme::current() ? AppTheme::current()->platform() : buildTargetPlatform();
  return replies_ && swipeToReplyOffered(platform == TargetPlatform::ios || platform == TargetPlatform::android);
}

void SwipeToReplyArea::updateWatching() {
  setFiltersChildMouseEvents(offered());
  if (!offered() && point_ >= 0) end();
}

bool SwipeToReplyArea::childMouseEventFilter(QQuickItem*, QEvent* event) {
  if (!offered() || !isTouch(event)) return false;
  // Claiming takes the finger from the message: the delivery hands its grab to this item.
  return follow(static_cast<QTouchEvent*>(event));
}

void SwipeToReplyArea::touchEvent(QTouchEvent* event) {
  if (!offered() || !fromTouchScreen(event)) {
    event->ignore();
    return;
  }
  // A claimed finger, or one that went down where no item of the message took it.
  follow(event);
  event->accept();
}

bool SwipeToReplyArea::follow(QTouchEvent* event) {
  if (!fromTouchScreen(event)) return false;
  // A finger that the list took away was never seen lifting: a new touch starts afresh.
  if (event->type() == QEvent::TouchBegin && point_ >= 0 && !claimed_) point_ = -1;
  for (const QEventPoint& point : event->points()) {
    const qreal x = point.scenePosition().x();
    if (point.state() == QEventPoint::Pressed) {
      if (point_ >= 0) continue;  // one finger at a time
      point_ = point.id();
      lastX_ = x;
      summed_ = 0;
      pressedY_ = point.scenePosition().y();
      claimed_ = false;
      continue;
    }
    if (point.id() != point_) continue;
    if (point.state() == QEventPoint::Released) {
      const bool claimed = claimed_;
      end();
      return claimed;
    }
    const qreal dx = x - lastX_;
    lastX_ = x;
    if (!claimed_) {
      // The list takes a drag that went its own drag distance up or down first (it steals it on
      // the move after): such a drag is never a swipe.
      if (std::abs(point.scenePosition().y() - pressedY_) > QGuiApplication::styleHints()->startDragDistance()) {
        point_ = -1;
        return false;
      }
      summed_ += dx;
      if (!leftwardDragClaimed(summed_, false, kTouchSlop)) continue;
      claimed_ = true;
      // Once claimed, the list does not take the drag back.
      setKeepTouchGrab(true);
      emit draggingChanged();
      return true;
    }
    pull_.update(dx);
    emit pullChanged();
  }
  if (event->type() == QEvent::TouchCancel && point_ >= 0) end();
  return claimed_;
}

void SwipeToReplyArea::touchUngrabEvent() {
  if (point_ >= 0) end();
}

void SwipeToReplyArea::end() {
  point_ = -1;
  const bool was = std::exchange(claimed_, false);
  setKeepTouchGrab(false);
  // Told before the pull goes back, so the view animates its return.
  if (was) emit draggingChanged();
  const bool replies = pull_.release();
  emit pullChanged();
  if (replies) emit reply();
}

ThreadKeyboardDismissal::ThreadKeyboardDismissal(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptTouchEvents(true);
  setAcceptedMouseButtons(Qt::NoButton);
  setFiltersChildMouseEvents(true);
}

ThreadKeyboardDismissal::~ThreadKeyboardDismissal() = default;

bool ThreadKeyboardDismissal::childMouseEventFilter(QQuickItem*, QEvent* event) {
  if (isTouch(event)) watch(static_cast<QTouchEvent*>(event));
  return false;
}

void ThreadKeyboardDismissal::touchEvent(QTouchEvent* event) {
  // A touch that no item of the thread took ends here: watched, and passed on.
  watch(event);
  event->ignore();
}

void ThreadKeyboardDismissal::watch(QTouchEvent* event) {
  if (!rules_) {
    QmlOverlayPresenter* presenter = QmlOverlayPresenter::current();
    rules_ =
        std::make_unique<KeyboardDismissal>(presenter ? presenter->clock() : Clock::system(), [this] { dismiss(); });
  }
  // A touchpad's fingers are the pointer's, not the screen's.
  const bool screen = fromTouchScreen(event);
  for (const QEventPoint& point : event->points()) {
    switch (point.state()) {
      case QEventPoint::Pressed:
        rules_->down(point.id(), point.scenePosition(), !screen);
        break;
      case QEventPoint::Updated:
        rules_->move(point.id(), point.scenePosition());
        break;
      case QEventPoint::Released:
        if (event->type() == QEvent::TouchCancel)
          rules_->cancel(point.id());
        else
          rules_->up(point.id());
        break;
      default:
        break;
    }
  }
  if (event->type() == QEvent::TouchCancel)
    for (const QEventPoint& point : event->points()) rules_->cancel(point.id());
}

void ThreadKeyboardDismissal::dismiss() {
  QQuickItem* holder = window() ? window()->activeFocusItem() : nullptr;
  if (!holder || holder == window()->contentItem()) return;
  holder->setFocus(false);
  emit dismissed();
}

}  // namespace ravok::design
