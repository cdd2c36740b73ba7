/*
 * Flattens a server's channels into one list of section headers and rows, and serves it to the
 * view with the actions of each. Input, fold state, roster sources and voice presence all lead to
 * `rebuild`, which makes the entries and fresh rosters anew inside a model reset. An entry holds
 * an index into the input's rows, or -1 for a header, so entries and input must change together.
 * Taps and menus go out through the callbacks in `actions_`, while folding goes through the
 * collapsed-sections service, whose change signal brings the next rebuild.
 */
#include "features/servers/views/channel_list_model.h"

#include "core/base/task.h"
#include "features/servers/views/voice_join_sheet.h"

namespace ravok::servers {

namespace {

// The order in which sections appear, whatever the order of the input rows.
constexpr ChannelKind kSectionOrder[] = {ChannelKind::text, ChannelKind::secret, ChannelKind::voice};

const char* glyphOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::secret:
      return "lock";
    case ChannelKind::voice:
      return "volume_up";
    case ChannelKind::text:
      break;
  }
  return "tag";
}

QString badgeKindOf(const ChannelBadge& badge) {
  switch (badge.kind) {
    case ChannelBadge::Kind::dot:
      return QStringLiteral("dot");
    case ChannelBadge::Kind::count:
      return QStringLiteral("count");
    default:
      return QStringLiteral("none");
  }
}

}  // namespace

ChannelListModel::ChannelListModel(ServersEnv env, settings::CollapsedSectionsService* collapsed,
                                   sync::VoicePresenceStore* presence, QObject* parent)
    : QAbstractListModel(parent), env_(std::move(env)), collapsed_(collapsed), presence_(presence) {
  if (collapsed_) connect(collapsed_, &settings::SettingsService::changed, this, &ChannelListModel::rebuild);
  // Texts follow the language in place: no line is made anew while the engine retranslates.
  connect(&env_.translations, &l10n::Translations::changed, this, [this] {
    // An empty list is skipped because it has no first or last index to name. No roles are listed
    // in the signal, which tells views that every role may have changed.
    if (!entries_.isEmpty()) emit dataChanged(index(0), index(int(entries_.size()) - 1));
  });
  // Fires once per start; the sweep starts it again itself while some former roster is still
  // shown.
  sweep_.setSingleShot(true);
  sweep_.setInterval(500);
  connect(&sweep_, &QTimer::timeout, this, &ChannelListModel::sweepFormerRosters);
  if (presence_) {
    // The callback holds a QPointer and not `this`, so a change reported after the model is gone
    // does nothing.
    QPointer<ChannelListModel> self(this);
    presenceChanges_ = presence_->rosterChanges([self](const QString&) {
      if (self) self->rebuild();
    });
  }
}

void ChannelListModel::setInput(ChannelListInput input) {
  input_ = std::move(input);
  // The rebuild comes before the search below, since the reveal index is a position in the new
  // entries and not in the input rows.
  rebuild();
  // A request is carried out once: the same one again scrolls nothing.
  if (input_.revealChannelId && input_.revealChannelId != seenReveal_) {
    seenReveal_ = input_.revealChannelId;
    revealIndex_ = -1;
    for (int i = 0; i < entries_.size(); ++i) {
      // Headers carry row -1, so that test must come before the lookup in the input rows.
      if (entries_[i].row >= 0 && input_.rows[entries_[i].row].id == *input_.revealChannelId) revealIndex_ = i;
    }
    if (revealIndex_ >= 0) emit revealRequested();
  } else if (!input_.revealChannelId) {
    // An input without a request forgets the last one, so the same channel can be asked for again
    // later.
    seenReveal_.reset();
  }
}

bool ChannelListModel::collapsed(ChannelKind kind) const {
  return collapsed_ && collapsed_->isCollapsed(input_.serverId, kind);
}

