#pragma once
// A list of row actions as the QML menu and sheets draw it: one row per entry line (caption,
// slot, divider, entry, cascading submenu, builder view, footer, header, "No actions available"),
// from the pure entry lists of row_actions.h. A model over a live list (a submenu) follows it
// while shown: a change that keeps the lines' kinds updates them in place, so a check mark moves
// without the menu closing; any other change rebuilds the rows.
//
// Main thread. Views that builders, captions, slots, footers and headers draw are created on
// request, inside the delegate that hosts them.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "shared/design/widgets/row_actions.h"

class QQuickItem;

namespace ravok::design {

class RowActionsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the overlay presenter")
  // The look (`RowActionStyle`) that builders, captions and footers are told: 0 menu, 1 sheet.
  Q_PROPERTY(int style READ style CONSTANT)
  Q_PROPERTY(bool touch READ touch CONSTANT)

 public:
  enum Layout { DesktopMenu, TouchMenu, ActionsSheet, SheetRows };
  Q_ENUM(Layout)
  enum Kind {
    Header = OverlayEntry::header,
    Caption = OverlayEntry::caption,
    Slot = OverlayEntry::slot,
    Divider = OverlayEntry::divider,
    Item = OverlayEntry::item,
    Submenu = OverlayEntry::submenu,
    Builder = OverlayEntry::builder,
    Footer = OverlayEntry::footer,
    NoActions = OverlayEntry::noActions,
  };
  Q_ENUM(Kind)
  enum Role {
    KindRole = Qt::UserRole + 1,
    LabelRole,
    IconRole,
    KeyRole,
    DestructiveRole,
    HasCheckRole,
    CheckedRole,
    SubtitleRole,
    HasSubmenuRole,
  };

  RowActionsModel(QList<RowAction> actions, RowActionParts parts, Layout layout, QObject* parent = nullptr);
  // Follows `live` while it exists (a submenu's list, owned by its provider).
  RowActionsModel(RowActionList* live, Layout layout, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int style() const { return layout_ == ActionsSheet || layout_ == SheetRows ? 1 : 0; }
  bool touch() const { return layout_ == TouchMenu; }
  const std::vector<OverlayEntry>& entries() const { return entries_; }
  // The action a row shows, or null for parts and dividers.
  const RowAction* actionAt(int row) const;

  // The cascading submenu of a row: a model over the list its action provides now.
  Q_INVOKABLE ravok::design::RowActionsModel* submenuModel(int row);
  // Creates the view of a builder, caption, slot, footer or header row inside `parent`.
  Q_INVOKABLE QQuickItem* createView(int row, QQuickItem* parent);

 private:
  void rebuild();

  QList<RowAction> actions_;
  RowActionParts parts_;
  Layout layout_;
  QPointer<RowActionList> live_;
  std::vector<OverlayEntry> entries_;
};

}  // namespace ravok::design
