/*
 * Presents row actions to QML views as a flat list model, in which a row is an entry that may
 * point back into the action list. The entries are computed from the actions, parts and layout at
 * construction, and again when a live list signals a change, so entries and actions must be
 * replaced together. data serves the text and flags, while createView and submenuModel build what
 * a row needs beyond them.
 */
#include "shared/design/widgets/row_actions_model.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace ravok::design {

namespace {
std::vector<OverlayEntry> entriesFor(const QList<RowAction>& actions, const RowActionParts& parts,
                                     RowActionsModel::Layout layout) {
  switch (layout) {
    case RowActionsModel::DesktopMenu:
      return menuEntries(actions, parts, false);
    case RowActionsModel::TouchMenu:
      return menuEntries(actions, parts, true);
    case RowActionsModel::ActionsSheet:
      return actionsSheetEntries(actions, parts);
    case RowActionsModel::SheetRows:
      return sheetRows(actions);
  }
  return {};
}

// The four-iterator form also compares lengths, so an added entry counts as different. Action
// indexes are ignored: a relabelled or rechecked entry still matches.
bool sameKinds(const std::vector<OverlayEntry>& a, const std::vector<OverlayEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const OverlayEntry& x, const OverlayEntry& y) { return x.kind == y.kind; });
}
}  // namespace

RowActionsModel::RowActionsModel(QList<RowAction> actions, RowActionParts parts, Layout layout, QObject* parent)
    : QAbstractListModel(parent), actions_(std::move(actions)), parts_(std::move(parts)), layout_(layout) {
  entries_ = entriesFor(actions_, parts_, layout_);
}

RowActionsModel::RowActionsModel(RowActionList* live, Layout layout, QObject* parent)
    : QAbstractListModel(parent), layout_(layout), live_(live) {
  // A null list, such as a submenu whose list was deleted, gives a model with no actions.
  if (live_) {
    actions_ = live_->actions();
    connect(live_, &RowActionList::changed, this, &RowActionsModel::rebuild);
  }
  entries_ = entriesFor(actions_, parts_, layout_);
}

void RowActionsModel::rebuild() {
  if (!live_) return;
  actions_ = live_->actions();
  std::vector<OverlayEntry> next = entriesFor(actions_, parts_, layout_);
  if (sameKinds(next, entries_)) {
    entries_ = std::move(next);
    // Two empty lists also match, and they have no valid index range to report.
    if (!entries_.empty()) emit dataChanged(index(0), index(static_cast<int>(entries_.size()) - 1));
    return;
  }
  // Delegates are chosen and placed by row, so new kinds or a new count go through a full reset.
  beginResetModel();
  entries_ = std::move(next);
  endResetModel();
}

int RowActionsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

const RowAction* RowActionsModel::actionAt(int row) const {
  if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
  const int action = entries_[row].action;
  return action >= 0 && action < actions_.size() ? &actions_[action] : nullptr;
}

QVariant RowActionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
  // Answered before the action lookup, because dividers and parts have a kind but no action.
  if (role == KindRole) return entries_[index.row()].kind;
  const RowAction* action = actionAt(index.row());
  // Rows without an action still answer with a bool or a string, so QML bindings to these roles
  // don't receive undefined.
  if (!action)
    return role == HasCheckRole || role == CheckedRole || role == DestructiveRole || role == HasSubmenuRole
               ? QVariant(false)
               : QVariant(QString());
  switch (role) {
    case LabelRole:
      return action->label;
    case IconRole:
      return action->icon;
    case KeyRole:
      return action->key;
    case DestructiveRole:
      return action->destructive;
    case HasCheckRole:
      return action->checked.has_value();
    case CheckedRole:
      return action->checked.value_or(false);
    case SubtitleRole:
      return action->subtitle;
    case HasSubmenuRole:
      return action->hasSubmenu();
    default:
      return {};
  }
}

QHash<int, QByteArray> RowActionsModel::roleNames() const {
  return {{KindRole, "kind"},
          {LabelRole, "label"},
          {IconRole, "icon"},
          {KeyRole, "key"},
          {DestructiveRole, "destructive"},
          {HasCheckRole, "hasCheck"},
          {CheckedRole, "checked"},
          {SubtitleRole, "subtitle"},
          {HasSubmenuRole, "hasSubmenu"}};
}

RowActionsModel* RowActionsModel::submenuModel(int row) {
  const RowAction* action = actionAt(row);
  if (!action || !action->hasSubmenu()) return nullptr;
  // The provider is asked anew on each call, and each call makes another model, which lives as
  // long as this one unless deleted sooner. The layout is passed on, so a nested level cascades or
  // not as its parent does.
  auto* model = new RowActionsModel(action->submenu(), layout_, this);
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  return model;
}

QQuickItem* RowActionsModel::createView(int row, QQuickItem* parent) {
  if (!parent || row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
  const OverlayContent* content = nullptr;
  switch (entries_[row].kind) {
    case OverlayEntry::header:
      content = &parts_.header;
      break;
    case OverlayEntry::caption:
      content = &parts_.caption;
      break;
    case OverlayEntry::slot:
      content = &parts_.slot;
      break;
    case OverlayEntry::footer:
      content = &parts_.footer;
      break;
    case OverlayEntry::builder:
      if (const RowAction* action = actionAt(row)) content = &action->builder;
      break;
    default:
      break;
  }
  if (!content) return nullptr;
  // The host delegate supplies the context and owns the view, so the view goes away with the
  // delegate.
  return content->create(contextFor(parent), parent, {{QStringLiteral("style"), style()}});
}

}  // namespace ravok::design
