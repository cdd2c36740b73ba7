/*
 * Turns the holder's state and the presence store into the flat row list of the Friends page, and
 * backs the add-friend sheet. Changes of the holder, the language or a presence all end in
 * `rebuild`, which composes the whole list anew and hands it to `FriendRowsModel`. User actions go
 * the other way, into the holder's verbs or through `PeopleDoors`, mostly as detached coroutines.
 * These hold `QPointer`s and test them after each wait that precedes use of the page, as page and
 * holder can go while a dialog or request is open.
 */
#include "features/people/friends_page_view_model.h"

#include <QSizeF>

#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "core/sync/presence.h"
#include "shared/design/tokens/layout.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::people {
namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/") + QLatin1String(file));
}

}  // namespace

// The arguments are taken by value because the coroutine outlives the call that started it. The
// holder is tested after the dialog, since it may have gone while the dialog was open. An empty
// result covers both "not confirmed" and "succeeded", so a caller cannot tell them apart.
QCoro::Task<std::optional<LineChoice>> confirmUnfriend(PeopleEnv env, QPointer<FriendsCubit> friends, QString name,
                                                       QString userId) {
  const l10n::AppLocalizations texts = env.texts();
  design::ConfirmSpec confirm;
  confirm.title = texts.text("friendsUnfriend");
  confirm.message = texts.text("friendsUnfriendBody").arg(name);
  confirm.confirmLabel = texts.text("friendsRemove");
  const bool confirmed = co_await env.overlays.showConfirm(std::move(confirm));
  if (!confirmed || !friends) co_return std::nullopt;
  co_return co_await friends->unfriend(userId);
}

// A flat list has no children, so a valid parent gives 0, as Qt's model contract asks.
int FriendRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FriendRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[size_t(index.row())];
  switch (role) {
    case KindRole:
      return int(row.kind);
    case UserIdRole:
      return row.userId;
    case UsernameRole:
      return row.username;
    case PendingRole:
      return row.pending;
    case PresenceRole:
      return row.presence;
    case WordRole:
      return row.word;
    default:
      return {};
  }
}

QHash<int, QByteArray> FriendRowsModel::roleNames() const {
  return {{KindRole, "kind"},       {UserIdRole, "userId"},     {UsernameRole, "username"},
          {PendingRole, "pending"}, {PresenceRole, "presence"}, {WordRole, "word"}};
}

// Kind and user id together identify a row, so one whose pending flag, dot or word changed still
// counts as the same row. The kind is needed because headers have no user id and one person may
// move from a request row to a friend row.
void FriendRowsModel::setRows(std::vector<Row> rows) {
  replaceRows(rows_, std::move(rows),
              [](const Row& a, const Row& b) { return a.kind == b.kind && a.userId == b.userId; });
}

FriendsPageViewModel::FriendsPageViewModel(PeopleEnv env, FriendsCubit& friends, sync::FriendPresenceStore* presence,
                                           PeopleDoors& doors, QObject* parent)
    : QObject(parent), env_(std::move(env)), friends_(&friends), presence_(presence), doors_(doors) {
  connect(&friends, &StateHolderBase::stateChanged, this, &FriendsPageViewModel::stateChanged);
  connect(&env_.translations, &l10n::Translations::changed, this, &FriendsPageViewModel::rebuild);
  if (presence_) presenceWatch_ = presence_->changes([this](const QString&) { rebuild(); });
  // An error already in the holder counts as shown, so opening the page does not toast an old
  // refusal.
  shownError_ = friends.state().actionError;
  rebuild();
}

FriendsPageViewModel::~FriendsPageViewModel() = default;

// A holder that has gone reads as 0, the same as one still loading.
int FriendsPageViewModel::phase() const {
  if (!friends_ || !friends_->state().loaded()) return 0;
  return friends_->state().isEmpty() ? 1 : 2;
}

bool FriendsPageViewModel::pullableAt(qreal windowWidth, qreal windowHeight) const {
  return !design::desktopSurfacesOf(QSizeF(windowWidth, windowHeight));
}

