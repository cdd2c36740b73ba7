/*
 * Turns the states of the conversation list source into what the chats views draw. Each new state
 * or language change runs `rebuild`, which makes display-ready rows, hands them to the model and
 * then emits `changed` for the remaining properties, which read the source directly. Presence
 * takes a shorter path, straight into the affected rows without a rebuild. User actions look their
 * row up in the current state by id and then go to the doors given at construction or, where a
 * door is missing and a route exists, to the router.
 */
#include "features/conversations/conversation_list_view_model.h"

#include <QQuickItem>

#include "core/network/api_exception.h"
#include "shared/design/widgets/friend_state_words.h"
#include "shared/design/widgets/row_rules.h"

namespace ravok::conversations {

QVariant ConversationRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Shown& r = rows_[size_t(index.row())];
  switch (role) {
    case IdRole:
      return r.id;
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case TimeRole:
      return r.time;
    case UnreadRole:
      return r.unread;
    case GroupRole:
      return r.group;
    case PeerRole:
      return r.peer;
    case PresenceRole:
      return r.presence;
    default:
      return {};
  }
}

// The views bind to these strings, so renaming one breaks the delegates that use it.
QHash<int, QByteArray> ConversationRowsModel::roleNames() const {
  return {{IdRole, "conversationId"},  {TitleRole, "name"},    {SubtitleRole, "line"},      {TimeRole, "timeLabel"},
          {UnreadRole, "unreadCount"}, {GroupRole, "isGroup"}, {PeerRole, "participantId"}, {PresenceRole, "presence"}};
}

// Compares ids position by position. From [a, b] to [a, b] with a new preview on b, only row 1 is
// signalled; to [b, a] or [a, b, c] the model resets, which makes views rebuild their delegates.
// The size is compared first because the loop indexes both vectors.
void ConversationRowsModel::setRows(std::vector<Shown> rows) {
  bool sameOrder = rows.size() == rows_.size();
  for (size_t i = 0; sameOrder && i < rows.size(); ++i) sameOrder = rows[i].id == rows_[i].id;
  if (!sameOrder) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    rows_[i] = std::move(rows[i]);
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

// Walks all rows, since nothing here limits a peer to one direct row. Rows whose dot is already
// right are skipped, and the signal names only the presence role so other bindings are left alone.
void ConversationRowsModel::setPresence(const QString& peer, int presence) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    Shown& row = rows_[i];
    if (row.group || row.peer != peer || row.presence == presence) continue;
    row.presence = presence;
    emit dataChanged(index(int(i)), index(int(i)), {PresenceRole});
  }
}

ConversationListViewModel::ConversationListViewModel(ConversationsEnv env, ConversationListSource& source, Doors doors,
                                                     bool dense, QObject* parent)
    : QObject(parent), env_(env), source_(source), doors_(std::move(doors)), dense_(dense) {
  connect(source_.notifier(), &StateHolderBase::stateChanged, this, &ConversationListViewModel::rebuild);
  connect(&env_.translations, &l10n::Translations::changed, this, &ConversationListViewModel::rebuild);
  presenceWatch_ = env_.presence.presenceChanges([this](const QString& userId) {
    rows_.setPresence(userId, design::presenceDotOf(env_.presence.presenceOf(userId)));
  });
  // The signals tell only of later changes, so the state the source already holds is drawn here.
  rebuild();
}

// Any state that is neither error nor ready counts as loading.
int ConversationListViewModel::phase() const {
  const ConversationListState& s = source_.current();
  if (std::holds_alternative<ConversationListError>(s)) return 1;
  if (std::holds_alternative<ConversationListReady>(s)) return 2;
  return 0;
}

QString ConversationListViewModel::errorBody() const {
  const auto* error = std::get_if<ConversationListError>(&source_.current());
  if (!error) return {};
  const l10n::AppLocalizations texts = env_.texts();
  if (error->signedOut) return texts.text("conversationsNotSignedIn");
  // The general refresh text stands in when `requestFailureLine` has no line for the error.
  return network::requestFailureLine(texts, error->error).value_or(texts.text("conversationsRefreshFailed"));
}

bool ConversationListViewModel::deviceBanner() const {
  const auto* ready = std::get_if<ConversationListReady>(&source_.current());
  return ready && ready->deviceBanner;
}

QString ConversationListViewModel::failureLine() const {
  const auto* ready = std::get_if<ConversationListReady>(&source_.current());
  if (!ready || !ready->failure) return {};
  const l10n::AppLocalizations texts = env_.texts();
  return network::requestFailureLine(texts, ready->failure).value_or(texts.text("conversationsRefreshFailed"));
}

// The phase is checked too, because the model also has no rows while loading or after an error.
bool ConversationListViewModel::empty() const { return phase() == 2 && rows_.rowCount() == 0; }

