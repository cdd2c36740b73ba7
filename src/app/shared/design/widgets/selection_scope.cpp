/*
 * Gives list rows their selection scope and turns clicks and keys into calls on the scope's
 * `SelectionController`. A row's attached object walks up the parent items to the nearest
 * `SelectionScope` and announces a change of it; the row's clicks go through `click`, which also
 * takes the focus so that `keyPressEvent` hears the next keys. `EnterFiresPrimary` is independent
 * of the controller and shares the editable-text check and the modifier filter with the scope.
 */
#include "shared/design/widgets/selection_scope.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include "shared/design/widgets/focus_rules.h"

namespace ravok::design {

namespace {

// The modifiers that count, without the keypad flag of numpad keys.
Qt::KeyboardModifiers held(const QKeyEvent* event) { return event->modifiers() & ~Qt::KeypadModifier; }

}  // namespace

bool primaryFocusIsEditable(const QQuickWindow* window) {
  return window && isInsideEditableText(window->activeFocusItem());
}

SelectionScopeAttached::SelectionScopeAttached(QObject* owner)
    : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  // An owner that is not an item has no parents to walk: its scope stays null and nothing is
  // watched.
  if (!item_) return;
  connect(item_, &QQuickItem::parentChanged, this, &SelectionScopeAttached::follow);
  // The owner may not have its place in the item tree yet, so the search runs once more from the
  // event loop.
  QMetaObject::invokeMethod(this, &SelectionScopeAttached::follow, Qt::QueuedConnection);
}

SelectionScope* SelectionScopeAttached::scope() {
  // Resolved quietly on the first read: a notification from inside the read would loop.
  if (!resolved_) {
    // Set whatever the result: when an early read finds null, the queued `follow` searches again
    // and notifies if a scope has turned up.
    resolved_ = true;
    scope_ = SelectionScope::above(item_);
  }
  return scope_;
}

void SelectionScopeAttached::follow() {
  resolved_ = true;
  SelectionScope* scope = SelectionScope::above(item_);
  if (scope == scope_) return;
  scope_ = scope;
  emit scopeChanged();
}

SelectionScope::SelectionScope(QQuickItem* parent) : QQuickItem(parent) {
  // Its own focus, which tab traversal skips.
  setFlag(ItemIsFocusScope);
  setActiveFocusOnTab(false);
}

SelectionScope* SelectionScope::above(const QQuickItem* item) {
  // Starts at the parent, so a scope nested in another finds the outer one and never itself.
  for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
    if (auto* scope = qobject_cast<SelectionScope*>(at)) return scope;
  }
  return nullptr;
}

void SelectionScope::setController(SelectionController* controller) {
  if (controller == controller_) return;
  controller_ = controller;
  emit controllerChanged();
}

void SelectionScope::setItems(const QStringList& items) {
  if (items == items_) return;
  items_ = items;
  emit itemsChanged();
}

bool SelectionScope::click(const QString& item, int modifiers) {
  if (!controller_) return false;
  const auto flags = Qt::KeyboardModifiers(modifiers);
  if (!controller_->handleClick(item, items_, flags.testFlag(Qt::ShiftModifier), flags.testFlag(Qt::ControlModifier))) {
    return false;
  }
  // A focus already inside the scope stays on the child that has it.
  if (!hasActiveFocus()) forceActiveFocus(Qt::MouseFocusReason);
  return true;
}

void SelectionScope::keyPressEvent(QKeyEvent* event) {
  // The event arrives accepted; ignoring it first lets every early return below pass the key on to
  // the parent item.
  event->ignore();
  if (!controller_) return;
  const Qt::KeyboardModifiers modifiers = held(event);
  // The modifiers are compared as a whole, so Control+Shift+A is not Select All.
  if (event->key() == Qt::Key_A && (modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier)) {
    if (items_.isEmpty() || primaryFocusIsEditable(window())) return;
    controller_->selectAll(items_);
    event->accept();
  } else if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    if (!controller_->isNotEmpty()) return;
    controller_->clear();
    event->accept();
  }
}

EnterFiresPrimary::EnterFiresPrimary(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

void EnterFiresPrimary::setCanFire(const QJSValue& canFire) {
  canFire_ = canFire;
  emit canFireChanged();
}

void EnterFiresPrimary::keyPressEvent(QKeyEvent* event) {
  event->ignore();
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || held(event) != Qt::NoModifier) return;
  // `canFire` is asked at each press, so its answer is current; as long as no function is set,
  // Enter passes on.
  if (!canFire_.isCallable() || !canFire_.call().toBool() || primaryFocusIsEditable(window())) return;
  event->accept();
  emit primary();
}

}  // namespace ravok::design
