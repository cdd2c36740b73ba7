/*
 * Turns the state of a members holder into finished rows, texts and flags for two views, the
 * workspace pane and the full members page. memberListRows flattens the sections into rows and
 * MembersListModel tells the view what changed. In both views a new state sets a flag and starts a
 * zero timer, and the redraw clears the flag, so a burst of states costs one pass. The page's
 * redraw also prunes the selection and then works out which bulk verbs apply. Loading and
 * unbanning go to the holder as events, and their outcome is seen here as a later state.
 */
#include "features/servers/pages/members_page_model.h"

#include <QSet>
#include <QTimer>

#include "core/base/task.h"
#include "features/servers/role_ladder.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::servers {

using network::Permission;
using network::ServerMember;

namespace {

// The status as the views name it.
QString statusName(ServerMembersStatus status) {
  switch (status) {
    case ServerMembersStatus::loading:
      return QStringLiteral("loading");
    case ServerMembersStatus::ready:
      return QStringLiteral("ready");
    case ServerMembersStatus::error:
      return QStringLiteral("error");
  }
  return {};
}

}  // namespace

QVariant MembersListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give an empty value, as does a role outside the list below, so the view may
  // ask for either.
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& r = rows_[index.row()];
  switch (role) {
    case KindRole:
      return r.kind;
    case KeyRole:
      return r.key;
    case LabelRole:
      return r.label;
    case AddBotRole:
      return r.addBot;
    case NameRole:
      return r.name;
    case HandleRole:
      return r.handle;
    case NameColorRole:
      return r.nameColor;
    case OwnRole:
      return r.own;
    case OwnerRole:
      return r.owner;
    case BotRole:
      return r.bot;
    case SwitchedOffRole:
      return r.switchedOff;
    case ReadAllRole:
      return r.readAll;
    case DividerRole:
      return r.divider;
    case PresenceRole:
      return r.presence;
    default:
      return {};
  }
}

QHash<int, QByteArray> MembersListModel::roleNames() const {
  return {{KindRole, "kind"},
          {KeyRole, "key"},
          {LabelRole, "label"},
          {AddBotRole, "addBot"},
          {NameRole, "name"},
          {HandleRole, "handle"},
          {NameColorRole, "nameColor"},
          {OwnRole, "own"},
          {OwnerRole, "owner"},
          {BotRole, "bot"},
          {SwitchedOffRole, "switchedOff"},
          {ReadAllRole, "readAll"},
          {DividerRole, "divider"},
          {PresenceRole, "presence"}};
}

