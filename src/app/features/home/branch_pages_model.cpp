/*
 * Mirrors one branch's router stack as list rows, each holding a page's key, location, view and
 * view model. `follow()` runs once at construction and again on each router change, removing rows
 * past the common beginning and making screens for the new pages. Rows that stay keep their view
 * models, and the model owns those until their row or the model itself goes.
 */
#include "features/home/branch_pages_model.h"

#include <QSet>

namespace ravok::home {

BranchPagesModel::BranchPagesModel(navigation::Router& router, int branch, ShellPageMaker maker, QObject* parent)
    : QAbstractListModel(parent), router_(router), branch_(branch), maker_(std::move(maker)) {
  connect(&router_, &navigation::Router::changed, this, &BranchPagesModel::follow);
  follow();
}

BranchPagesModel::~BranchPagesModel() {
  // The pointers are guarded: a view model destroyed elsewhere reads as null here, and deleting
  // null does nothing.
  for (const Row& row : rows_) delete row.viewModel.data();
}

int BranchPagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant BranchPagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
    case KeyRole:
      return QVariant::fromValue(row.key);
    case ViewRole:
      return row.view;
    case ViewModelRole:
      return QVariant::fromValue(row.viewModel.data());
    case TopRole:
      return index.row() == rows_.size() - 1;
    case LocationRole:
      return row.location;
  }
  return {};
}

QHash<int, QByteArray> BranchPagesModel::roleNames() const {
  return {{KeyRole, "pageKey"},
          {ViewRole, "view"},
          {ViewModelRole, "viewModel"},
          {TopRole, "shown"},
          {LocationRole, "location"}};
}

void BranchPagesModel::follow() {
  const QList<navigation::StackPage>& pages = router_.branchStack(branch_);
  // Taken before the rows change, since the comparison at the end needs the former top.
  const quint64 oldTop = topKey();
  // The stack only grows and shrinks at its end, or is replaced: keep the common beginning.
  qsizetype kept = 0;
  while (kept < rows_.size() && kept < pages.size() && rows_.at(kept).key == pages.at(kept).key) ++kept;
  // With row keys 1, 2, 3 and page keys 1, 4, one row is kept: rows 1 to 2 are removed here, then
  // page 4 is inserted as row 1.
  if (kept < rows_.size()) {
    beginRemoveRows({}, int(kept), int(rows_.size()) - 1);
    // View models are set aside and deleted only after the removal is announced, and then
    // deferred, so the views can let go of them first.
    QList<QPointer<QObject>> gone;
    for (qsizetype i = kept; i < rows_.size(); ++i) gone << rows_.at(i).viewModel;
    rows_.resize(kept);
    endRemoveRows();
    for (const QPointer<QObject>& viewModel : gone)
      if (viewModel) viewModel->deleteLater();
  }
  if (kept < pages.size()) {
    beginInsertRows({}, int(kept), int(pages.size()) - 1);
    for (qsizetype i = kept; i < pages.size(); ++i) {
      const navigation::StackPage& page = pages.at(i);
      ShellPageView made = maker_ ? maker_(page.route) : ShellPageView{};
      // Clears any parent the maker set, so that only this model decides when the view model is
      // deleted.
      if (made.viewModel) made.viewModel->setParent(nullptr);
      rows_.append(Row{page.key, page.route.location, made.view, made.viewModel});
    }
    endInsertRows();
  }
  // Whether a row is the top depends on the row count, so a push or pop also changes rows that
  // were not touched. Going from key 1 to keys 1, 2 turns row 0 from shown to not shown.
  if (topKey() != oldTop && !rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {TopRole});
  emit changed();
}

}  // namespace ravok::home
