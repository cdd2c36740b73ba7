#pragma once
// The verbs of a row, a message, a link, a person or a pane title: `RowAction` values that a
// feature builds and the overlay presenter shows as a desktop menu (cascading submenus, check
// marks, destructive entries set apart) or as an actions sheet from the bottom of a compact
// window. The same list drives both looks; the entry lists below decide, as pure functions, which
// caption, slot, dividers, entries and footer each look shows, so the QML only draws them.
//
// Main thread (the lists and the QML content hold Qt objects). A submenu's list is a
// `RowActionList` that its provider owns and may change while the submenu is open.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QSizeF>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

class QQmlContext;
class QQuickItem;

namespace ravok::design {

// The look an entry, a caption or a footer is drawn in.
enum class RowActionStyle { menu, sheet };

// A view for an overlay: a QML component (a file, or a component object) and its initial
// properties. Builders of entries, captions and footers get the look as the property `style`
// (0 menu, 1 sheet) when they declare it.
struct OverlayContent {
  QUrl url;
  QPointer<QQmlComponent> component;
  QVariantMap properties;

  bool isEmpty() const { return url.isEmpty() && !component; }
  // Creates the view inside `parent` in `context`; null (and a logged reason) when it fails.
  QQuickItem* create(QQmlContext* context, QQuickItem* parent, const QVariantMap& extra = {}) const;
  // From what QML passes: a Component or a URL (string or url), with its properties.
  static OverlayContent fromQml(const QVariant& view, const QVariantMap& properties = {});
};

class RowActionList;

// The QML context of `item` or of its nearest ancestor that has one.
QQmlContext* contextFor(const QQuickItem* item);

struct RowAction {
  QString label;
  QString icon;
  // Runs once after the surface closed with this entry chosen; its result is not awaited.
  std::function<void()> onSelected;
  bool destructive = false;
  bool dividerAfter = false;
  QString key;
  // Unset: the icon; true: a check mark in its place; false: an empty space of its width.
  std::optional<bool> checked;
  QString subtitle;
  // Called each time the submenu is shown; the provider owns the list.
  std::function<RowActionList*()> submenu;
  // When set, the entry is this view, told its look, handling its own taps.
  OverlayContent builder;

  bool hasSubmenu() const { return static_cast<bool>(submenu); }
};

// A live list of actions (a submenu's entries follow it while open). QML can build one too:
// `RowActionList { Component.onCompleted: add({label: "Reply", icon: "reply", selected: fn}) }`.
class RowActionList : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit RowActionList(QObject* parent = nullptr) : QObject(parent) {}
  explicit RowActionList(QList<RowAction> actions, QObject* parent = nullptr)
      : QObject(parent), actions_(std::move(actions)) {}

  const QList<RowAction>& actions() const { return actions_; }
  void setActions(QList<RowAction> actions);

  // Keys: label, icon, selected (function), destructive, dividerAfter, key, checked (bool),
  // subtitle, submenu (a RowActionList), builder (Component or URL) and builderProperties.
  Q_INVOKABLE void add(const QVariantMap& action);
  Q_INVOKABLE void clear() { setActions({}); }
  // Sets `checked` of every entry: true on the one keyed `key`, false on the rest.
  Q_INVOKABLE void checkOnly(const QString& key);

 signals:
  void changed();

 private:
  QList<RowAction> actions_;
};

// The optional parts around the entries. The header belongs to the actions sheet only.
struct RowActionParts {
  OverlayContent header;
  OverlayContent slot;
  OverlayContent caption;
  OverlayContent footer;

  bool hasAny() const { return !slot.isEmpty() || !caption.isEmpty() || !footer.isEmpty(); }
};

// One line of a menu or a sheet. `action` indexes the action list for the kinds that show one.
struct OverlayEntry {
  enum Kind { header, caption, slot, divider, item, submenu, builder, footer, noActions };
  Kind kind = item;
  int action = -1;
  bool operator==(const OverlayEntry&) const = default;
};

// True when a divider sets action `i` off from the one before it.
bool dividerBefore(const QList<RowAction>& actions, int i);

// The desktop menu: caption, slot, the entries with their dividers, footer. Entries with a
// submenu cascade unless the menu is touch-sized.
std::vector<OverlayEntry> menuEntries(const QList<RowAction>& actions, const RowActionParts& parts, bool touch);
// The actions sheet: header, caption, slot, the rows and the footer, or "No actions available"
// for a header alone.
std::vector<OverlayEntry> actionsSheetEntries(const QList<RowAction>& actions, const RowActionParts& parts);
// The rows of a sheet (a submenu sheet shows these under the entry's label).
std::vector<OverlayEntry> sheetRows(const QList<RowAction>& actions);

// Whether showing actions opens the sheet: no pointer point on a compact window.
bool rowActionsOpenAsSheet(const std::optional<QPointF>& at, const QSizeF& window);
// The point itself on desktop windows, nothing on compact ones.
std::optional<QPointF> tapAnchor(const QPointF& point, const QSizeF& window);

}  // namespace ravok::design