void ChannelListModel::rebuild() {
  QList<ChannelListEntry> next;
  for (ChannelKind kind : kSectionOrder) {
    QList<int> rows;
    for (int i = 0; i < input_.rows.size(); ++i) {
      // Entries keep the position in the input, not in the section. For input rows voice A, text
      // B, text C the list becomes: text header (-1), B (1), C (2), voice header (-1), A (0).
      if (input_.rows[i].kind == kind) rows << i;
    }
    if (rows.isEmpty()) continue;
    next << ChannelListEntry{ChannelListEntry::Type::section, kind, -1};
    const bool folded = collapsed(kind);
    for (int i : rows) {
      const ServerChannelRow& row = input_.rows[i];
      // Folding a section never hides the selected channel or the voice channel the user is in.
      const bool kept =
          row.id == input_.selectedChannelId || (kind == ChannelKind::voice && input_.voiceState.isIn(row.id));
      if (folded && !kept) continue;
      next << ChannelListEntry{
          kind == ChannelKind::voice ? ChannelListEntry::Type::voice : ChannelListEntry::Type::text, kind, i};
    }
  }
  // The rosters are replaced before the reset, so that rows made during it already find the new
  // ones. The former are only set aside here, because old rows may still be reading them.
  const QList<VoiceRosterModel*> former = rebuildRosters();
  beginResetModel();
  entries_ = next;
  endResetModel();
  former_ += former;
  if (!former_.isEmpty() && !sweep_.isActive()) sweep_.start();
  emit changed();
}

VoiceRosterSources rosterSourcesOf(VoiceRosterSources cardSources, VoiceChannels* voice) {
  // The lookup keeps a bare pointer, so `voice` must outlive the returned sources. Without it the
  // sources come back as they were given.
  if (voice) cardSources.roomOf = [voice](const QString& channelId) { return voice->roomOf(channelId); };
  return cardSources;
}

void ChannelListModel::setRosterSources(VoiceRosterSources sources) {
  rosterSources_ = std::move(sources);
  rebuild();
}

void ChannelListModel::sweepFormerRosters() {
  for (auto it = former_.begin(); it != former_.end();) {
    // A roster that a row still shows stays for the next sweep, 500 ms later; deleting it now
    // would leave that row with a dangling pointer.
    if ((*it)->shown()) {
      ++it;
    } else {
      delete *it;
      it = former_.erase(it);
    }
  }
  if (!former_.isEmpty()) sweep_.start();
}

// A reset lets go of every row made before it, and a row let go is deleted later by the event loop
// while its context is gone already: a roster it shows that changed meanwhile (another change of
// who is in a channel before the loop came round, as on a busy machine) would make its rows again
// in that gone context, and Qt Quick's object creation crashes on it. So a roster never changes
// once the rows of a reset were made with it: each reset gets rosters of its own, and the former
// ones stop following anything and go once no rows show them (the rows let go read them until
// they are deleted, which may come after a deletion asked later).
QList<VoiceRosterModel*> ChannelListModel::rebuildRosters() {
  QList<VoiceRosterModel*> former = rosters_.values();
  for (VoiceRosterModel* roster : former) roster->retire();
  QHash<QString, VoiceRosterModel*> next;
  for (const ServerChannelRow& row : input_.rows) {
    if (row.kind != ChannelKind::voice || !presence_) continue;
    QList<sync::VoiceOccupant> occupants = presence_->occupantsOf(row.id);
    // An empty voice channel gets no roster, and its roster role then yields a null pointer.
    if (occupants.isEmpty()) continue;
    // Parented to this model, so rosters that no sweep has deleted go when the model does.
    auto* model = new VoiceRosterModel(env_, rosterSources_, this);
    VoiceRosterRowsInput roster = inlineRosterInput(std::move(occupants), row.id, input_.wide);
    // Mute, deafen and who speaks are known only from the live room of the channel the user is in.
    const VoiceChannelView& voice = input_.voiceState;
    if (voice.isIn(row.id)) {
      roster.room = rosterSources_.roomOf ? rosterSources_.roomOf(row.id) : nullptr;
      roster.selfUserId = voice.selfUserId;
      roster.selfMuted = voice.muted;
      roster.selfDeafened = voice.deafened;
    }
    model->setInput(std::move(roster));
    next.insert(row.id, model);
  }
  rosters_ = std::move(next);
  return former;
}

