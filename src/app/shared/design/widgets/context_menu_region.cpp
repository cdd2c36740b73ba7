/*
 * Opens a context menu for the content it wraps, from a right click, a long press or the menu
 * keys. Presses reach it either directly or through childMouseEventFilter, and both ways go
 * through takePress and takeSecondary. A right press takes the mouse grab, so its release arrives
 * in mouseReleaseEvent, while a left press merely starts a timer. All routes end in requestMenu.
 * press_ and longPressStart_ hold scene coordinates, but pressedAt_ holds the region's own.
 */
#include "shared/design/widgets/context_menu_region.h"

#include <QLineF>
#include <QQmlEngine>

#include "core/base/log.h"
#include "core/base/task.h"
#include "shared/design/design_log.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

namespace ravok::design {

bool isMenuKey(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is dropped so that it cannot spoil the exact comparison below; Ctrl+Shift+F10
  // still fails it.
  const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
  if (key == Qt::Key_F10) return held == Qt::ShiftModifier;
  if (key == Qt::Key_Menu) return held == Qt::NoModifier;
  return false;
}

bool MenuPress::press(const QPointF& at, Qt::MouseButtons buttons) {
  if (!buttons.testFlag(Qt::RightButton)) return false;
  start_ = at;
  return true;
}

void MenuPress::move(const QPointF& at) {
  // Once the pointer has strayed past the slop the press is over for good; moving back does not
  // revive it.
  if (start_ && QLineF(*start_, at).length() > kSlop) start_.reset();
}

// Gives the release point, not the press point, and clears the start so that a second release
// yields nothing.
std::optional<QPointF> MenuPress::release(const QPointF& at) {
  if (!start_) return std::nullopt;
  start_.reset();
  return at;
}

ContextMenuRegion::ContextMenuRegion(QQuickItem* parent) : QQuickItem(parent) {}

void ContextMenuRegion::setHandler(const QJSValue& handler) {
  handler_ = handler;
  emit handlerChanged();
  updateActive();
}

void ContextMenuRegion::setRowActions(const QJSValue& builder) {
  rowActions_ = builder;
  emit rowActionsChanged();
  updateActive();
}

// Needs no updateActive, because claims are asked anew at each press.
void ContextMenuRegion::setClaims(const QJSValue& claims) {
  claims_ = claims;
  emit claimsChanged();
}

void ContextMenuRegion::setOpensOnLongPress(bool opens) {
  if (opens == opensOnLongPress_) return;
  opensOnLongPress_ = opens;
  emit opensOnLongPressChanged();
}

void ContextMenuRegion::updateActive() {
  // Without a handler the region adds nothing: no buttons, no filtering, no keys.
  setAcceptedMouseButtons(active() ? Qt::LeftButton | Qt::RightButton : Qt::NoButton);
  setFiltersChildMouseEvents(active());
  // Emitted on every call, even when the answer of active() is unchanged.
  emit activeChanged();
}

// Without a claims function the whole region counts. With one, it is called with the point in
// local coordinates, and a script error counts as not claimed.
bool ContextMenuRegion::claimsAt(const QPointF& scenePoint) {
  if (!active()) return false;
  if (!claims_.isCallable()) return true;
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return false;
  const QJSValue answer = claims_.call({engine->toScriptValue(mapFromScene(scenePoint))});
  return !answer.isError() && answer.toBool();
}

bool ContextMenuRegion::takePress(const QPointF& scenePoint) {
  // Cleared first, so a refused press cannot leave the point of an earlier one behind.
  pressedAt_.reset();
  if (!claimsAt(scenePoint)) return false;
  pressedAt_ = mapFromScene(scenePoint);
  return true;
}

bool ContextMenuRegion::takeSecondary(const QSinglePointEvent* event) {
  if (!press_.press(event->scenePosition(), event->buttons() | event->button())) return false;
  // Claimed at once: the wrapped view sees neither a tap nor a long press of this press.
  stopLongPress();
  // From here on, moves and the release go to this item's own handlers instead of the child's.
  grabMouse();
  return true;
}

bool ContextMenuRegion::childMouseEventFilter(QQuickItem* item, QEvent* event) {
  if (!active()) return false;
  // The innermost active region that claims the press answers: a message's menu inside a
  // thread's, a link's inside a message's.
  // A press or move that the window made from a touch carries a mouse event's type but is a
  // plain QSinglePointEvent, so both are read as that.
  const bool press = event->type() == QEvent::MouseButtonPress;
  // Walks from the pressed child up to this region. An inner region that declines the point lets
  // the walk go on, so the outer one can still answer.
  for (QQuickItem* up = item; up && up != this; up = up->parentItem()) {
    auto* inner = qobject_cast<ContextMenuRegion*>(up);
    if (!inner) continue;
    if (press ? inner->claimsAt(static_cast<QSinglePointEvent*>(event)->scenePosition()) : inner->holdsPress()) {
      return false;
    }
  }
  // A region with a claims function stays out of moves and releases whose press it did not take.
  if (!press && claims_.isCallable() && !pressedAt_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QSinglePointEvent*>(event);
      if (!takePress(mouse->scenePosition())) return false;
      if (takeSecondary(mouse)) return true;
      if (mouse->button() == Qt::LeftButton && opensOnLongPress_) startLongPress(mouse->scenePosition());
      // The child still receives the left press, so an ordinary tap works while the timer runs.
      return false;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QSinglePointEvent*>(event);
      if (longPressStart_ && QLineF(*longPressStart_, mouse->scenePosition()).length() > MenuPress::kSlop) {
        stopLongPress();
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      stopLongPress();
      // A tracked right press still needs this point: mouseReleaseEvent passes it on to the
      // handler.
      if (!press_.tracking()) pressedAt_.reset();
      if (longPressFired_) {
        // The long press opened the menu: its release is no tap.
        longPressFired_ = false;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void ContextMenuRegion::mousePressEvent(QMouseEvent* event) {
  if (!takePress(event->scenePosition())) {
    event->ignore();
    return;
  }
  if (takeSecondary(event)) {
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && opensOnLongPress_) {
    startLongPress(event->scenePosition());
    // Accepting makes this item the grabber, so the move or release that stops the timer arrives
    // here.
    event->accept();
    return;
  }
  event->ignore();
}

void ContextMenuRegion::mouseMoveEvent(QMouseEvent* event) {
  press_.move(event->scenePosition());
  if (longPressStart_ && QLineF(*longPressStart_, event->scenePosition()).length() > MenuPress::kSlop) stopLongPress();
}

void ContextMenuRegion::mouseReleaseEvent(QMouseEvent* event) {
  stopLongPress();
  longPressFired_ = false;
  if (const std::optional<QPointF> at = press_.release(event->scenePosition())) requestMenu(*at);
  // Cleared after requestMenu, which reads it for the handler's second argument.
  pressedAt_.reset();
}

// Losing the grab, as when a Flickable takes over the drag, ends the press without a menu.
void ContextMenuRegion::mouseUngrabEvent() {
  press_.cancel();
  stopLongPress();
  pressedAt_.reset();
}

void ContextMenuRegion::keyPressEvent(QKeyEvent* event) {
  // A region that claims only some of its points has no menu of its own for the keys.
  if (!active() || claims_.isCallable() || !isMenuKey(event->key(), event->modifiers())) {
    event->ignore();
    return;
  }
  event->accept();
  requestMenu(std::nullopt);
}

void ContextMenuRegion::startLongPress(const QPointF& at) {
  longPressStart_ = at;
  longPressFired_ = false;
  QmlOverlayPresenter* presenter = QmlOverlayPresenter::current();
  // Uses the presenter's clock when there is one, otherwise the system clock.
  Clock& clock = presenter ? presenter->clock() : Clock::system();
  longPress_ = clock.singleShot(kLongPress, [this] {
    longPressStart_.reset();
    longPressFired_ = true;
    // No point is passed, as with the keys, but pressedAt_ still tells the handler where the press
    // was.
    requestMenu(std::nullopt);
  });
}

void ContextMenuRegion::stopLongPress() {
  longPress_.cancel();
  longPressStart_.reset();
}

// `at` is in scene coordinates, or empty for keys and long presses. A callable rowActions_ takes
// precedence: handler_ is then not tried, even if the builder returns no list.
void ContextMenuRegion::requestMenu(std::optional<QPointF> at) {
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return;
  if (rowActions_.isCallable()) {
    const QJSValue built = rowActions_.call({engine->newQObject(this)});
    auto* list = qobject_cast<RowActionList*>(built.toQObject());
    QmlOverlayPresenter* presenter = QmlOverlayPresenter::current();
    // The cast gives null when the builder returned anything but a RowActionList, and no menu
    // opens.
    if (!list || !presenter) return;
    RowActionsSpec setup;
    setup.context = this;
    setup.actions = list->actions();
    setup.at = at;
    runDetached(QStringLiteral("Row actions"), presenter->showRowActions(std::move(setup)));
    return;
  }
  if (handler_.isCallable()) {
    // A default QJSValue is undefined, which is how the script sees a missing point.
    const QJSValue point = at ? engine->toScriptValue(*at) : QJSValue();
    const QJSValue pressed = pressedAt_ ? engine->toScriptValue(*pressedAt_) : QJSValue();
    const QJSValue result = handler_.call({point, pressed});
    if (result.isError()) log::failure(logCategory(), QStringLiteral("Context menu handler"), result.toString());
  }
}

}  // namespace ravok::design
