#pragma once
// The list of the user's servers as `ServerListView` draws it, from the server list holder: six or
// three skeleton rows while it loads, the failure bar above the rows, the empty state (only when
// there is neither a server nor a taken-down one), one row per server with its mention count, then
// one tile per taken-down server. A taken-down server cannot be opened: its dialog explains why and
// offers, to its owner, to delete it; a member is offered leaving, which the service allows.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <functional>

#include "features/servers/bloc/server_badges_cubit.h"
#include "features/servers/bloc/server_list_bloc.h"
#include "features/servers/views/server_menu.h"

namespace ravok::servers {

struct ServerListViewActions {
  std::function<void(const ServerRow&)> onOpen = {};
  // The verbs of a server row (its hover and context actions).
  std::function<QList<design::RowAction>(const ServerRow&)> rowVerbs = {};
};

class ServerListViewModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The server screens make the server list")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(bool embedded READ embedded CONSTANT)
  Q_PROPERTY(int skeletonRows READ skeletonRows CONSTANT)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
  // A pull's read is running: the refresh mark shows.
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

 public:
  enum Role {
    TypeRole = Qt::UserRole + 1,
    KeyRole,
    IdRole,
    NameRole,
    InitialsRole,
    SubtitleRole,
    BadgeRole,
    DividerRole
  };

  ServerListViewModel(ServerMenuPorts ports, ServerListBloc* list, ServerBadgesCubit* badges, bool embedded,
                      QString supportAddress, QObject* parent = nullptr);

  void setActions(ServerListViewActions actions) { actions_ = std::move(actions); }
  void setSelectedId(const QString& id);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool loading() const;
  bool empty() const;
  QString errorLine() const;
  bool embedded() const { return embedded_; }
  int skeletonRows() const { return embedded_ ? 6 : 3; }
  QString selectedId() const { return selectedId_; }
  bool refreshing() const { return refreshing_; }

  // The dialog of a taken-down server: its title, text and buttons.
  design::ConfirmSpec takenDownDialog(const TakenDownServerRow& row) const;
  QList<design::RowAction> takenDownVerbs(const TakenDownServerRow& row) const;

  Q_INVOKABLE design::RowActionList* actionsFor(int index);
  Q_INVOKABLE void activate(int index);
  Q_INVOKABLE void openMenu(int index, QQuickItem* item, qreal x, qreal y);
  Q_INVOKABLE void refresh();
  // Pulled past the top: one read at a time, marked until the list is ready again.
  Q_INVOKABLE void pull();
  // The column's own menu, joining or creating a server: at `at` (window coordinates) for a
  // click, under `item` without one.
  Q_INVOKABLE void openJoinOrCreate(QQuickItem* item, const QVariant& at);
  Q_INVOKABLE void join();
  Q_INVOKABLE void create();

 signals:
  void changed();

 private:
  void rebuild();
  QCoro::Task<void> showTakenDown(TakenDownServerRow row);
  QCoro::Task<void> removeTakenDown(TakenDownServerRow row);
  QCoro::Task<void> refreshMarked();

  ServerMenuPorts ports_;
  QPointer<ServerListBloc> list_;
  QPointer<ServerBadgesCubit> badges_;
  bool embedded_;
  QString supportAddress_;
  ServerListViewActions actions_;
  QList<ServerRow> servers_;
  QList<TakenDownServerRow> takenDown_;
  QString selectedId_;
  bool refreshing_ = false;
};

}  // namespace ravok::servers
