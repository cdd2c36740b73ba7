#include "features/home/server_strip_model.h"

namespace ravok::home {

QString serverTileLabel(const QString& name, const ChannelBadge& badge) {
  switch (badge.kind) {
    case ChannelBadge::Kind::count:
      return badge.count == 1 ? qtTrId("homeServerTileOneMention").arg(name)
                              : qtTrId("homeServerTileMentions").arg(name).arg(badge.count);
    case ChannelBadge::Kind::dot:
      return qtTrId("homeServerTileUnread").arg(name);
    case ChannelBadge::Kind::none:
      break;
  }
  return name;
}

ServerStripModel::ServerStripModel(ServerListSource* list, ServerWorkspaceSource* workspace, ServerBadgeSource* badges,
                                   std::function<void()> onOpen, QObject* parent)
    : QAbstractListModel(parent),
      list_(list),
      workspace_(workspace),
      badges_(badges),
      onOpen_(std::move(onOpen)),
      actions_(new design::RowActionList(this)),
      joinOrCreate_(new design::RowActionList(this)) {
  if (list) connect(list, &ServerListSource::changed, this, &ServerStripModel::rebuild);
  if (workspace) connect(workspace, &ServerWorkspaceSource::changed, this, &ServerStripModel::rebuild);
  if (badges) connect(badges, &ServerBadgeSource::changed, this, &ServerStripModel::rebuild);
  rebuild();
}

int ServerStripModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(servers_.size()); }

QVariant ServerStripModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= servers_.size()) return {};
  const navigation::ServerRouteArgs& server = servers_.at(index.row());
  const ChannelBadge badge = badges_ ? badges_->badgeOf(server.serverId) : ChannelBadge{};
  switch (role) {
    case ServerIdRole:
      return server.serverId;
    case NameRole:
      return server.name;
    case SelectedRole: {
      const auto selected = workspace_ ? workspace_->selected() : std::nullopt;
      return selected && selected->serverId == server.serverId;
    }
    case BadgeKindRole:
      return badge.kind == ChannelBadge::Kind::count ? QStringLiteral("count")
             : badge.kind == ChannelBadge::Kind::dot ? QStringLiteral("dot")
                                                     : QStringLiteral("none");
    case BadgeCountRole:
      return badge.count;
    case SpokenRole:
      return serverTileLabel(server.name, badge);
  }
  return {};
}

QHash<int, QByteArray> ServerStripModel::roleNames() const {
  return {{ServerIdRole, "serverId"},     {NameRole, "name"},
          {SelectedRole, "selected"},     {BadgeKindRole, "badgeKind"},
          {BadgeCountRole, "badgeCount"}, {SpokenRole, "spokenLabel"}};
}

void ServerStripModel::rebuild() {
  // A load asked for while the list was ready (the server list page asks one each time it is
  // made) passes through loading before the cache answers: the rail keeps its tiles meanwhile, so
  // they neither blink away nor leave the join tile, or a menu opened from it, at another place.
  if (present() && list_->state() == ServerListSource::State::loading && !servers_.isEmpty()) return;
  QList<navigation::ServerRouteArgs> servers;
  if (present() && list_->state() == ServerListSource::State::ready) servers = list_->rows();
  if (servers == servers_) {
    if (!servers_.isEmpty()) emit dataChanged(index(0), index(int(servers_.size()) - 1));
    return;
  }
  beginResetModel();
  servers_ = std::move(servers);
  endResetModel();
}

void ServerStripModel::retranslate() {
  if (!servers_.isEmpty()) emit dataChanged(index(0), index(int(servers_.size()) - 1), {SpokenRole});
}

void ServerStripModel::shown() {
  if (!list_) return;
  if (list_->state() == ServerListSource::State::initial) {
    list_->requestLoad();
  } else {
    list_->requestRefresh();
  }
}

void ServerStripModel::open(int row) {
  if (!workspace_ || row < 0 || row >= servers_.size()) return;
  workspace_->selectServer(servers_.at(row));
  if (onOpen_) onOpen_();
}

design::RowActionList* ServerStripModel::actionsFor(int row) {
  if (!workspace_ || row < 0 || row >= servers_.size()) {
    actions_->setActions({});
    return actions_;
  }
  QPointer<ServerWorkspaceSource> workspace = workspace_;
  actions_->setActions(workspace_->serverActions(servers_.at(row), [workspace] {
    if (workspace) workspace->clearSelection();
  }));
  return actions_;
}

design::RowActionList* ServerStripModel::joinOrCreate() {
  joinOrCreate_->setActions(workspace_ ? workspace_->joinOrCreateActions() : QList<design::RowAction>{});
  return joinOrCreate_;
}

}  // namespace ravok::home
