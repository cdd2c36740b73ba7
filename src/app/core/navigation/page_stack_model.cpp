#include "core/navigation/page_stack_model.h"

#include <QSet>

namespace ravok::navigation {

PageStackModel::PageStackModel(Router& router, Stack stack, PageMaker maker, QObject* parent)
    : QAbstractListModel(parent), stack_(std::move(stack)), maker_(std::move(maker)) {
  connect(&router, &Router::changed, this, &PageStackModel::follow);
  follow();
}

PageStackModel::~PageStackModel() {
  for (const Row& row : rows_) delete row.viewModel.data();
}

int PageStackModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PageStackModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
    case KeyRole:
      return QVariant::fromValue(row.key);
    case ViewRole:
      return row.view;
    case ViewModelRole:
      return QVariant::fromValue(row.viewModel.data());
    case ShownRole:
      return index.row() == rows_.size() - 1;
    case LocationRole:
      return row.location;
  }
  return {};
}

QHash<int, QByteArray> PageStackModel::roleNames() const {
  return {{KeyRole, "pageKey"},
          {ViewRole, "view"},
          {ViewModelRole, "viewModel"},
          {ShownRole, "shown"},
          {LocationRole, "location"}};
}

PageStackModel::Row PageStackModel::rowFor(const StackPage& page) {
  PageView made = maker_ ? maker_(page.route) : PageView{};
  if (made.viewModel) made.viewModel->setParent(nullptr);
  return Row{page.key, page.route.location, made.view, made.viewModel};
}

void PageStackModel::follow() {
  const QList<StackPage>& pages = stack_();
  const quint64 oldShown = shownKey();
  QSet<quint64> keys;
  for (const StackPage& page : pages) keys.insert(page.key);

  // Pages that left the stack go, wherever they stood; the rest keep their rows (and state).
  QList<QPointer<QObject>> gone;
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (keys.contains(rows_.at(i).key)) continue;
    beginRemoveRows({}, int(i), int(i));
    gone << rows_.at(i).viewModel;
    rows_.removeAt(i);
    endRemoveRows();
  }
  // A stack never reorders its pages, so the kept rows are in the stack's order and every new page
  // goes in at its own place.
  QSet<quint64> present;
  for (const Row& row : rows_) present.insert(row.key);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (present.contains(pages.at(i).key)) continue;
    beginInsertRows({}, int(i), int(i));
    rows_.insert(i, rowFor(pages.at(i)));
    endInsertRows();
  }
  for (const QPointer<QObject>& viewModel : gone)
    if (viewModel) viewModel->deleteLater();  // after its view, which goes on this turn too
  if (shownKey() != oldShown && !rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {ShownRole});
  emit changed();
}

}  // namespace ravok::navigation
