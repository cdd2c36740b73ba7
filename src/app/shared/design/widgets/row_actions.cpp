/*
 * Turns row actions and the parts around them into flat lists of entries for a menu or a sheet,
 * and builds the QML views that some entries hold. Actions reach a list from C++ through
 * setActions or from QML maps through add, and the changed signal tells followers to read it
 * again. The entry functions work on plain values and refer to an action by its index; create is
 * where content becomes a live item.
 */
#include "shared/design/widgets/row_actions.h"

#include <QJSEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/base/log.h"
#include "shared/design/design_log.h"
#include "shared/design/tokens/layout.h"

namespace ravok::design {

QQmlContext* contextFor(const QQuickItem* item) {
  // Items that C++ makes (a Flickable's content item) have none of their own.
  for (const QQuickItem* at = item; at; at = at->parentItem()) {
    if (QQmlContext* context = qmlContext(at)) return context;
  }
  return nullptr;
}

// Creation runs in two phases, so that the properties and the parent are in place before
// completeCreate finishes the bindings and runs the onCompleted handlers.
QQuickItem* OverlayContent::create(QQmlContext* context, QQuickItem* parent, const QVariantMap& extra) const {
  if (isEmpty() || !context) return nullptr;
  std::unique_ptr<QQmlComponent> own;
  QQmlComponent* source = component.data();
  if (!source) {
    // A component made from the URL lives only for this call. Nothing waits for a source that is
    // still loading: it counts as not ready below and gives null.
    own = std::make_unique<QQmlComponent>(context->engine(), url, QQmlComponent::PreferSynchronous);
    source = own.get();
  }
  if (!source->isReady()) {
    log::failure(logCategory(), QStringLiteral("Overlay content ") + url.toString(), source->errorString());
    return nullptr;
  }
  // A component declared in QML resolves ids where it was declared, so its own creation context
  // wins over the host's.
  QQmlContext* in = source->creationContext() ? source->creationContext() : context;
  QObject* object = source->beginCreate(in);
  if (!object) {
    log::failure(logCategory(), QStringLiteral("Overlay content ") + url.toString(), source->errorString());
    return nullptr;
  }
  QVariantMap initial = properties;
  // Extras (the look) go only to views that declare them.
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0) initial.insert(it.key(), it.value());
  }
  source->setInitialProperties(object, initial);
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item) {
    item->setParentItem(parent);
    // The visual parent does not own the item; the QObject parent does, and deletes it with the
    // host.
    item->setParent(parent);
  }
  // A begun creation has to be completed, so this runs even for a non-visual object that is
  // deleted right after.
  source->completeCreate();
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  if (!item) {
    log::failure(logCategory(), QStringLiteral("Overlay content ") + url.toString(),
                 QStringLiteral("not a visual item"));
    delete object;
  }
  return item;
}

OverlayContent OverlayContent::fromQml(const QVariant& view, const QVariantMap& properties) {
  OverlayContent content;
  content.properties = properties;
  if (auto* component = qobject_cast<QQmlComponent*>(view.value<QObject*>())) {
    content.component = component;
  } else if (view.canConvert<QUrl>() && !view.toString().isEmpty()) {
    content.url = view.toUrl();
  }
  return content;
}

void RowActionList::setActions(QList<RowAction> actions) {
  actions_ = std::move(actions);
  emit changed();
}

void RowActionList::add(const QVariantMap& map) {
  RowAction action;
  action.label = map.value(QStringLiteral("label")).toString();
  action.icon = map.value(QStringLiteral("icon")).toString();
  action.destructive = map.value(QStringLiteral("destructive")).toBool();
  action.dividerAfter = map.value(QStringLiteral("dividerAfter")).toBool();
  action.key = map.value(QStringLiteral("key")).toString();
  action.subtitle = map.value(QStringLiteral("subtitle")).toString();
  if (map.contains(QStringLiteral("checked"))) action.checked = map.value(QStringLiteral("checked")).toBool();
  const QJSValue selected = map.value(QStringLiteral("selected")).value<QJSValue>();
  if (selected.isCallable()) {
    action.onSelected = [selected, what = action.label]() mutable {
      // A script exception comes back as an error value, not as a C++ exception, so it is looked
      // for here.
      const QJSValue result = selected.call();
      if (result.isError()) log::failure(logCategory(), QStringLiteral("Row action ") + what, result.toString());
    };
  }
  if (auto* submenu = qobject_cast<RowActionList*>(map.value(QStringLiteral("submenu")).value<QObject*>())) {
    // The weak pointer yields null once the list is deleted, while hasSubmenu still says true, so
    // callers must accept a null list.
    action.submenu = [list = QPointer<RowActionList>(submenu)] { return list.data(); };
  }
  action.builder = OverlayContent::fromQml(map.value(QStringLiteral("builder")),
                                           map.value(QStringLiteral("builderProperties")).toMap());
  actions_.append(std::move(action));
  emit changed();
}