// The list is flat: a valid parent index has no children.
int ChannelListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QHash<int, QByteArray> ChannelListModel::roleNames() const {
  return {{TypeRole, "type"},
          {KeyRole, "key"},
          {ChannelIdRole, "channelId"},
          {TitleRole, "title"},
          {GlyphRole, "glyph"},
          {GlyphLabelRole, "glyphLabel"},
          {DimmedRole, "dimmed"},
          {TrailingRole, "trailing"},
          {TrailingLabelRole, "trailingLabel"},
          {BadgeKindRole, "badgeKind"},
          {BadgeCountRole, "badgeCount"},
          {SelectedRole, "selected"},
          {SubtitleRole, "subtitle"},
          {LiveRole, "live"},
          {MinHeightRole, "minHeight"},
          {TappableRole, "tappable"},
          {CollapsedRole, "collapsed"},
          {CollapsibleRole, "collapsible"},
          {RosterRole, "roster"}};
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const ChannelListEntry& entry = entries_[index.row()];
  if (entry.type == ChannelListEntry::Type::section) {
    const l10n::AppLocalizations texts = env_.texts();
    switch (role) {
      case TypeRole:
        return QStringLiteral("section");
      case KeyRole:
        return QStringLiteral("channel-section-") + wireName(entry.kind);
      case TitleRole:
        return channelSectionTitle(texts, entry.kind);
      case CollapsedRole:
        return collapsed(entry.kind);
      case CollapsibleRole:
        return !collapsed_.isNull();
      case RosterRole:
        // A typed null, so the role has the same pointer type on a header as on a channel row.
        return QVariant::fromValue<VoiceRosterModel*>(nullptr);
      default:
        return {};
    }
  }
  return rowData(input_.rows[entry.row], entry.type, role);
}

QVariant ChannelListModel::rowData(const ServerChannelRow& row, ChannelListEntry::Type type, int role) const {
  const l10n::AppLocalizations texts = env_.texts();
  const bool voice = type == ChannelListEntry::Type::voice;
  // Occupants are read from the store on each call and stay empty for text rows or without a
  // store, so `n` is 0 there.
  const QList<sync::VoiceOccupant> occupants =
      voice && presence_ ? presence_->occupantsOf(row.id) : QList<sync::VoiceOccupant>();
  const int n = int(occupants.size());
  const bool joined = voice && input_.voiceState.isIn(row.id);
  // A refused join outranks connecting. Having no status is a plain null, which lets the trailing
  // count and the subtitle fall back to who is in the channel.
  const auto statusLine = [&]() -> std::optional<QString> {
    if (!voice) return std::nullopt;
    if (input_.voiceState.refusal && input_.voiceState.refusedChannelId == row.id) {
      return voiceRefusalLabel(texts, *input_.voiceState.refusal);
    }
    if (joined && input_.voiceState.connecting()) return texts.text("channelListConnecting");
    return std::nullopt;
  };
  switch (role) {
    case TypeRole:
      return voice ? QStringLiteral("voice") : QStringLiteral("text");
    case KeyRole:
    case ChannelIdRole:
      return row.id;
    case TitleRole:
      return row.name;
    case GlyphRole:
      return QString::fromLatin1(glyphOf(row.kind));
    case GlyphLabelRole:
      return channelGlyphLabel(texts, row.kind);
    case DimmedRole:
      return !voice && row.locked();
    case TrailingRole:
      // `readers` is dereferenced only for a locked row; this relies on such a row having its
      // readers set.
      if (!voice && row.locked()) return QString::number(row.readers->chosenCount());
      // Wide windows show the number here, so 3 occupants give "3", but a status line takes its
      // place. Narrow windows put the count in the subtitle instead.
      if (voice && input_.wide && !statusLine() && n >= 1) return QString::number(n);
      return QString();
    case TrailingLabelRole:
      if (!voice && row.locked()) return readerCountLabel(texts, row.readers->chosenCount());
      if (voice && n >= 1) return voiceCountLabel(texts, n).value_or(QString());
      return QString();
    case BadgeKindRole:
      // A locked row shows its reader count in the trailing place, so its badge is held back.
      return !voice && row.locked() ? QStringLiteral("none") : badgeKindOf(row.badge());
    case BadgeCountRole:
      return row.badge().count;
    case SelectedRole:
      return joined || row.id == input_.selectedChannelId;
    case SubtitleRole: {
      if (!voice) return QString();
      if (const std::optional<QString> status = statusLine()) return *status;
      // On a narrow window the subtitle joins up to two parts, who is sharing and how many are
      // present; with neither it is an empty string.
      if (input_.wide) return QString();
      QStringList parts;
      if (const std::optional<QString> sharing = sharingByOthersLine(texts, occupants)) parts << *sharing;
      if (const std::optional<QString> count = voiceCountLabel(texts, n)) parts << *count;
      return parts.join(QStringLiteral(" · "));
    }
    case LiveRole:
      return voice &&
             std::any_of(occupants.begin(), occupants.end(), [](const sync::VoiceOccupant& o) { return o.isSharing; });
    case MinHeightRole:
      // Wide rows are 28 high. Narrow ones are 48, or 56 for a voice channel with someone in it,
      // which has a subtitle line to fit.
      if (input_.wide) return 28;
      return voice && n >= 1 ? 56 : 48;
    case TappableRole:
      // Must agree with the permission test in `activate`. A channel the user is already in stays
      // tappable even without the connect permission.
      return !voice || joined || network::permits(row.permissions, network::Permission::connect);
    case RosterRole:
      return QVariant::fromValue(voice ? rosters_.value(row.id) : nullptr);
    default:
      return {};
  }
}

