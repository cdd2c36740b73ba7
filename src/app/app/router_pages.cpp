#include "app/router_pages.h"

#include <QSet>

namespace ravok::app {

const PageDirectory::Screen* PageDirectory::find(const QString& page) const {
  auto it = screens_.constFind(page);
  return it == screens_.cend() ? nullptr : &*it;
}

RouterPagesModel::RouterPagesModel(navigation::Router& router, const PageDirectory& directory, QObject* parent)
    : QAbstractListModel(parent), router_(router), directory_(directory) {
  connect(&router_, &navigation::Router::changed, this, &RouterPagesModel::follow);
  follow();
}

RouterPagesModel::~RouterPagesModel() {
  for (const Row& row : rows_) delete row.viewModel.data();
}

int RouterPagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RouterPagesModel::data(const QModelIndex& index, int role) const {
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
      return row.key == shown_;
    case LocationRole:
      return row.location;
  }
  return {};
}

QHash<int, QByteArray> RouterPagesModel::roleNames() const {
  return {{KeyRole, "pageKey"},
          {ViewRole, "view"},
          {ViewModelRole, "viewModel"},
          {ShownRole, "shown"},
          {LocationRole, "location"}};
}

PageScreen screenFor(const PageDirectory& directory, const navigation::RoutePage& page) {
  if (const PageDirectory::Screen* screen = directory.find(page.page))
    return {screen->view, screen->viewModel ? screen->viewModel(page, nullptr) : nullptr};
  return {QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/PendingPage.qml")),
          new PendingPageViewModel(page.page, page.location, nullptr)};
}

RouterPagesModel::Row RouterPagesModel::rowFor(const navigation::StackPage& page) {
  const PageScreen screen = screenFor(directory_, page.route);
  return Row{page.key, page.route.location, screen.view, screen.viewModel};
}

void RouterPagesModel::follow() {
  const QList<navigation::StackPage>& pages = router_.rootStack();
  QSet<quint64> keys;
  for (const navigation::StackPage& page : pages) keys.insert(page.key);

  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (keys.contains(rows_.at(i).key)) continue;
    beginRemoveRows({}, int(i), int(i));
    QObject* viewModel = rows_.at(i).viewModel.data();
    rows_.removeAt(i);
    endRemoveRows();
    if (viewModel) viewModel->deleteLater();  // after its view, which goes on this turn too
  }
  QSet<quint64> present;
  for (const Row& row : rows_) present.insert(row.key);
  for (const navigation::StackPage& page : pages) {
    if (present.contains(page.key)) continue;
    beginInsertRows({}, int(rows_.size()), int(rows_.size()));
    rows_.append(rowFor(page));
    endInsertRows();
  }
  const quint64 shown = pages.isEmpty() ? 0 : pages.last().key;
  if (shown != shown_) {
    shown_ = shown;
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {ShownRole});
  }
  emit changed();
}

}  // namespace ravok::app
