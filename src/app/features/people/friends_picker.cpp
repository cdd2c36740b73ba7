/*
 * Keeps the friend picker's state and derives its list from it. Friends are read once at
 * construction; ticks, looked-up people, the query and a lookup error change afterwards, and
 * rebuild() makes all rows anew from them and emits changed. Calls that alter the selection end in
 * emitSelection(), which also tells the listener. load() and resolve() run detached and check that
 * the model still exists before touching its members after a wait. showFriendsPicker() hosts the
 * model in a sheet or dialog and turns the closing value back into people.
 */
#include "features/people/friends_picker.h"

#include <algorithm>

#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "core/sync/presence.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::people {
namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/") + QLatin1String(file));
}

// Adds or replaces the person with the same id, keeping the place of the replaced one.
void put(std::vector<PickedUser>& people, PickedUser person) {
  const auto same =
      std::find_if(people.begin(), people.end(), [&](const PickedUser& p) { return p.userId == person.userId; });
  if (same != people.end()) {
    *same = std::move(person);
  } else {
    people.push_back(std::move(person));
  }
}

// A missing username becomes an empty string, so callers can compare without testing for it first.
QString trimmedLower(const std::optional<QString>& text) { return text.value_or(QString()).trimmed().toLower(); }

}  // namespace

int PickerRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PickerRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[size_t(index.row())];
  switch (role) {
    case KindRole:
      return int(row.kind);
    case UserIdRole:
      return row.userId;
    case TitleRole:
      return row.title;
    case SubtitleRole:
      return row.subtitle;
    case PresenceRole:
      return row.presence;
    case CheckedRole:
      return row.checked;
    case MemberRole:
      return row.member;
    default:
      return {};
  }
}

QHash<int, QByteArray> PickerRowsModel::roleNames() const {
  return {{KindRole, "kind"},         {UserIdRole, "userId"},   {TitleRole, "label"},  {SubtitleRole, "line"},
          {PresenceRole, "presence"}, {CheckedRole, "checked"}, {MemberRole, "member"}};
}

// A row's identity is its kind plus its id, because the add row stores typed text in userId and
// that text could equal a person's id. Ticking a friend keeps the identity and rebinds one row; a
// query that drops a row resets the model.
void PickerRowsModel::setRows(std::vector<Row> rows) {
  replaceRows(rows_, std::move(rows),
              [](const Row& a, const Row& b) { return a.kind == b.kind && a.userId == b.userId; });
}