QList<design::RowAction> ChannelListModel::rowActions(int index) const {
  if (index < 0 || index >= entries_.size() || entries_[index].row < 0) return {};
  const ChannelListEntry& entry = entries_[index];
  const ServerChannelRow& row = input_.rows[entry.row];
  const l10n::AppLocalizations texts = env_.texts();
  QList<design::RowAction> out;
  if (entry.type == ChannelListEntry::Type::voice && !input_.voiceState.isIn(row.id) &&
      network::permits(row.permissions, network::Permission::connect)) {
    design::RowAction join;
    join.label = texts.text("channelListJoin");
    join.icon = QStringLiteral("headphones");
    // The callback and the row are copied into the action, since a new input may replace both the
    // rows and their indexes while the menu is open.
    join.onSelected = [onVoice = actions_.onVoice, row] {
      if (onVoice) onVoice(row);
    };
    out << join;
  }
  out << actions_.verbs.actionsFor(texts, row, input_.mayManage, input_.rows);
  return out;
}

QList<design::RowAction> ChannelListModel::sectionActions(int index) const {
  if (index < 0 || index >= entries_.size() || entries_[index].row >= 0) return {};
  const ChannelKind kind = entries_[index].kind;
  QList<design::RowAction> out;
  // A header offers creating a channel of its own kind only; the menu of the whole list offers all
  // three.
  if (input_.mayManage && actions_.newChannelActions) out << actions_.newChannelActions({kind});
  if (collapsed_) {
    const l10n::AppLocalizations texts = env_.texts();
    design::RowAction toggle;
    const bool folded = collapsed(kind);
    toggle.label = texts.text(folded ? "channelListExpand" : "channelListCollapse");
    toggle.icon = folded ? QStringLiteral("unfold_more") : QStringLiteral("unfold_less");
    QPointer<ChannelListModel> self(const_cast<ChannelListModel*>(this));
    toggle.onSelected = [self, index] {
      if (self) self->toggleSection(index);
    };
    out << toggle;
  }
  return out;
}

QList<design::RowAction> ChannelListModel::listActions() const {
  if (!input_.mayManage || !actions_.newChannelActions) return {};
  return actions_.newChannelActions({ChannelKind::text, ChannelKind::voice, ChannelKind::secret});
}