// Rows are compared by position, not by key. With 12 rows before and after and only row 4
// different, one dataChanged goes out for row 4 and the view keeps its place; going from 12 to 11
// resets the whole list. An insertion and a removal in one pass keep the length, so each shifted
// row is reported as changed.
void MembersListModel::setRows(QList<Row> rows) {
  if (rows.size() != rows_.size()) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    emit countChanged();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    rows_[i] = rows[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

QList<MembersListModel::Row> memberListRows(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                            const std::optional<network::Permissions>& permissions,
                                            QStringList* selectable, const PresenceLookup& presence) {
  QList<MembersListModel::Row> out;
  // Cleared up front because the caller passes the same list on every redraw and ids are only
  // appended below.
  if (selectable) selectable->clear();
  const bool mayAddBot = network::permits(permissions, Permission::manageServer);
  bool anyReadAll = false;
  const QList<MembersSection> sections = memberSections(texts, state, permissions);
  for (qsizetype s = 0; s < sections.size(); ++s) {
    const MembersSection& section = sections[s];
    if (section.label) {
      MembersListModel::Row label;
      label.kind = QStringLiteral("section");
      // The number is the section's place among all sections, labelled or not: if the first of
      // three has no label, the keys are section-1 and section-2.
      label.key = QStringLiteral("section-%1").arg(s);
      label.label = *section.label;
      label.addBot = section.bots && mayAddBot;
      out << label;
    }
    for (qsizetype i = 0; i < section.members.size(); ++i) {
      const ServerMember& m = section.members[i];
      // One of the two rights is enough to be selectable, so a mixed selection can hold members
      // that only one of the verbs covers.
      if (selectable && (mayKick(permissions, state.selfUserId, m) || mayBan(permissions, state.selfUserId, m))) {
        *selectable << m.userId;
      }
      MembersListModel::Row row;
      row.kind = QStringLiteral("member");
      row.key = m.userId;
      row.name = memberName(m);
      // The name must be set first, since the handle is worked out against the name the row shows.
      row.handle = memberHandle(m, row.name).value_or(QString());
      row.own = m.userId == state.selfUserId;
      // The caller's own row and bots are never looked up. When the lookup has nothing for a user,
      // the presence stays 0 and the handle is left as it was.
      if (presence && !row.own && !m.isBot) {
        if (const std::optional<FriendPresenceState> seen = presence(m.userId)) {
          row.presence = design::presenceDotOf(seen);
          const QString word = design::friendStateWord(texts, *seen);
          // The state word shares the handle's line: "@ana" becomes "@ana · " and the word, while
          // a member without a handle shows the word alone.
          row.handle = row.handle.isEmpty() ? word : row.handle + QStringLiteral(" · ") + word;
        }
      }
      const std::optional<QColor> color = nameColorOfHeld(state.rolesOf(m));
      row.nameColor = color ? color->name() : QString();
      row.owner = !m.isBot && m.role == network::ServerRole::owner ? roleLabel(texts, m.role) : QString();
      row.bot = m.isBot;
      row.switchedOff = m.switchedOff;
      row.readAll = m.isBot && m.readAll;
      // True for all but the last member of a section: three members give true, true, false, so no
      // line is drawn against the next label.
      row.divider = i + 1 < section.members.size();
      anyReadAll = anyReadAll || row.readAll;
      out << row;
    }
  }
  // One legend explains the mark for the whole list, however many bots carry it, and it has to
  // stay the last row.
  if (anyReadAll) {
    MembersListModel::Row legend;
    legend.kind = QStringLiteral("legend");
    legend.key = QStringLiteral("read-all-legend");
    out << legend;
  }
  return out;
}

MembersPaneModel::MembersPaneModel(ServersEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), list_(new MembersListModel(this)) {
  // Rows hold finished texts, not text keys, so a change of language has to build them again.
  connect(&env_.translations, &l10n::Translations::changed, this, &MembersPaneModel::refresh);
}

void MembersPaneModel::follow(QPointer<ServerMembersBloc> members, std::optional<network::Permissions> permissions,
                              QPointer<ServerUserCards> cards, PresenceLookup presence) {
  // These three are taken over even when the holder is the same, as permissions or presence can
  // change for the server already shown; the refresh at the end brings them into the rows.
  permissions_ = std::move(permissions);
  cards_ = std::move(cards);
  presence_ = std::move(presence);
  if (members != members_) {
    // Without this the former server's holder would go on triggering redraws. On the first call
    // the connection is still empty and disconnecting it does nothing.
    disconnect(following_);
    members_ = std::move(members);
    // The states of one turn (a bulk kick's re-reads) are drawn once, after it.
    if (members_) {
      following_ = connect(members_, &StateHolderBase::stateChanged, this, [this] {
        if (refreshAsked_) return;
        refreshAsked_ = true;
        QTimer::singleShot(0, this, &MembersPaneModel::refresh);
      });
    }
  }
  // Drawn at once, not through the timer, so the former server's rows are gone when this returns;
  // with no holder the list becomes empty.
  refresh();
}

QString MembersPaneModel::status() const {
  // Without a holder the pane reads as loading, not as an error.
  return statusName(members_ ? members_->state().status : ServerMembersStatus::loading);
}

QString MembersPaneModel::count() const {
  if (!members_ || members_->state().status != ServerMembersStatus::ready) return {};
  return QString::number(peopleCountOf(members_->state()));
}

QString MembersPaneModel::errorText() const {
  // One arm is a temporary, so the expression yields a value of its own, and the const reference
  // keeps it alive to the end of the method.
  const TextLine& error = members_ ? members_->state().error : TextLine();
  return error ? error(env_.texts()) : env_.texts().text("serverWorkspaceCouldNotLoad");
}

void MembersPaneModel::retry() {
  if (members_) members_->add(ServerMembersLoadRequested{});
}

void MembersPaneModel::openMember(const QString& userId, QQuickItem* item, bool atPointer, qreal x, qreal y) {
  if (cards_) cards_->openFor(userId, item, atPointer, x, y);
}

void MembersPaneModel::refresh() {
  refreshAsked_ = false;
  QList<MembersListModel::Row> rows;
  // The pane has no selection, hence no list to collect selectable ids in.
  if (members_) rows = memberListRows(env_.texts(), members_->state(), permissions_, nullptr, presence_);
  for (MembersListModel::Row& row : rows) {
    // No add-a-bot prompt here, and dense rows draw no dividers.
    row.addBot = false;
    row.divider = false;
  }
  list_->setRows(std::move(rows));
  emit changed();
}

ServerMembersPageModel::ServerMembersPageModel(std::unique_ptr<ServerMembersBloc> bloc, MembersPageParts parts,
                                               QObject* parent)
    : QObject(parent),
      bloc_(std::move(bloc)),
      parts_(std::move(parts)),
      selection_(new design::SelectionController(this)),
      list_(new MembersListModel(this)),
      cards_(new ServerUserCards(parts_.env, parts_.cards, bloc_.get(),
                                 UserCardHostSetup{parts_.serverName, parts_.permissions, {}, false, {}}, this)) {
  connect(bloc_.get(), &StateHolderBase::stateChanged, this, &ServerMembersPageModel::onState);
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &ServerMembersPageModel::redraw);
  connect(selection_, &design::SelectionController::changed, this, &ServerMembersPageModel::followSelection);
  // Starts from the holder's current serial, so a failure that happened before this page existed
  // is not told here.
  toldErrors_ = bloc_->state().actionErrorSerial;
  if (parts_.botsTab) botsTab_ = parts_.botsTab(*bloc_, this);
  redraw();
}

// Closed in the body, while the holder still exists; the unique_ptr destroys it only afterwards.
ServerMembersPageModel::~ServerMembersPageModel() { bloc_->close(); }

QString ServerMembersPageModel::status() const { return statusName(bloc_->state().status); }

QString ServerMembersPageModel::errorText() const {
  const TextLine& error = bloc_->state().error;
  return error ? error(parts_.env.texts()) : QString();
}

QList<MembersTab> ServerMembersPageModel::offered() const { return offeredTabs(parts_.permissions, bloc_->state()); }

QString ServerMembersPageModel::tab() const {
  // The kept tab when it is offered, else members.
  const MembersTab shown = offered().contains(tab_) ? tab_ : MembersTab::members;
  // Indexed by the enum's value, so the order must match MembersTab; redraw has the same table and
  // the two must change together.
  static const char* const values[] = {"members", "bots", "banned"};
  return QString::fromLatin1(values[int(shown)]);
}

void ServerMembersPageModel::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  emit changed();
}

