#include "shared/design/widgets/focus_rules.h"

#include <QQuickWindow>

namespace ravok::design {

namespace {

bool isWithin(const QQuickItem* item, const QQuickItem* root) {
  for (; item; item = item->parentItem()) {
    if (item == root) return true;
  }
  return false;
}

// The item of the open popup (dialog, sheet, popover, menu) that holds `item`, or none.
const QQuickItem* overlaySurfaceOf(const QQuickItem* item) {
  for (; item; item = item->parentItem()) {
    if (item->inherits("QQuickPopupItem")) return item;
  }
  return nullptr;
}

}  // namespace

bool isEditableText(const QQuickItem* item) {
  return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) &&
         !item->property("readOnly").toBool();
}

bool isInsideEditableText(const QQuickItem* item) {
  for (; item; item = item->parentItem()) {
    if (isEditableText(item)) return true;
  }
  return false;
}

QQuickItem* firstTextField(QQuickItem* root) {
  if (!root || !root->isVisible() || !root->isEnabled()) return nullptr;
  if (isEditableText(root)) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* field = firstTextField(child)) return field;
  }
  return nullptr;
}

bool overlayKeepsFocus(const QQuickItem* target) {
  const QQuickWindow* window = target ? target->window() : nullptr;
  const QQuickItem* holder = window ? window->activeFocusItem() : nullptr;
  // A popup that has closed keeps nothing, though its item may hold the focus still.
  const QQuickItem* surface = holder && holder->isVisible() ? overlaySurfaceOf(holder) : nullptr;
  return surface && !isWithin(target, surface);
}

bool takeFocus(QQuickItem* target) {
  const QQuickWindow* window = target ? target->window() : nullptr;
  if (!window) return false;
  const QQuickItem* holder = window->activeFocusItem();
  // A field off screen (on a branch the shell has hidden) keeps the focus but takes no typing the
  // user can see: it keeps nothing from the one opening now.
  const bool keeps = holder && holder->isVisible() && !isWithin(holder, target) &&
                     (isInsideEditableText(holder) || overlayKeepsFocus(target));
  if (keeps) return false;
  // In a window that is not active the focus is set now and becomes active with the window.
  target->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}

bool takeFocusLeftOffScreen(QQuickItem* target) {
  const QQuickWindow* window = target ? target->window() : nullptr;
  if (!window || !target->isVisible()) return false;
  const QQuickItem* holder = window->activeFocusItem();
  if (!holder || holder->isVisible() || isWithin(holder, target)) return false;
  target->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}

bool focusFirstField(QQuickItem* root) {
  const QQuickWindow* window = root ? root->window() : nullptr;
  if (!window || overlayKeepsFocus(root)) return false;
  const QQuickItem* holder = window->activeFocusItem();
  // A control the view focused itself keeps it; a focus scope or a plain item (a column given the
  // focus so that its keys work) is no choice of a control.
  const bool control = holder && !holder->flags().testFlag(QQuickItem::ItemIsFocusScope) &&
                       (holder->activeFocusOnTab() || isEditableText(holder));
  if (control && holder != root && isWithin(holder, root)) return false;
  QQuickItem* field = firstTextField(root);
  if (!field) return false;
  field->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace ravok::design
