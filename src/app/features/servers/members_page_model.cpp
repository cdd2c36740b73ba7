/*
 * Turns the state of a members holder into what the members page shows: flat list rows, tabs,
 * texts, bans and selectable ids. Holder changes, a change of language and a tab choice all run
 * onState(), which rebuilds the rows, prunes the selection, deals with leaving and new errors,
 * then emits changed(). The property getters work mostly from the holder's state at the time of
 * the read, so that signal is what makes them be read again. Actions go the other way, as events
 * added to the holder or as callbacks from the parts.
 */
#include "features/servers/members_page_model.h"

#include <QSet>

#include "core/base/task.h"
#include "features/servers/role_ladder.h"

namespace ravok::servers {

using network::Permission;
using network::ServerMember;

QVariant MembersListModel::data(const QModelIndex& index, int role) const {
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
          {DividerRole, "divider"}};
}

// Rows are compared by position, not by key: with equal lengths, two members swapping places are
// reported as two changed rows, not as a move. Going from 5 rows to 6 resets the whole model, and
// only then does count change.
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

// Flattens the sections into one list, each label row directly before its members. The order of
// sections and members is taken as memberSections() gives it.
QList<MembersListModel::Row> memberListRows(const l10n::AppLocalizations& texts, const ServerMembersState& state,
                                            const std::optional<network::Permissions>& permissions) {
  QList<MembersListModel::Row> out;
  const bool mayAddBot = network::permits(permissions, Permission::manageServer);
  bool anyReadAll = false;
  const QList<MembersSection> sections = memberSections(texts, state, permissions);
  for (qsizetype s = 0; s < sections.size(); ++s) {
    const MembersSection& section = sections[s];
    if (section.label) {
      MembersListModel::Row label;
      label.kind = QStringLiteral("section");
      // The index counts sections without a label too: if section 0 has none, the first label row
      // is keyed "section-1".
      label.key = QStringLiteral("section-%1").arg(s);
      label.label = *section.label;
      label.addBot = section.bots && mayAddBot;
      out << label;
    }
    for (qsizetype i = 0; i < section.members.size(); ++i) {
      const ServerMember& m = section.members[i];
      MembersListModel::Row row;
      row.kind = QStringLiteral("member");
      row.key = m.userId;
      row.name = memberName(m);
      row.handle = memberHandle(m).value_or(QString());
      // The colour comes from the roles the member holds; with none found the string stays empty.
      const std::optional<QColor> color = nameColorOfHeld(state.rolesOf(m));
      row.nameColor = color ? color->name() : QString();
      row.own = m.userId == state.selfUserId;
      // A bot gets no owner tag, whatever its role says.
      row.owner = !m.isBot && m.role == network::ServerRole::owner ? roleLabel(texts, m.role) : QString();
      row.bot = m.isBot;
      row.switchedOff = m.switchedOff;
      row.readAll = m.isBot && m.readAll;
      // Separates members within a section, so the last one has none: of three members, those at 0
      // and 1 get a divider, and 2 does not, as 3 < 3 fails.
      row.divider = i + 1 < section.members.size();
      anyReadAll = anyReadAll || row.readAll;
      out << row;
    }
  }
  // One legend explains the mark for the whole list, so it is added once, after all sections, and
  // only if at least one bot row carries it.
  if (anyReadAll) {
    MembersListModel::Row legend;
    legend.kind = QStringLiteral("legend");
    legend.key = QStringLiteral("read-all-legend");
    out << legend;
  }
  return out;
}

ServerMembersPageModel::ServerMembersPageModel(std::unique_ptr<ServerMembersBloc> bloc, MembersPageParts parts,
                                               QObject* parent)
    : QObject(parent),
      bloc_(std::move(bloc)),
      parts_(std::move(parts)),
      selection_(new design::SelectionController(this)),
      list_(new MembersListModel(this)) {
  connect(bloc_.get(), &StateHolderBase::stateChanged, this, &ServerMembersPageModel::onState);
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &ServerMembersPageModel::onState);
  connect(selection_, &design::SelectionController::changed, this, &ServerMembersPageModel::changed);
  // Taken before the first onState(), so an error the holder already carried when the page was
  // made is not told as a new one.
  toldErrors_ = bloc_->state().actionErrorSerial;
  if (parts_.botsTab) botsTab_ = parts_.botsTab(*bloc_, this);
  // Fills the list from the state the holder already has, without waiting for its next change.
  onState();
}

ServerMembersPageModel::~ServerMembersPageModel() { bloc_->close(); }