FriendsPickerModel::FriendsPickerModel(PeopleEnv env, PickerSources& sources, QSet<QString> alreadyMemberIds,
                                       bool takesFocus, QString title, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      sources_(sources),
      alreadyMemberIds_(std::move(alreadyMemberIds)),
      takesFocus_(takesFocus),
      title_(std::move(title)) {
  // Rows hold finished texts, so a change of language has to build them again.
  connect(&env_.translations, &l10n::Translations::changed, this, &FriendsPickerModel::rebuild);
  // The changed id is ignored because presence feeds the ordering as well as the row, so the whole
  // list is derived again.
  if (sync::FriendPresenceStore* store = sources_.presence()) {
    presenceWatch_ = store->changes([this](const QString&) { rebuild(); });
  }
  runDetached(QStringLiteral("picker friends"), load());
}

FriendsPickerModel::~FriendsPickerModel() = default;

QCoro::Task<void> FriendsPickerModel::load() {
  QPointer<FriendsPickerModel> self(this);
  std::vector<storage::Friend> friends;
  try {
    friends = co_await sources_.friends();
  } catch (...) {
    // Nothing to list; a lookup by username still works.
  }
  // The wait may outlast the model; the QPointer is null then, and no member may be touched.
  if (!self) co_return;
  // This is set after a failed read too: an empty list counts as loaded, while an unset one means
  // the read is still running.
  friends_ = std::move(friends);
  rebuild();
}

void FriendsPickerModel::setQuery(const QString& text) {
  // The same text still goes through while an error is showing, so that the error is cleared.
  if (text == query_ && !error_) return;
  query_ = text;
  error_.reset();
  rebuild();
}

QString FriendsPickerModel::errorLine() const {
  if (!error_) return {};
  const l10n::AppLocalizations texts = env_.texts();
  switch (*error_) {
    case ResolveError::notFound:
      return texts.text("friendsUnknownName");
    case ResolveError::bot:
      return texts.text("pickerBot");
    case ResolveError::failed:
      break;
  }
  return texts.text("pickerLookupFailed");
}

// Waits for the load, so the empty state cannot show while the friends are still being read.
bool FriendsPickerModel::emptyState() const { return loaded() && showPickerEmptyState(!rows_.rows().empty(), query_); }

std::vector<PickedUser> FriendsPickerModel::selection() const {
  std::vector<PickedUser> out = picked_;
  out.insert(out.end(), resolved_.begin(), resolved_.end());
  return out;
}

// Rows come in a fixed order: people looked up, the offer to add a username, then friends that
// match the query. Until the friends are loaded the list stays empty, yet changed is still
// emitted.
void FriendsPickerModel::rebuild() {
  std::vector<PickerRowsModel::Row> rows;
  if (friends_) {
    const l10n::AppLocalizations texts = env_.texts();
    sync::FriendPresenceStore* store = sources_.presence();
    const auto stateOf = [store](const QString& id) {
      return store ? store->stateOf(id) : FriendPresenceState::offline;
    };
    const std::vector<PickerFriend> ordered = orderFriendsForPicker(*friends_, stateOf, alreadyMemberIds_);
    // People looked up are listed whatever the query says, so they can still be removed while the
    // user types.
    for (const PickedUser& person : resolved_) {
      const QString name = person.username.value_or(QString()).trimmed();
      rows.push_back(
          {PickerRowsModel::Resolved, person.userId, name.isEmpty() ? person.userId : name, texts.text("pickerAdded")});
    }
    const std::optional<QString> candidate = addByUsernameCandidate(ordered, query_);
    // Someone already added is not offered again. The stored name is normalised first, so " Kim7 "
    // matches the candidate "kim7".
    const bool offered = candidate && std::none_of(resolved_.begin(), resolved_.end(), [&](const PickedUser& p) {
                           return trimmedLower(p.username) == *candidate;
                         });
    if (offered) {
      rows.push_back({PickerRowsModel::AddByUsername, *candidate, texts.text("pickerAddUsername").arg(*candidate),
                      texts.text("pickerNotAFriend")});
    }
    for (const PickerFriend& f : filterPickerFriends(ordered, query_)) {
      const bool picked =
          std::any_of(picked_.begin(), picked_.end(), [&](const PickedUser& p) { return p.userId == f.userId; });
      // An existing member shows as checked without being in picked_, so selection() leaves that
      // person out.
      rows.push_back({PickerRowsModel::Friend, f.userId, f.label(),
                      f.alreadyMember ? texts.text("pickerAlreadyMember") : design::friendStateWord(texts, f.presence),
                      design::presenceDotOf(f.presence), f.alreadyMember || picked, f.alreadyMember});
    }
  }
  // The rows are replaced before the signal because emptyState() reads them when the view asks
  // again.
  rows_.setRows(std::move(rows));
  emit changed();
}

// Rebuilds first, so the listener finds the rows already matching the selection it is given.
void FriendsPickerModel::emitSelection() {
  rebuild();
  if (listener_) listener_(selection());
}

void FriendsPickerModel::toggleFriend(const QString& userId, bool ticked) {
  // Members stay checked whatever the view sends, and nothing can be ticked before the friends are
  // loaded.
  if (!friends_ || alreadyMemberIds_.contains(userId)) return;
  const auto found =
      std::find_if(friends_->begin(), friends_->end(), [&](const storage::Friend& f) { return f.userId == userId; });
  if (found == friends_->end()) return;
  if (ticked) {
    // Ticking someone twice keeps one entry in its first place, so the order of picking holds.
    put(picked_, PickedUser{found->userId, found->username});
  } else {
    std::erase_if(picked_, [&](const PickedUser& p) { return p.userId == userId; });
  }
  emitSelection();
}

void FriendsPickerModel::removeNonFriend(const QString& userId) {
  std::erase_if(resolved_, [&](const PickedUser& p) { return p.userId == userId; });
  emitSelection();
}

void FriendsPickerModel::resolveByUsername(const QString& candidate) {
  // One lookup runs at a time; a call made during it is dropped, not queued.
  if (resolving_ || !sources_.canLookUp()) return;
  // Set before the coroutine starts: resolve() clears the flag and may finish without suspending,
  // so setting it afterwards could leave it on for good.
  resolving_ = true;
  error_.reset();
  rebuild();
  runDetached(QStringLiteral("picker lookup"), resolve(candidate));
}

QCoro::Task<void> FriendsPickerModel::resolve(QString candidate) {
  QPointer<FriendsPickerModel> self(this);
  // Taken before the first wait, because the second request may start after the model is gone and
  // must not reach through it. The sources therefore have to outlive a running lookup.
  PickerSources& sources = sources_;
  std::exception_ptr failure;
  std::optional<network::UserProfile> found;
  try {
    network::UserProfile profile = co_await sources.findByUsername(candidate);
    if (!profile.isBot) {
      co_await sources.rememberFace(profile.userId, profile.avatar);
    }
    found = std::move(profile);
  } catch (...) {
    // Kept rather than handled here, so success and failure pass the same check that the model
    // still exists.
    failure = std::current_exception();
  }
  if (!self) co_return;
  resolving_ = false;
  if (failure) {
    const std::optional<network::ApiException> error = network::apiExceptionOf(failure);
    // Only a 404 means an unknown name; a 500, or an exception that is no ApiException, gives the
    // general failure line.
    error_ = error && error->statusCode() == 404 ? ResolveError::notFound : ResolveError::failed;
    rebuild();
    co_return;
  }
  if (found->isBot) {
    error_ = ResolveError::bot;
    rebuild();
    co_return;
  }
  put(resolved_, PickedUser{found->userId, found->username});
  // Cleared directly instead of through setQuery(), since emitSelection() rebuilds anyway.
  query_.clear();
  emitSelection();
}

void FriendsPickerModel::confirm() {
  if (confirmed_ || !canConfirm()) return;
  // Set before the signal, so a slot that calls back into confirm() or dismiss() cannot close the
  // picker a second time.
  confirmed_ = true;
  emit closeRequested(pickedToVariant(selection()));
}

bool FriendsPickerModel::enterConfirms(QObject* focused) const {
  // Matching by class name also covers derived controls such as TextField and TextArea, without Qt
  // Quick's private headers. No focused object counts as outside a text field.
  const bool inText = focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"));
  return !inText && canConfirm();
}

void FriendsPickerModel::dismiss() {
  if (confirmed_) return;
  emit closeRequested(QVariant());
}

QVariantList pickedToVariant(const std::vector<PickedUser>& picked) {
  QVariantList out;
  for (const PickedUser& p : picked) {
    // A missing username travels as an invalid QVariant, which pickedFromVariant() reads back as
    // none.
    out.append(QVariantMap{{QStringLiteral("userId"), p.userId},
                           {QStringLiteral("username"), p.username ? QVariant(*p.username) : QVariant()}});
  }
  return out;
}

std::vector<PickedUser> pickedFromVariant(const QVariant& value) {
  std::vector<PickedUser> out;
  for (const QVariant& entry : value.toList()) {
    const QVariantMap map = entry.toMap();
    const QVariant username = map.value(QStringLiteral("username"));
    out.push_back({map.value(QStringLiteral("userId")).toString(),
                   username.isNull() ? std::nullopt : std::optional<QString>(username.toString())});
  }
  return out;
}

QCoro::Task<std::optional<std::vector<PickedUser>>> showFriendsPicker(PeopleEnv env, PickerSources& sources,
                                                                      QSet<QString> alreadyMemberIds, QString title) {
  const bool wide = env.wide();
  // The holder is a local of this coroutine, so it stays in place while the surface is awaited.
  // The width read above also decides whether the search field takes focus.
  const design::SurfaceModel<FriendsPickerModel> model(
      new FriendsPickerModel(env, sources, std::move(alreadyMemberIds), wide, std::move(title)));
  std::optional<QVariant> answer;
  if (wide) {
    design::SheetSpec sheet;
    sheet.maxWidth = 480;
    sheet.scrollable = false;
    sheet.content.url = viewUrl("FriendsPickerDialog.qml");
    sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
    answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  } else {
    design::DialogSpec page;
    page.content.url = viewUrl("FriendsPickerPage.qml");
    page.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
    answer = co_await env.overlays.showDesignDialog(std::move(page));
  }
  // No answer, an invalid value and a null one all count as cancelled; dismiss() sends an invalid
  // one.
  if (!answer || !answer->isValid() || answer->isNull()) co_return std::nullopt;
  co_return std::optional<std::vector<PickedUser>>(pickedFromVariant(*answer));
}

}  // namespace ravok::people
