#pragma once
// One of the router's page stacks as a view draws it: a row per page, kept by the router's page key
// so that a page keeps its state while pages are pushed over it (and, for a branch of the shell,
// while another branch shows), with its screen's view and view model and whether it is the stack's
// top, the page on view. The root view draws the root stack and the home shell each branch's.
//
// Main thread. A row's view model belongs to the row and goes with it, after its view (which goes
// on the same turn); nothing fails.

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "core/navigation/router.h"

namespace ravok::navigation {

// A page's view and its view model (the row owns it; none for a view without one).
struct PageView {
  QUrl view;
  QObject* viewModel = nullptr;
};
using PageMaker = std::function<PageView(const RoutePage& page)>;

class PageStackModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int depth READ depth NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, ViewRole, ViewModelRole, ShownRole, LocationRole };
  using Stack = std::function<const QList<StackPage>&()>;

  PageStackModel(Router& router, Stack stack, PageMaker maker, QObject* parent = nullptr);
  ~PageStackModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int depth() const { return int(rows_.size()); }
  bool empty() const { return rows_.isEmpty(); }
  // The key of the page on view, 0 when none.
  quint64 shownKey() const { return rows_.isEmpty() ? 0 : rows_.last().key; }

 signals:
  void changed();

 private:
  struct Row {
    quint64 key = 0;
    QString location;
    QUrl view;
    QPointer<QObject> viewModel;
  };
  void follow();
  Row rowFor(const StackPage& page);

  Stack stack_;
  PageMaker maker_;
  QList<Row> rows_;
};

}  // namespace ravok::navigation