void RowActionList::checkOnly(const QString& key) {
  // Entries that had no check state get false too, and each entry sharing the key is checked.
  for (RowAction& action : actions_) action.checked = action.key == key;
  emit changed();
}

// The first entry never gets one, and dividerAfter on the last draws nothing. For Reply, Delete,
// Block with the last two destructive, only index 1 is set off, since Block follows another
// destructive entry.
bool dividerBefore(const QList<RowAction>& actions, int i) {
  if (i <= 0 || i >= actions.size()) return false;
  const RowAction& previous = actions[i - 1];
  return previous.dividerAfter || (actions[i].destructive && !previous.destructive);
}

std::vector<OverlayEntry> menuEntries(const QList<RowAction>& actions, const RowActionParts& parts, bool touch) {
  std::vector<OverlayEntry> entries;
  if (!parts.caption.isEmpty()) {
    entries.push_back({OverlayEntry::caption});
    if (!parts.slot.isEmpty() || !actions.isEmpty()) entries.push_back({OverlayEntry::divider});
  }
  if (!parts.slot.isEmpty()) {
    entries.push_back({OverlayEntry::slot});
    if (!actions.isEmpty()) entries.push_back({OverlayEntry::divider});
  }
  for (int i = 0; i < actions.size(); ++i) {
    if (dividerBefore(actions, i)) entries.push_back({OverlayEntry::divider});
    const RowAction& action = actions[i];
    // A builder wins over a submenu, and a touch menu shows a submenu's entry as a plain item.
    const OverlayEntry::Kind kind = !action.builder.isEmpty()       ? OverlayEntry::builder
                                    : action.hasSubmenu() && !touch ? OverlayEntry::submenu
                                                                    : OverlayEntry::item;
    // Dividers shift the rows, so the entry carries its action index: Reply and a destructive
    // Delete give item 0, divider, item 1, which puts action 1 on row 2.
    entries.push_back({kind, i});
  }
  if (!parts.footer.isEmpty()) entries.push_back({OverlayEntry::footer});
  return entries;
}

std::vector<OverlayEntry> sheetRows(const QList<RowAction>& actions) {
  std::vector<OverlayEntry> rows;
  for (int i = 0; i < actions.size(); ++i) {
    if (dividerBefore(actions, i)) rows.push_back({OverlayEntry::divider});
    rows.push_back({actions[i].builder.isEmpty() ? OverlayEntry::item : OverlayEntry::builder, i});
  }
  return rows;
}

std::vector<OverlayEntry> actionsSheetEntries(const QList<RowAction>& actions, const RowActionParts& parts) {
  std::vector<OverlayEntry> entries;
  // A caption with nothing beside it but perhaps a header ends the sheet, with no divider and no
  // noActions line.
  const bool captionAlone =
      !parts.caption.isEmpty() && actions.isEmpty() && parts.slot.isEmpty() && parts.footer.isEmpty();
  if (!parts.header.isEmpty()) entries.push_back({OverlayEntry::header});
  if (!parts.caption.isEmpty()) entries.push_back({OverlayEntry::caption});
  if ((!parts.header.isEmpty() || !parts.caption.isEmpty()) && !captionAlone) {
    entries.push_back({OverlayEntry::divider});
  }
  if (!parts.slot.isEmpty()) entries.push_back({OverlayEntry::slot});
  if (!parts.slot.isEmpty()) entries.push_back({OverlayEntry::divider});
  if (captionAlone) return entries;
  // hasAny leaves the header out, so a header alone yields header, divider, noActions.
  if (actions.isEmpty() && !parts.hasAny()) {
    entries.push_back({OverlayEntry::noActions});
    return entries;
  }
  const std::vector<OverlayEntry> rows = sheetRows(actions);
  entries.insert(entries.end(), rows.begin(), rows.end());
  if (!parts.footer.isEmpty()) entries.push_back({OverlayEntry::footer});
  return entries;
}

bool rowActionsOpenAsSheet(const std::optional<QPointF>& at, const QSizeF& window) {
  // tapAnchor gives no point on a compact window, so a tap passed through it opens the sheet
  // there.
  return !at && !desktopSurfacesOf(window);
}

std::optional<QPointF> tapAnchor(const QPointF& point, const QSizeF& window) {
  if (!desktopSurfacesOf(window)) return std::nullopt;
  return point;
}

}  // namespace ravok::design