void FriendsPageViewModel::stateChanged() {
  if (!friends_) return;
  const std::optional<LineChoice> error = friends_->state().actionError;
  // `shownError_` is set before the toast and the clear. Clearing changes the holder's state,
  // which comes back here with no error and resets `shownError_`; the same refusal occurring again
  // then differs from it and is toasted again.
  if (error != shownError_) {
    shownError_ = error;
    if (error) {
      env_.toast(error->line(env_.texts()), true);
      friends_->clearActionError();
    }
  }
  rebuild();
}

void FriendsPageViewModel::rebuild() {
  std::vector<FriendRowsModel::Row> rows;
  if (friends_ && friends_->state().loaded()) {
    const FriendsState& s = friends_->state();
    const l10n::AppLocalizations texts = env_.texts();
    if (!s.incoming.empty() || !s.outgoing.empty()) rows.push_back({FriendRowsModel::RequestsHeader});
    // The address of the list decides the kind, so incoming rows come before outgoing ones and
    // each list keeps the holder's order.
    for (const auto* list : {&s.incoming, &s.outgoing}) {
      const auto kind = list == &s.incoming ? FriendRowsModel::Incoming : FriendRowsModel::Outgoing;
      for (const storage::FriendRequest& r : *list) {
        rows.push_back({kind, r.userId, r.username.value_or(QString()), s.pending.contains(r.userId)});
      }
    }
    if (!s.friends.empty()) {
      // The header is added before the Online filter runs. With three friends of whom the store
      // knows one, the filter leaves the header and one row; with none known, or without a store,
      // the header stands alone.
      rows.push_back({FriendRowsModel::FriendsHeader});
      for (const storage::Friend& f : s.friends) {
        // The store keeps online and away friends only: "Online" lists both.
        if (onlineOnly_ && !(presence_ && presence_->knows(f.userId))) continue;
        const FriendPresenceState state = presence_ ? presence_->stateOf(f.userId) : FriendPresenceState::offline;
        // Friend rows carry false for pending, even while an unfriend runs for that person.
        rows.push_back({FriendRowsModel::FriendRow, f.userId, f.username.value_or(QString()), false,
                        design::presenceDotOf(state), design::friendStateWord(texts, state)});
      }
    }
  }
  rows_.setRows(std::move(rows));
  emit changed();
}

void FriendsPageViewModel::showOnline(bool online) {
  if (online == onlineOnly_) return;
  onlineOnly_ = online;
  rebuild();
}

void FriendsPageViewModel::accept(const QString& userId) {
  // The returned refusal is dropped here; it reaches the user through the holder's `actionError`
  // and `stateChanged`. The same holds for decline and cancel.
  if (friends_) runDetached(QStringLiteral("friend accept"), friends_->accept(userId));
}

void FriendsPageViewModel::decline(const QString& userId) {
  if (friends_) runDetached(QStringLiteral("friend decline"), friends_->decline(userId));
}

void FriendsPageViewModel::cancel(const QString& userId) {
  if (friends_) runDetached(QStringLiteral("friend cancel"), friends_->cancel(userId));
}

void FriendsPageViewModel::openChat(const QString& userId) { doors_.showNewChat(this, userId); }

QList<design::RowAction> FriendsPageViewModel::friendActions(const QString& userId, const QString& name) {
  const l10n::AppLocalizations texts = env_.texts();
  // The actions are handed out and may be chosen after the page has gone, so each callback tests
  // `self` first.
  QPointer<FriendsPageViewModel> self(this);
  design::RowAction message;
  message.label = texts.text("friendsMessage");
  message.icon = QStringLiteral("chat_bubble_outline");
  message.key = QStringLiteral("friend-message");
  message.onSelected = [self, userId] {
    if (self) self->openChat(userId);
  };
  design::RowAction call;
  call.label = texts.text("friendsCall");
  call.icon = QStringLiteral("call_outlined");
  call.key = QStringLiteral("friend-call");
  call.onSelected = [self, userId] {
    if (self) runDetached(QStringLiteral("friend call"), self->placeCall(userId, false));
  };
  design::RowAction video;
  video.label = texts.text("friendsVideoCall");
  video.icon = QStringLiteral("videocam_outlined");
  video.key = QStringLiteral("friend-video-call");
  video.onSelected = [self, userId] {
    if (self) runDetached(QStringLiteral("friend video call"), self->placeCall(userId, true));
  };
  design::RowAction unfriend;
  unfriend.label = texts.text("friendsUnfriend");
  unfriend.icon = QStringLiteral("person_remove_outlined");
  unfriend.key = QStringLiteral("friend-unfriend");
  unfriend.destructive = true;
  unfriend.onSelected = [self, userId, name] {
    if (self) runDetached(QStringLiteral("unfriend"), confirmUnfriend(self->env_, self->friends_, name, userId));
  };
  return {message, call, video, unfriend};
}