void ServerMembersPageModel::load() { bloc_->add(ServerMembersLoadRequested{}); }

namespace {

// A free coroutine with parameters by value: the pointer and the callback live in its frame across
// the wait, where the captures of a temporary lambda coroutine would not.
QCoro::Task<void> refreshOf(QPointer<ServerMembersBloc> bloc, std::function<void()> settled) {
  if (bloc) co_await bloc->refresh();
  settled();
}

}  // namespace

void ServerMembersPageModel::refresh() {
  // A second pull while one is running is dropped; the flag falls when the first one settles.
  if (refreshing_) return;
  refreshing_ = true;
  emit changed();
  // The page may be gone by the time the refresh settles, so the callback holds a guarded pointer
  // and checks it.
  QPointer<ServerMembersPageModel> self(this);
  runDetached(QStringLiteral("refresh the members"), refreshOf(QPointer<ServerMembersBloc>(bloc_.get()), [self] {
                if (!self) return;
                self->refreshing_ = false;
                emit self->changed();
              }));
}

void ServerMembersPageModel::selectTab(const QString& value) {
  selection_->clear();
  if (value == QLatin1String("bots")) {
    tab_ = MembersTab::bots;
  } else if (value == QLatin1String("banned")) {
    tab_ = MembersTab::banned;
  } else {
    // Any other value also lands here, so an unknown name shows the members.
    tab_ = MembersTab::members;
  }
  redraw();
}