design::RowActionList* ChannelListModel::actionsFor(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  // The new list is given no parent and the model keeps no pointer to it, so whoever receives it
  // must see to its lifetime.
  return new design::RowActionList(entries_[index].row < 0 ? sectionActions(index) : rowActions(index));
}

design::RowActionList* ChannelListModel::listActionsList() { return new design::RowActionList(listActions()); }

void ChannelListModel::activate(int index) {
  if (index < 0 || index >= entries_.size()) return;
  const ChannelListEntry& entry = entries_[index];
  if (entry.row < 0) {
    toggleSection(index);
    return;
  }
  // A copy, because a callback may lead to a new input, which would replace the row being read.
  const ServerChannelRow row = input_.rows[entry.row];
  if (entry.type == ChannelListEntry::Type::text) {
    if (actions_.onOpen) actions_.onOpen(row);
    return;
  }
  const bool joined = input_.voiceState.isIn(row.id);
  if (!joined && !network::permits(row.permissions, network::Permission::connect)) return;
  if (!actions_.onVoice) return;
  // Wide windows join at once, and a channel already joined needs no question on a narrow one
  // either.
  if (input_.wide || joined) {
    actions_.onVoice(row);
    return;
  }
  // Narrow windows ask first, naming who is there.
  runDetached(QStringLiteral("the voice join sheet"),
              showJoinSheet(
                  env_, [onVoice = actions_.onVoice, row] { onVoice(row); }, presence_, row, rosterSources_));
}

void ChannelListModel::toggleSection(int index) {
  if (!collapsed_ || index < 0 || index >= entries_.size() || entries_[index].row >= 0) return;
  const ChannelKind kind = entries_[index].kind;
  // Only the stored state is changed here. The service's change signal, connected in the
  // constructor, rebuilds the list with the section folded or opened.
  runDetached(QStringLiteral("toggle a channel section"),
              collapsed_->setCollapsed(input_.serverId, kind, !collapsed(kind)));
}

void ChannelListModel::showMenu(QList<design::RowAction> actions, QQuickItem* item, qreal x, qreal y) {
  if (actions.isEmpty()) return;
  design::RowActionsSpec request;
  request.context = item;
  request.actions = std::move(actions);
  // The point comes in the item's own coordinates and is turned into scene coordinates; without an
  // item the request keeps its default position.
  if (item) request.at = item->mapToScene(QPointF(x, y));
  runDetached(QStringLiteral("channel menu"), env_.overlays.showRowActions(std::move(request)));
}

void ChannelListModel::openMenu(int index, QQuickItem* item, qreal x, qreal y) {
  if (index < 0 || index >= entries_.size()) return;
  showMenu(entries_[index].row < 0 ? sectionActions(index) : rowActions(index), item, x, y);
}

void ChannelListModel::openListMenu(QQuickItem* item, qreal x, qreal y) { showMenu(listActions(), item, x, y); }

void ChannelListModel::retry() {
  if (actions_.onRetry) actions_.onRetry();
}

void ChannelListModel::pull() {
  // Without a refresh callback a pull does the same as retry, and the refreshing mark is never
  // set.
  if (!actions_.onRefresh) {
    retry();
    return;
  }
  // One refresh at a time: a pull during a running one is ignored.
  if (refreshing_) return;
  runDetached(QStringLiteral("refreshing the channel list"), refreshMarked());
}

QCoro::Task<void> ChannelListModel::refreshMarked() {
  // The model may be destroyed while the refresh is awaited, so members are touched again only
  // after this pointer has been tested.
  QPointer<ChannelListModel> self(this);
  refreshing_ = true;
  emit changed();
  // A local copy keeps the callable and its captures alive across the await, even if `actions_` is
  // replaced or the model goes away meanwhile.
  const auto refresh = actions_.onRefresh;
  co_await refresh();
  if (!self) co_return;
  refreshing_ = false;
  emit changed();
}

void ChannelListModel::revealed() {
  // Cleared before the callback, so that a new reveal request set from within it is not wiped out
  // afterwards.
  revealIndex_ = -1;
  if (actions_.onRevealed) actions_.onRevealed();
}

}  // namespace ravok::servers