design::RowActionList* FriendsPageViewModel::friendMenu(const QString& userId, const QString& name) {
  // Created without a parent: QML takes ownership of a parentless object returned by an invokable
  // method, while a C++ caller would have to delete it.
  return new design::RowActionList(friendActions(userId, name));
}

QCoro::Task<void> FriendsPageViewModel::placeCall(QString userId, bool video) {
  QPointer<FriendsPageViewModel> self(this);
  // The doors reference and a copy of the environment are put in the coroutine frame before the
  // first wait, so later steps do not read them through a page that may be gone. The doors
  // themselves must outlive the call.
  PeopleDoors& doors = doors_;
  const PeopleEnv env = env_;
  QString conversationId;
  try {
    conversationId = co_await doors.ensureDirectConversation(userId);
  } catch (...) {
    if (self) env.toast(network::apiFailureLine(env.texts(), std::current_exception()), true);
    co_return;
  }
  // If the page went while the conversation was being fetched, it is neither opened nor called.
  // Otherwise the conversation opens first and the call starts from it.
  if (!self) co_return;
  doors.openConversation(conversationId);
  co_await doors.placeCallFromConversation(self.data(), conversationId, video);
}

void FriendsPageViewModel::refresh() {
  if (refreshing_ || !friends_) return;
  // Set before the coroutine starts, because it runs at once up to its first suspension and could
  // already finish; setting the flag afterwards would then leave it true and block later
  // refreshes.
  refreshing_ = true;
  emit changed();
  runDetached(QStringLiteral("friends pull"), runRefresh());
}

QCoro::Task<void> FriendsPageViewModel::runRefresh() {
  QPointer<FriendsPageViewModel> self(this);
  QPointer<FriendsCubit> friends = friends_;
  if (friends) co_await friends->refresh();
  if (!self) co_return;
  refreshing_ = false;
  emit changed();
}

void FriendsPageViewModel::openAddFriend() {
  runDetached(QStringLiteral("add friend"), showAddFriendSheet(env_, friends_));
}

AddFriendSheetModel::AddFriendSheetModel(PeopleEnv env, FriendsCubit& friends, QObject* parent)
    : QObject(parent), env_(std::move(env)), friends_(&friends) {
  // Just the text id of the error is kept, so a language change needs no more than this signal for
  // `errorLine` to be worded anew.
  connect(&env_.translations, &l10n::Translations::changed, this, &AddFriendSheetModel::changed);
}

void AddFriendSheetModel::submit(const QString& text) {
  // Blank input, a request still under way and a missing holder are ignored silently; the previous
  // error then stays visible.
  if (text.trimmed().isEmpty() || sending_ || !friends_) return;
  sending_ = true;
  error_.reset();
  emit changed();
  runDetached(QStringLiteral("friend request"), run(text));
}

QCoro::Task<void> AddFriendSheetModel::run(QString text) {
  QPointer<AddFriendSheetModel> self(this);
  QPointer<FriendsCubit> friends = friends_;
  // Relies on the holder check in `submit`, which starts this coroutine directly.
  const std::optional<LineChoice> refusal = co_await friends->sendRequest(text);
  if (!self) co_return;
  // On success `sending_` stays true, so further submits are ignored while the sheet closes. A
  // refusal resets it, and the user can correct the name and try again.
  if (!refusal) {
    emit sent();
    co_return;
  }
  sending_ = false;
  error_ = refusal;
  emit changed();
}

QCoro::Task<void> showAddFriendSheet(PeopleEnv env, QPointer<FriendsCubit> friends) {
  if (!friends) co_return;
  // The local stays in the coroutine frame until the sheet's task completes, so the raw pointer
  // given to QML as `viewModel` is held for as long as the sheet is awaited.
  const design::SurfaceModel<AddFriendSheetModel> model(new AddFriendSheetModel(env, *friends));
  design::SheetSpec sheet;
  sheet.content.url = viewUrl("AddFriendSheet.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::people
