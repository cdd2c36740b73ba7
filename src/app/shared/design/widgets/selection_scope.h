#pragma once
// The view side of multi-selection: a `SelectionScope` places a `SelectionController` and the
// list's ids in display order around a list, takes Select All (Control+A and Meta+A, on every
// platform) unless an editable text field holds the focus, and Escape while something is
// selected; other keys, and these when they do not apply, pass on to the page (Control+A in a
// search field selects its text, Escape with nothing selected reaches the dialog). Rows find their
// scope through `SelectionScope.scope` and route clicks through `click`: Shift extends, the
// primary modifier toggles, a plain click is the row's own. `EnterFiresPrimary` lets Enter
// trigger a dialog's primary action.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include "shared/design/widgets/selection_controller.h"

class QQuickWindow;

namespace ravok::design {

// True when the item holding the window's keyboard focus is an editable text field or lies
// inside one; false when nothing holds focus.
bool primaryFocusIsEditable(const QQuickWindow* window);

class SelectionScope;

class SelectionScopeAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(ravok::design::SelectionScope* scope READ scope NOTIFY scopeChanged)

 public:
  explicit SelectionScopeAttached(QObject* owner);
  SelectionScope* scope();

 signals:
  void scopeChanged();

 private:
  void follow();

  QPointer<QQuickItem> item_;
  QPointer<SelectionScope> scope_;
  bool resolved_ = false;
};

class SelectionScope : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ravok::design::SelectionScopeAttached)
  Q_PROPERTY(
      ravok::design::SelectionController* controller READ controller WRITE setController NOTIFY controllerChanged)
  // The selectable ids in the order the list shows them.
  Q_PROPERTY(QStringList items READ items WRITE setItems NOTIFY itemsChanged)

 public:
  explicit SelectionScope(QQuickItem* parent = nullptr);

  static SelectionScopeAttached* qmlAttachedProperties(QObject* object) { return new SelectionScopeAttached(object); }
  // The nearest scope above `item`, or null.
  static SelectionScope* above(const QQuickItem* item);

  SelectionController* controller() const { return controller_; }
  void setController(SelectionController* controller);
  const QStringList& items() const { return items_; }
  void setItems(const QStringList& items);

  // A click on the row of `item` with `modifiers` held: true when it was a selection click (the
  // scope then takes the focus, so Escape and Select All reach it next); false for a plain click,
  // which the row handles itself.
  Q_INVOKABLE bool click(const QString& item, int modifiers);

 signals:
  void controllerChanged();
  void itemsChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<SelectionController> controller_;
  QStringList items_;
};

class EnterFiresPrimary : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // function() returning whether the primary action is available now.
  Q_PROPERTY(QJSValue canFire READ canFire WRITE setCanFire NOTIFY canFireChanged)

 public:
  explicit EnterFiresPrimary(QQuickItem* parent = nullptr);

  QJSValue canFire() const { return canFire_; }
  void setCanFire(const QJSValue& canFire);

 signals:
  void canFireChanged();
  // Enter or numpad Enter, repeats included, with no modifier, outside an editable field.
  void primary();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QJSValue canFire_;
};

}  // namespace ravok::design
