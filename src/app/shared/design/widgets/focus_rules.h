#pragma once
// Where the keyboard focus goes when something opens, as a desktop user expects it: a dialog, a
// sheet or a page gives its first text field the focus, unless it placed the focus on a control of
// its own; an item that asks for the focus a moment later (the composer of a chat just opened) gets
// it unless a text field elsewhere keeps it (a search the user is typing in) or an open overlay
// holds it. In a window that is not active the focus is set and becomes active with the window.
// The views call these through QML's `FocusRules` singleton. Stateless.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QQuickItem>

namespace ravok::design {

// An item that takes typed text: a text input or text edit that is not read-only.
bool isEditableText(const QQuickItem* item);
// `item` itself is editable text or lies inside it.
bool isInsideEditableText(const QQuickItem* item);
// The first editable text under `root` (itself included) that is visible and enabled, in the item
// tree's order (the order Tab takes); none when it has none.
QQuickItem* firstTextField(QQuickItem* root);
// Whether the focus lies in an open overlay surface (dialog, sheet, popover, menu) that `target`
// is not part of (a closed one's item that still holds it does not count).
bool overlayKeepsFocus(const QQuickItem* target);
// For an item that asks for the focus after the user's act (the composer of a chat just opened):
// gives `target` the focus, unless a text field outside it holds the focus on screen (a field keeps
// what the user types in it; one on a hidden page keeps nothing) or an open overlay that `target`
// is not part of does. True when it gave it.
bool takeFocus(QQuickItem* target);
// For an item that comes on view again (the composer of the chat on a branch chosen again): gives
// `target` the focus when what holds it is off screen (the field of the branch just hidden, which
// would take the typing unseen). True when it gave it.
bool takeFocusLeftOffScreen(QQuickItem* target);
// For a dialog, a sheet or a page that opens: gives the first text field under `root` the focus,
// unless a control under `root` holds it already (the view chose its own) or an open overlay that
// `root` is not part of holds it. The field outside that held the focus (on the page this one
// replaces) gives it up. True when a field took it.
bool focusFirstField(QQuickItem* root);

class FocusRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE bool focusFirstField(QQuickItem* root) const { return design::focusFirstField(root); }
  Q_INVOKABLE bool takeFocus(QQuickItem* target) const { return design::takeFocus(target); }
  Q_INVOKABLE bool takeFocusLeftOffScreen(QQuickItem* target) const { return design::takeFocusLeftOffScreen(target); }
};

}  // namespace ravok::design
