#pragma once
// One branch of the home shell as its view draws it: a row per page of the branch's stack in the
// router, kept by the router's page key so that a page keeps its state while pages are pushed over
// it and while another branch shows, with its screen's view and view model and whether it is the
// branch's top. The screens come from the composition's page maker.
//
// Main thread. A row's view model belongs to the row and goes with it (after its view, which goes
// on the same turn); nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "core/navigation/router.h"

namespace ravok::home {

struct ShellPageView {
  QUrl view;
  QObject* viewModel = nullptr;  // owned by the row from then on; none for a view without one
};
using ShellPageMaker = std::function<ShellPageView(const navigation::RoutePage& page)>;

class BranchPagesModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The home shell makes its branches' pages")
  Q_PROPERTY(int branch READ branch CONSTANT)
  Q_PROPERTY(int depth READ depth NOTIFY changed)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, ViewRole, ViewModelRole, TopRole, LocationRole };

  BranchPagesModel(navigation::Router& router, int branch, ShellPageMaker maker, QObject* parent = nullptr);
  ~BranchPagesModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int branch() const { return branch_; }
  int depth() const { return int(rows_.size()); }
  quint64 topKey() const { return rows_.isEmpty() ? 0 : rows_.last().key; }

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

  navigation::Router& router_;
  int branch_;
  ShellPageMaker maker_;
  QList<Row> rows_;
};

}  // namespace ravok::home