void ConversationListViewModel::setSelectedId(const QString& id) {
  if (selectedId_ == id) return;
  selectedId_ = id;
  emit changed();
}

// Returns a copy, so a caller's row stays valid when the source moves to another state.
std::optional<ConversationListRow> ConversationListViewModel::rowOf(const QString& id) const {
  if (const auto* ready = std::get_if<ConversationListReady>(&source_.current())) {
    for (const ConversationListRow& row : ready->rows) {
      if (row.id == id) return row;
    }
  }
  return std::nullopt;
}

// Outside the ready state `shown` stays empty and the model is cleared. The rows are set before
// `changed` is emitted because `empty` reads the model's row count.
void ConversationListViewModel::rebuild() {
  std::vector<ConversationRowsModel::Shown> shown;
  if (const auto* ready = std::get_if<ConversationListReady>(&source_.current())) {
    const l10n::AppLocalizations texts = env_.texts();
    // Taken once, so all time labels of a rebuild are measured against the same moment.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(env_.clock.nowMs());
    for (const ConversationListRow& row : ready->rows) {
      // The values follow the field order of `Shown`; a new field there needs its value at the
      // same place here. Groups get dot 0 without asking for presence.
      shown.push_back({row.id, row.titleIn(texts), rowSubtitle(row, texts),
                       conversationTimeLabel(row.lastMessageAt, texts.localeName(), env_.use24HourClock, now),
                       row.unreadCount, row.isGroup(), row.participantId,
                       row.isGroup() ? 0 : design::presenceDotOf(env_.presence.presenceOf(row.participantId))});
    }
  }
  rows_.setRows(std::move(shown));
  emit changed();
}

// `refreshing_` keeps a second tap from starting another refresh while one runs.
void ConversationListViewModel::retry() {
  if (refreshing_) return;
  refreshing_ = true;
  emit changed();
  QPointer<ConversationListViewModel> self(this);
  // The lambda is a coroutine, so it takes parameters rather than captures: captures live in the
  // closure, which is gone once `retry` returns, while parameters are kept in the coroutine's
  // frame. The source is still a reference and has to outlive the refresh; the view model need
  // not, hence the check after the await.
  auto run = [](QPointer<ConversationListViewModel> self, ConversationListSource& source) -> QCoro::Task<void> {
    co_await source.refresh();
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->changed();
  };
  runDetached(QStringLiteral("conversation list retry"), run(self, source_));
}

void ConversationListViewModel::open(const QString& conversationId) {
  const std::optional<ConversationListRow> row = rowOf(conversationId);
  // The row may have left the list between being drawn and being tapped; an id that is no longer
  // listed does nothing.
  if (!row) return;
  if (doors_.open) {
    doors_.open(*row);
  } else {
    env_.pushLater(this, QStringLiteral("/chat/") + conversationId);
  }
}

void ConversationListViewModel::startChat() {
  if (doors_.startChat) doors_.startChat();
}

void ConversationListViewModel::reviewDevices() {
  source_.dismissBanner();
  env_.pushLater(this, QStringLiteral("/settings/devices"));
}

void ConversationListViewModel::showNewConversationMenu(QQuickItem* anchor) {
  design::RowActionsSpec menu;
  menu.context = anchor;
  menu.actions = newConversationActions(env_, doors_.startChat, doors_.newGroup);
  runDetached(QStringLiteral("new conversation menu"), env_.overlays.showActionsMenu(std::move(menu)));
}

// The doors are wrapped only when set. An always-filled `info` would hide a missing door from
// `conversationActions`, which pushes the group info page only for an empty one. The callbacks
// copy the door and the id, so they do not depend on this view model.
QList<design::RowAction> ConversationListViewModel::rowActions(const QString& conversationId) {
  const std::optional<ConversationListRow> row = rowOf(conversationId);
  if (!row) return {};
  std::function<void()> info;
  if (doors_.groupInfo) info = [door = doors_.groupInfo, conversationId] { door(conversationId); };
  std::function<void()> call;
  if (doors_.placeCall) call = [door = doors_.placeCall, conversationId] { door(conversationId); };
  return conversationActions(env_, this, conversationId, row->isGroup(), row->participantId, false, std::move(info),
                             std::move(call));
}

design::RowActionList* ConversationListViewModel::actionsFor(const QString& conversationId) {
  return new design::RowActionList(rowActions(conversationId));
}

// Filters the same actions as the full menu, so the two cannot drift apart. Lists that are not
// dense get null instead of an empty list.
design::RowActionList* ConversationListViewModel::hoverActionsFor(const QString& conversationId) {
  if (!dense_) return nullptr;
  return new design::RowActionList(design::hoverVerbsOf(rowActions(conversationId)));
}

}  // namespace ravok::conversations