// Builds the verbs anew from the present selection and state on each call, so the title, the
// message and the run each fit that moment. A verb that no longer applies gives nullopt, which
// leaves the texts empty and makes runBulk do nothing.
std::optional<MemberBulkVerb> ServerMembersPageModel::bulkVerb(const QString& key) const {
  // The verb carries this callback away with it, and the guarded pointer lets it be called even
  // after the controller is gone.
  QPointer<design::SelectionController> selection(selection_);
  const QList<MemberBulkVerb> verbs = bulkMemberVerbs(
      parts_.env.texts(), bloc_.get(),
      [selection] {
        if (selection) selection->clear();
      },
      parts_.permissions, selection_->selected(), parts_.serverName, bloc_->state());
  for (const MemberBulkVerb& v : verbs) {
    if (v.key == key) return v;
  }
  return std::nullopt;
}

QString ServerMembersPageModel::bulkTitle(const QString& key, int) const {
  const std::optional<MemberBulkVerb> verb = bulkVerb(key);
  return verb ? verb->title : QString();
}

QString ServerMembersPageModel::bulkMessage(const QString& key, int) const {
  const std::optional<MemberBulkVerb> verb = bulkVerb(key);
  return verb ? verb->message : QString();
}

void ServerMembersPageModel::runBulk(const QString& key) {
  if (const std::optional<MemberBulkVerb> verb = bulkVerb(key)) verb->run();
}

void ServerMembersPageModel::openMember(const QString& userId, QQuickItem* item, bool atPointer, qreal x, qreal y) {
  // An id the state does not know, or a bot when no bot page is wired, falls through to the card.
  if (const std::optional<ServerMember> member = bloc_->state().memberById(userId);
      member && member->isBot && parts_.openBot) {
    parts_.openBot(*bloc_, userId);
    return;
  }
  cards_->openFor(userId, item, atPointer, x, y);
}

// The ban's row stays until a state without that ban is drawn.
void ServerMembersPageModel::unban(const QString& userId) { bloc_->add(ServerMemberUnbanRequested{userId}); }

void ServerMembersPageModel::addBot() {
  if (parts_.addBot) parts_.addBot();
}

void ServerMembersPageModel::goBack() {
  if (parts_.back) parts_.back();
}

void ServerMembersPageModel::onState() {
  const ServerMembersState& s = bloc_->state();
  // left_ makes the exit happen once, and it is set before the call in case another state arrives
  // during it. Nothing may follow the call but the return, since the page may be on its way out.
  if (s.left && !left_) {
    left_ = true;
    // The router takes the page away.
    if (parts_.left) parts_.left();
    return;
  }
  // Compares serials, not texts, so the same failure twice is told twice. Going from 4 to 5 shows
  // one toast, and later states that still carry 5 stay silent.
  if (s.actionErrorSerial != toldErrors_) {
    toldErrors_ = s.actionErrorSerial;
    if (s.actionError) parts_.env.toast(s.actionError(parts_.env.texts()), true);
  }
  if (redrawAsked_) return;
  redrawAsked_ = true;
  QTimer::singleShot(0, this, &ServerMembersPageModel::redraw);
}