QString ServerMembersPageModel::status() const {
  switch (bloc_->state().status) {
    case ServerMembersStatus::loading:
      return QStringLiteral("loading");
    case ServerMembersStatus::ready:
      return QStringLiteral("ready");
    case ServerMembersStatus::error:
      return QStringLiteral("error");
  }
  return {};
}

QString ServerMembersPageModel::subtitle() const {
  return membersSubtitle(parts_.env.texts(), bloc_->state(), parts_.serverName);
}

QString ServerMembersPageModel::errorText() const {
  // The error is kept as a function of the texts, so it is worded in the current language on each
  // read.
  const TextLine& error = bloc_->state().error;
  return error ? error(parts_.env.texts()) : QString();
}

QList<MembersTab> ServerMembersPageModel::offered() const { return offeredTabs(parts_.permissions, bloc_->state()); }

QVariantList ServerMembersPageModel::tabs() const {
  const QList<MembersTab> tabs = offered();
  if (tabs.size() < 2) return {};
  // Indexed by the enum's number, so the order must match MembersTab, and a new tab needs an entry
  // here and in tab().
  static const char* const values[] = {"members", "bots", "banned"};
  QVariantList out;
  for (const MembersTab t : tabs) {
    const QString value = QString::fromLatin1(values[int(t)]);
    out << QVariantMap{{QStringLiteral("value"), value},
                       {QStringLiteral("label"), tabLabel(parts_.env.texts(), t)},
                       {QStringLiteral("key"), QStringLiteral("members-tab-") + value}};
  }
  return out;
}

// tab_ itself is not changed by the fallback: if "banned" is chosen and then no longer offered,
// this reads "members", and "banned" again once it is offered.
QString ServerMembersPageModel::tab() const {
  // The kept tab when it is offered, else members.
  const MembersTab shown = offered().contains(tab_) ? tab_ : MembersTab::members;
  static const char* const values[] = {"members", "bots", "banned"};
  return QString::fromLatin1(values[int(shown)]);
}

// Empty off the members tab or before the state is ready, which makes onState() drop the selection
// there.
QStringList ServerMembersPageModel::selectable() const {
  if (tab() != QLatin1String("members") || bloc_->state().status != ServerMembersStatus::ready) return {};
  return selectableMemberIds(parts_.permissions, bloc_->state());
}

QVariantList ServerMembersPageModel::bans() const {
  const l10n::AppLocalizations texts = parts_.env.texts();
  QVariantList out;
  for (const network::ServerBan& ban : bloc_->state().bans) {
    out << QVariantMap{{QStringLiteral("key"), QStringLiteral("ban-") + ban.userId},
                       {QStringLiteral("userId"), ban.userId},
                       {QStringLiteral("title"), banTitle(ban)},
                       {QStringLiteral("line"), banLine(texts, ban)},
                       {QStringLiteral("bot"), ban.isBot}};
  }
  return out;
}

void ServerMembersPageModel::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  emit changed();
}

void ServerMembersPageModel::load() { bloc_->add(ServerMembersLoadRequested{}); }

namespace {

// A free function with its own guarded pointer, so the detached task does not reach into the page,
// which may go before the refresh ends.
QCoro::Task<void> refreshOf(QPointer<ServerMembersBloc> bloc) {
  if (bloc) co_await bloc->refresh();
}

}  // namespace

void ServerMembersPageModel::refresh() {
  runDetached(QStringLiteral("refresh the members"), refreshOf(QPointer<ServerMembersBloc>(bloc_.get())));
}

void ServerMembersPageModel::selectTab(const QString& value) {
  // Cleared first, so members selected on one tab are not carried over to another.
  selection_->clear();
  if (value == QLatin1String("bots")) {
    tab_ = MembersTab::bots;
  } else if (value == QLatin1String("banned")) {
    tab_ = MembersTab::banned;
  } else {
    tab_ = MembersTab::members;
  }
  // The rows depend on the tab as well as on the state, so they are rebuilt here; emitting
  // changed() alone would leave the old tab's rows in the list.
  onState();
}

