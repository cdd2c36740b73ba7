#pragma once
// The servers of the home shell's rail as tiles: one per server of the list, in its order, with
// its selection (the workspace's, so it stays while another branch shows), its badge (a mention
// count or an unread dot, as the badge holder decides) and the label a screen reader hears. A tile
// selects its server in the workspace and then calls `onOpen` (the switch to the servers branch);
// its row actions are the workspace's, clearing the selection once leaving or deleting is
// confirmed. The join-or-create tile opens the workspace's two actions.
//
// Main thread. Without a server list or a workspace the strip is not there at all; without a badge
// holder every server is without badge.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <functional>

#include "features/home/shell_sources.h"

namespace ravok::home {

// "Ada's server, 3 mentions", "Ada's server, unread" or the name alone.
QString serverTileLabel(const QString& name, const ChannelBadge& badge);

class ServerStripModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The home shell makes its server strip")
  Q_PROPERTY(bool present READ present CONSTANT FINAL)

 public:
  enum Role { ServerIdRole = Qt::UserRole + 1, NameRole, SelectedRole, BadgeKindRole, BadgeCountRole, SpokenRole };

  ServerStripModel(ServerListSource* list, ServerWorkspaceSource* workspace, ServerBadgeSource* badges,
                   std::function<void()> onOpen, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool present() const { return list_ && workspace_; }

  // After the strip's first frame: load the list when it is still initial, else refresh it.
  Q_INVOKABLE void shown();
  Q_INVOKABLE void open(int row);
  Q_INVOKABLE ravok::design::RowActionList* actionsFor(int row);
  Q_INVOKABLE ravok::design::RowActionList* joinOrCreate();
  // The spoken labels again, in the language now installed.
  void retranslate();

 private:
  void rebuild();

  QPointer<ServerListSource> list_;
  QPointer<ServerWorkspaceSource> workspace_;
  QPointer<ServerBadgeSource> badges_;
  std::function<void()> onOpen_;
  QList<navigation::ServerRouteArgs> servers_;
  design::RowActionList* actions_;
  design::RowActionList* joinOrCreate_;
};

}  // namespace ravok::home
