/*
 * Joins two lists from the server list holder into one flat Qt list model: live servers take the
 * first rows and taken-down ones follow. Each state change of the holder runs `rebuild`, which
 * copies both lists, and the row methods then work on those copies. Presses go the other way, to
 * the screen's callbacks, to overlays or to the holder as events, so a deletion or a leave shows
 * in the rows only once the holder publishes a new state. The holder and the badges may be absent
 * or go away, so they are tested before use.
 */
#include "features/servers/views/server_list_view_model.h"

#include "core/base/task.h"

namespace ravok::servers {

ServerListViewModel::ServerListViewModel(ServerMenuPorts ports, ServerListBloc* list, ServerBadgesCubit* badges,
                                         bool embedded, QString supportAddress, QObject* parent)
    : QAbstractListModel(parent),
      ports_(std::move(ports)),
      list_(list),
      badges_(badges),
      embedded_(embedded),
      supportAddress_(std::move(supportAddress)) {
  if (list_) connect(list_, &StateHolderBase::stateChanged, this, &ServerListViewModel::rebuild);
  // Texts follow the language in place: no row is made anew while the engine retranslates.
  connect(&ports_.env.translations, &l10n::Translations::changed, this, [this] {
    // An empty model has no last row, and `index(-1)` would be invalid. No role list is given, so
    // views read the initials and the taken-down subtitle again, which depend on the language.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    // `errorLine` is worded in the current language too, but it is a property, which `dataChanged`
    // does not reach.
    emit changed();
  });
  if (badges_) {
    connect(badges_, &StateHolderBase::stateChanged, this, [this] {
      // Only the server rows are announced, since a taken-down tile has a constant badge of 0.
      // With 3 servers and 2 taken-down ones this covers rows 0 to 2.
      if (!servers_.isEmpty()) emit dataChanged(index(0), index(int(servers_.size()) - 1), {BadgeRole});
    });
  }
  // A state the holder reached before the connection sends no signal here, so the first fill is
  // made by hand.
  rebuild();
}

void ServerListViewModel::setSelectedId(const QString& id) {
  if (id == selectedId_) return;
  selectedId_ = id;
  emit changed();
}

void ServerListViewModel::rebuild() {
  // Both lists must change inside one reset. Otherwise a view could ask for rows while one list is
  // new and the other old, and the row offsets would not match.
  beginResetModel();
  const ServerListReady* ready = list_ ? list_->ready() : nullptr;
  servers_ = ready ? ready->servers : QList<ServerRow>();
  takenDown_ = ready ? ready->takenDown : QList<TakenDownServerRow>();
  endResetModel();
  // `loading`, `empty` and `errorLine` come from the holder's state, which can change while the
  // rows stay equal, so this is sent without comparing.
  emit changed();
}

// A missing or destroyed holder counts as loading, which keeps `empty` false for it.
bool ServerListViewModel::loading() const { return !list_ || !list_->ready(); }

bool ServerListViewModel::empty() const { return !loading() && servers_.isEmpty() && takenDown_.isEmpty(); }

QString ServerListViewModel::errorLine() const {
  const ServerListReady* ready = list_ ? list_->ready() : nullptr;
  // The error is kept as a function of the texts and worded at each read, so it follows a language
  // change.
  return ready && ready->error ? ready->error(ports_.env.texts()) : QString();
}

int ServerListViewModel::rowCount(const QModelIndex& parent) const {
  // A flat model must report no children under a valid parent.
  return parent.isValid() ? 0 : int(servers_.size() + takenDown_.size());
}

QHash<int, QByteArray> ServerListViewModel::roleNames() const {
  return {{TypeRole, "type"},         {KeyRole, "key"},           {IdRole, "serverId"}, {NameRole, "name"},
          {InitialsRole, "initials"}, {SubtitleRole, "subtitle"}, {BadgeRole, "badge"}, {DividerRole, "divider"}};
}

QVariant ServerListViewModel::data(const QModelIndex& index, int role) const {
  const int i = index.row();
  // The upper bound protects the subtraction further down, which indexes `takenDown_` without a
  // check of its own.
  if (!index.isValid() || i >= rowCount()) return {};
  const l10n::AppLocalizations texts = ports_.env.texts();
  const int last = rowCount() - 1;
  if (i < servers_.size()) {
    const ServerRow& row = servers_[i];
    switch (role) {
      case TypeRole:
        return QStringLiteral("server");
      case KeyRole:
      case IdRole:
        return row.id;
      case NameRole:
        return row.name;
      case InitialsRole:
        return ServerRow::initialsFor(row.name, texts.localeName());
      case BadgeRole: {
        // Only a count shows on a server row.
        const ChannelBadge badge = badges_ ? badges_->state().of(row.id) : ChannelBadge::none();
        // Other badge kinds give 0, as does a missing badge holder.
        return badge.kind == ChannelBadge::Kind::count ? badge.count : 0;
      }
      case DividerRole:
        // `last` counts both lists, so the last server keeps its divider when taken-down tiles
        // follow. With 3 servers and 2 taken-down ones, `last` is 4 and row 2 still answers true.
        return i < last;
      default:
        return {};
    }
  }
  // Taken-down rows start after the servers: with 3 servers, row 4 is `takenDown_[1]`.
  const TakenDownServerRow& row = takenDown_[i - servers_.size()];
  switch (role) {
    case TypeRole:
      return QStringLiteral("takenDown");
    case KeyRole:
      // The prefix keeps these keys apart from server keys, which are bare ids. `IdRole` still
      // gives the id alone.
      return QStringLiteral("taken-down-") + row.id;
    case IdRole:
      return row.id;
    case NameRole:
      return row.name;
    case InitialsRole:
      return ServerRow::initialsFor(row.name, texts.localeName());
    case SubtitleRole:
      return texts.text("serverTakenDownSubtitle").arg(row.reason);
    case BadgeRole:
      return 0;
    case DividerRole:
      return i < last;
    default:
      return {};
  }
}

design::ConfirmSpec ServerListViewModel::takenDownDialog(const TakenDownServerRow& row) const {
  const l10n::AppLocalizations texts = ports_.env.texts();
  const bool owner = row.role == network::ServerRole::owner;
  design::ConfirmSpec request;
  request.title = texts.text("serverTakenDownTitle");
  // The three-argument `arg` fills its places in one pass, so a server name that contains "%2" is
  // shown as typed and not replaced by the reason.
  request.message = texts.text(owner ? "serverTakenDownBody" : "serverTakenDownBodyMember")
                        .arg(row.name, row.reason, supportAddress_);
  request.confirmLabel = texts.text(owner ? "serverMenuDelete" : "serverMenuLeave");
  request.confirmKey = QStringLiteral("taken-down-delete");
  request.cancelLabel = texts.text("serverTakenDownClose");
  request.cancelKey = QStringLiteral("taken-down-close");
  return request;
}

QList<design::RowAction> ServerListViewModel::takenDownVerbs(const TakenDownServerRow& row) const {
  const l10n::AppLocalizations texts = ports_.env.texts();
  const bool owner = row.role == network::ServerRole::owner;
  design::RowAction remove;
  remove.label = texts.text(owner ? "serverMenuDelete" : "serverMenuLeave");
  remove.icon = owner ? QStringLiteral("delete_outline") : QStringLiteral("logout");
  remove.destructive = true;
  // The verb can outlive this const call and even the model, so it holds a guarded, non-const
  // pointer. `row` is captured by value because a rebuild may replace `takenDown_` while the menu
  // is open.
  QPointer<ServerListViewModel> self(const_cast<ServerListViewModel*>(this));
  remove.onSelected = [self, row] {
    if (self) runDetached(QStringLiteral("remove a taken-down server"), self->removeTakenDown(row));
  };
  return {remove};
}

QCoro::Task<void> ServerListViewModel::removeTakenDown(TakenDownServerRow row) {
  // The two confirmations read only the id and the name from these arguments, so no permissions
  // are needed.
  const navigation::ServerRouteArgs args{row.id, row.name, row.role, std::nullopt};
  if (row.role == network::ServerRole::owner) {
    co_await confirmDeleteServer(ports_, args, {});
  } else {
    co_await confirmLeaveServer(ports_, args, {});
  }
}

QCoro::Task<void> ServerListViewModel::showTakenDown(TakenDownServerRow row) {
  QPointer<ServerListViewModel> self(this);
  design::ConfirmSpec request = takenDownDialog(row);
  const bool confirmed = co_await ports_.env.overlays.showConfirm(std::move(request));
  // The model may be destroyed while the dialog is open, and `removeTakenDown` reads `ports_`, so
  // `self` is tested first. A yes here leads to the second confirmation, the one for deleting or
  // leaving.
  if (!confirmed || !self) co_return;
  co_await removeTakenDown(row);
}

design::RowActionList* ServerListViewModel::actionsFor(int i) {
  // Out of range gives null, while a server row without `rowVerbs` gives an empty list. The result
  // has no parent, so a caller in C++ must delete it; called from QML, it belongs to the engine.
  if (i < 0 || i >= rowCount()) return nullptr;
  if (i < servers_.size())
    return new design::RowActionList(actions_.rowVerbs ? actions_.rowVerbs(servers_[i]) : QList<design::RowAction>());
  return new design::RowActionList(takenDownVerbs(takenDown_[i - servers_.size()]));
}

void ServerListViewModel::activate(int i) {
  if (i < 0 || i >= rowCount()) return;
  if (i < servers_.size()) {
    if (actions_.onOpen) actions_.onOpen(servers_[i]);
    return;
  }
  runDetached(QStringLiteral("a taken-down server"), showTakenDown(takenDown_[i - servers_.size()]));
}

void ServerListViewModel::openMenu(int i, QQuickItem* item, qreal x, qreal y) {
  if (i < 0 || i >= rowCount()) return;
  design::RowActionsSpec request;
  request.context = item;
  if (i < servers_.size()) {
    if (actions_.rowVerbs) request.actions = actions_.rowVerbs(servers_[i]);
  } else {
    request.actions = takenDownVerbs(takenDown_[i - servers_.size()]);
  }
  // With no verbs there is nothing to show, so no overlay is opened.
  if (request.actions.isEmpty()) return;
  // `x` and `y` are relative to `item`, and the menu is placed in scene coordinates.
  if (item) request.at = item->mapToScene(QPointF(x, y));
  runDetached(QStringLiteral("server menu"), ports_.env.overlays.showRowActions(std::move(request)));
}

void ServerListViewModel::refresh() {
  // Posts the event and returns without setting `refreshing_`; only `pull` shows the mark.
  if (list_) list_->add(ServerListRefreshRequested{});
}

void ServerListViewModel::pull() {
  if (!list_ || refreshing_) return;
  runDetached(QStringLiteral("refreshing the server list"), refreshMarked());
}

QCoro::Task<void> ServerListViewModel::refreshMarked() {
  QPointer<ServerListViewModel> self(this);
  QPointer<ServerListBloc> list = list_;
  // Set before the first suspension. A QCoro task starts running when called, so a second `pull`
  // already finds the flag set and returns.
  refreshing_ = true;
  emit changed();
  if (list) co_await list->refresh();
  // The model may have gone during the read, and then its members must not be touched.
  if (!self) co_return;
  refreshing_ = false;
  emit changed();
}

void ServerListViewModel::openJoinOrCreate(QQuickItem* item, const QVariant& at) {
  design::RowActionsSpec request;
  request.context = item;
  request.actions = joinOrCreateActions(ports_);
  if (at.canConvert<QPointF>() && at.isValid()) request.at = at.toPointF();
  runDetached(QStringLiteral("join or create"), ports_.env.overlays.showRowActions(std::move(request)));
}

void ServerListViewModel::join() {
  if (ports_.join) ports_.join();
}

void ServerListViewModel::create() {
  if (ports_.create) ports_.create();
}

}  // namespace ravok::servers