// Builds the verbs anew from the current selection and state on each call, so title, message and
// action follow what is selected at that moment. A key that is not offered gives nothing, which is
// also how bulkKick() and bulkBan() learn whether to show their buttons.
std::optional<MemberBulkVerb> ServerMembersPageModel::bulkVerb(const QString& key) const {
  // The callback may be kept by a verb beyond the page's life, so it holds a guarded pointer, not
  // the page.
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

// The count passed in is ignored; the wording comes from the verb built for the present selection.
QString ServerMembersPageModel::bulkTitle(const QString& key, int) const {
  const std::optional<MemberBulkVerb> verb = bulkVerb(key);
  return verb ? verb->title : QString();
}

QString ServerMembersPageModel::bulkMessage(const QString& key, int) const {
  const std::optional<MemberBulkVerb> verb = bulkVerb(key);
  return verb ? verb->message : QString();
}

void ServerMembersPageModel::runBulk(const QString& key) {
  // The verb is looked up again here, so if it stopped being offered after the question was shown,
  // nothing runs.
  if (const std::optional<MemberBulkVerb> verb = bulkVerb(key)) verb->run();
}

QList<design::RowAction> ServerMembersPageModel::memberVerbs(const QString& userId) const {
  const ServerMembersState& state = bloc_->state();
  const std::optional<ServerMember> member = state.memberById(userId);
  // The member may have gone from the state since the row was drawn; then there are no verbs.
  if (!member) return {};
  const bool isSelf = userId == state.selfUserId;
  return memberActions(parts_.env.texts(), bloc_.get(), state.callerRole(), isSelf, *member, parts_.permissions, {},
                       parts_.doors);
}

void ServerMembersPageModel::openMember(const QString& userId, QQuickItem* item) {
  // A bot opens its own page if the parts supply one; other members, and bots without such a page,
  // get the verbs menu.
  if (const std::optional<ServerMember> member = bloc_->state().memberById(userId);
      member && member->isBot && parts_.openBot) {
    parts_.openBot(*bloc_, userId);
    return;
  }
  design::RowActionsSpec shape;
  shape.context = item;
  shape.actions = memberVerbs(userId);
  // With no verbs allowed, no empty menu is opened.
  if (shape.actions.isEmpty()) return;
  runDetached(QStringLiteral("a member's verbs"), parts_.env.overlays.showRowActions(std::move(shape)));
}

void ServerMembersPageModel::unban(const QString& userId) { bloc_->add(ServerMemberUnbanRequested{userId}); }

void ServerMembersPageModel::addBot() {
  if (parts_.addBot) parts_.addBot();
}

void ServerMembersPageModel::goBack() {
  if (parts_.back) parts_.back();
}

// The rows are set before the selection is pruned, and changed() comes last, so whoever reads the
// properties on that signal finds list and selection already in step.
void ServerMembersPageModel::onState() {
  const ServerMembersState& s = bloc_->state();
  QList<MembersListModel::Row> rows = memberListRows(parts_.env.texts(), s, parts_.permissions);
  if (tab() == QLatin1String("bots")) {
    // Until the bots tab of its own lands, it lists the bots plainly.
    QList<MembersListModel::Row> bots;
    for (const MembersListModel::Row& row : rows) {
      // Labels and people are dropped: label, owner, label, bot, legend becomes bot, legend.
      if (row.kind != QLatin1String("section") && (row.bot || row.kind == QLatin1String("legend"))) bots << row;
    }
    rows = bots;
  }
  list_->setRows(std::move(rows));
  // Drop from the selection whoever may no longer be selected.
  const QStringList allowed = selectable();
  const QSet<QString> keep(allowed.begin(), allowed.end());
  QStringList kept;
  for (const QString& id : selection_->selected()) {
    if (keep.contains(id)) kept << id;
  }
  // kept is drawn from the selection itself, so equal sizes mean nobody was dropped and the
  // selection can stay untouched. With 3 selected and 1 no longer allowed, 2 differs from 3 and
  // the two are selected anew.
  if (kept.size() != selection_->count()) {
    selection_->clear();
    selection_->selectAll(kept);
  }
  // left_ is set before the callback, so later states that still say left do not leave again.
  if (s.left && !left_) {
    left_ = true;
    // The router takes the page away.
    QPointer<ServerMembersPageModel> self(this);
    if (parts_.left) parts_.left();
    // The callback may have destroyed this page; then no member may be touched and changed() must
    // not be emitted.
    if (!self) return;
  } else if (s.actionErrorSerial != toldErrors_) {
    // Remembering the serial keeps one error from being told again by later state changes: going
    // from 4 to 5 toasts once, and further states at 5 stay silent.
    toldErrors_ = s.actionErrorSerial;
    if (s.actionError) parts_.env.toast(s.actionError(parts_.env.texts()), true);
  }
  emit changed();
}

}  // namespace ravok::servers