void ServerMembersPageModel::redraw() {
  redrawAsked_ = false;
  const ServerMembersState& s = bloc_->state();
  const l10n::AppLocalizations texts = parts_.env.texts();
  // Uses tab(), the tab really shown, because tab_ may name one that is not offered.
  const bool selecting = tab() == QLatin1String("members") && s.status == ServerMembersStatus::ready;
  QList<MembersListModel::Row> rows =
      memberListRows(texts, s, parts_.permissions, &selectable_, parts_.cards.presenceOf);
  // An empty list here also empties the selection further down, so no member stays selected on
  // another tab or while the list is not ready.
  if (!selecting) selectable_.clear();
  if (!parts_.addBot) {
    for (MembersListModel::Row& row : rows) row.addBot = false;
  }
  if (tab() == QLatin1String("bots")) {
    // Until the bots tab of its own lands, it lists the bots plainly.
    QList<MembersListModel::Row> bots;
    for (const MembersListModel::Row& row : rows) {
      // Section labels go, and the add button with them: a label, Ana, a label, a bot and the
      // legend come out as the bot and the legend.
      if (row.kind != QLatin1String("section") && (row.bot || row.kind == QLatin1String("legend"))) bots << row;
    }
    rows = bots;
  }
  list_->setRows(std::move(rows));

  subtitle_ = membersSubtitle(texts, s, parts_.serverName);
  tabs_.clear();
  const QList<MembersTab> offeredNow = offered();
  // A single tab leaves nothing to choose, so the list stays empty.
  if (offeredNow.size() >= 2) {
    static const char* const values[] = {"members", "bots", "banned"};
    for (const MembersTab t : offeredNow) {
      const QString value = QString::fromLatin1(values[int(t)]);
      tabs_ << QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("label"), tabLabel(texts, t)},
                           {QStringLiteral("key"), QStringLiteral("members-tab-") + value}};
    }
  }
  bans_.clear();
  for (const network::ServerBan& ban : s.bans) {
    bans_ << QVariantMap{{QStringLiteral("key"), QStringLiteral("ban-") + ban.userId},
                         {QStringLiteral("userId"), ban.userId},
                         {QStringLiteral("title"), banTitle(ban)},
                         {QStringLiteral("line"), banLine(texts, ban)},
                         {QStringLiteral("bot"), ban.isBot}};
  }

  // Drop from the selection whoever may no longer be selected.
  const QSet<QString> keep(selectable_.begin(), selectable_.end());
  QStringList kept;
  for (const QString& id : selection_->selected()) {
    if (keep.contains(id)) kept << id;
  }
  // kept is a filtered copy of the selection, so equal sizes mean equal contents. With three
  // selected and one no longer selectable, the two others are set again; otherwise the controller
  // is not touched.
  if (kept.size() != selection_->count()) {
    selection_->clear();
    selection_->selectAll(kept);
  }
  // Needed even when the selection stood, as a new state can change which verbs apply to the same
  // ids.
  followSelection();
  emit changed();
}

void ServerMembersPageModel::followSelection() {
  bool kick = false;
  bool ban = false;
  // Only the keys are read and no verb is run, so no callback for clearing is passed.
  const QList<MemberBulkVerb> verbs = bulkMemberVerbs(parts_.env.texts(), bloc_.get(), {}, parts_.permissions,
                                                      selection_->selected(), parts_.serverName, bloc_->state());
  for (const MemberBulkVerb& v : verbs) {
    kick = kick || v.key == QLatin1String("bulk-kick");
    ban = ban || v.key == QLatin1String("bulk-ban");
  }
  // Ticking further rows mostly leaves both flags as they are, and then the toolbar is not told.
  if (kick == bulkKick_ && ban == bulkBan_) return;
  bulkKick_ = kick;
  bulkBan_ = ban;
  emit bulkChanged();
}

}  // namespace ravok::servers
