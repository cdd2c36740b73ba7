/*
 * Keeps a list model of one voice channel's rows in step with the view's input, the local audio
 * preferences, the language and the live room. Changes to what a row says go through `rebuild`,
 * which resets the whole model; a change in who speaks goes through `relight`, which touches
 * single rows. `roster_` and `lit_` run in parallel, one flag for each occupant row, and are
 * replaced together. When occupants are hidden, one more row follows at index `rows.size()`, and
 * `rowCount`, `data` and `open` must agree on that index.
 */
#include "features/servers/views/voice_roster_views.h"

#include "core/base/task.h"
#include "features/servers/views/server_user_cards.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::servers {

VoiceRosterRowsInput inlineRosterInput(QList<sync::VoiceOccupant> occupants, std::optional<QString> channelId,
                                       bool wide) {
  VoiceRosterRowsInput input;
  input.occupants = std::move(occupants);
  input.channelId = std::move(channelId);
  input.wide = wide;
  input.indent = wide ? 20 : 28;
  input.rowLimit = 8;
  return input;
}

VoiceRosterModel::VoiceRosterModel(ServersEnv env, VoiceRosterSources sources, QObject* parent)
    : QAbstractListModel(parent), env_(std::move(env)), sources_(std::move(sources)) {
  if (sources_.audio) {
    connect(sources_.audio, &storage::LocalAudioPrefs::changed, this, &VoiceRosterModel::rebuild);
  }
  connect(&env_.translations, &l10n::Translations::changed, this, &VoiceRosterModel::rebuild);
}

void VoiceRosterModel::setInput(VoiceRosterRowsInput input) {
  if (retired_) return;
  // Equal input is dropped to spare the views a reset. An empty roster is let through, so a first
  // call with default input still rebuilds and emits `changed`.
  if (input == input_ && !roster_.rows.isEmpty()) return;
  input_ = std::move(input);
  // Must come before `rebuild`, which reads the `marks_` and `speakers_` that `follow` takes from
  // the new room.
  if (input_.room != followed_) follow(input_.room);
  rebuild();
}

// Cancels the room subscriptions and both signal connections; `retired_` then closes the remaining
// way in, `setInput`.
void VoiceRosterModel::retire() {
  markChanges_.cancel();
  speakerChanges_.cancel();
  followed_ = nullptr;
  if (sources_.audio) disconnect(sources_.audio, nullptr, this, nullptr);
  disconnect(&env_.translations, nullptr, this, nullptr);
  retired_ = true;
}

void VoiceRosterModel::follow(roommedia::RoomView* room) {
  // Cancelled first, so the former room can no longer write into the presences kept for the new
  // one.
  markChanges_.cancel();
  speakerChanges_.cancel();
  followed_ = room;
  // Both start from the room's current presence, so the next rebuild need not wait for an event;
  // without a room they are emptied, and no old mark or ring carries over.
  marks_ = speakers_ = room ? room->roomPresence() : calls::RoomPresence();
  if (!room) return;
  markChanges_ = roommedia::listenPresenceApartFromSpeaking(*room, [this](const calls::RoomPresence& presence) {
    marks_ = presence;
    rebuild();
  });
  speakerChanges_ = room->roomPresenceChanges().listen([this](const calls::RoomPresence& presence) {
    speakers_ = presence;
    relight();
  });
}

void VoiceRosterModel::relight() {
  for (qsizetype i = 0; i < roster_.rows.size() && i < lit_.size(); ++i) {
    const bool lit = followed_ && ringLit(roster_.rows[i], speakers_, input_.selfMuted);
    // Speaking changes often, so unchanged rows send nothing, and a changed row names just the one
    // role for views to read again.
    if (lit == lit_[i]) continue;
    lit_[i] = lit;
    emit dataChanged(index(int(i)), index(int(i)), {SpeakingRole});
  }
}

void VoiceRosterModel::rebuild() {
  VoiceRosterInput in;
  in.occupants = input_.occupants;
  // Left unset without a room, which keeps the deafened and mic-off marks off.
  if (followed_) in.presence = marks_;
  in.selfUserId = input_.selfUserId;
  in.selfMuted = input_.selfMuted;
  in.selfDeafened = input_.selfDeafened;
  if (sources_.audio) in.mutedForMe = sources_.audio->mutedUserIds();
  in.rowLimit = input_.rowLimit;
  // Rows and flags both change inside the reset, because a view may read the model as soon as the
  // reset ends.
  beginResetModel();
  roster_ = voiceRoster(env_.texts(), in);
  lit_.clear();
  for (const VoiceRosterRow& row : std::as_const(roster_.rows))
    lit_ << (followed_ && ringLit(row, speakers_, input_.selfMuted));
  endResetModel();
  emit changed();
}

int VoiceRosterModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // With 8 occupant rows and 3 hidden occupants this gives 9.
  return int(roster_.rows.size()) + (roster_.hidden > 0 ? 1 : 0);
}

QHash<int, QByteArray> VoiceRosterModel::roleNames() const {
  return {{UserIdRole, "userId"},
          {NameRole, "name"},
          {BotRole, "bot"},
          {DotRole, "dot"},
          {DeafenedRole, "deafened"},
          {MicOffRole, "micOff"},
          {CameraRole, "camera"},
          {SharingRole, "sharing"},
          {ServerMutedRole, "serverMuted"},
          {MutedForMeRole, "mutedForMe"},
          {SpeakingRole, "speaking"},
          {LabelRole, "label"},
          {OverflowRole, "overflow"}};
}

QVariant VoiceRosterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Has to be handled before `roster_.rows` is indexed, since this row lies one past its end. The
  // marks fall to the default and read as false.
  if (index.row() == roster_.rows.size()) {
    switch (role) {
      case OverflowRole:
        return true;
      case NameRole:
      case LabelRole:
        return moreLabel(env_.texts(), roster_.hidden);
      case UserIdRole:
        return QString();
      case DotRole:
        return design::presenceDotOf(std::nullopt);
      default:
        return false;
    }
  }
  const VoiceRosterRow& row = roster_.rows[index.row()];
  const sync::VoiceOccupant& o = row.occupant;
  switch (role) {
    case UserIdRole:
      return o.userId;
    case NameRole:
      return o.nameIn(env_.texts());
    case BotRole:
      return o.isBot;
    case DotRole:
      // Asked of the source at each read, not stored in the row; a missing source counts as no
      // known presence.
      return design::presenceDotOf(sources_.presenceOf ? sources_.presenceOf(o.userId) : std::nullopt);
    case DeafenedRole:
      return row.deafened;
    case MicOffRole:
      return row.micOff;
    case CameraRole:
      return o.cameraOn;
    case SharingRole:
      return o.isSharing;
    case ServerMutedRole:
      return o.serverMuted;
    case MutedForMeRole:
      return row.mutedForMe;
    case SpeakingRole:
      return lit_.value(index.row());
    case LabelRole:
      return row.label;
    case OverflowRole:
      return false;
    default:
      return {};
  }
}

QList<design::RowAction> VoiceRosterModel::everyoneActions(QPointer<QQuickItem> context,
                                                           std::optional<QPointF> at) const {
  const l10n::AppLocalizations texts = env_.texts();
  const std::optional<QString> channelId = input_.channelId;
  QList<design::RowAction> out;
  // Walks the input's occupants, not the roster's rows, so people beyond the row limit are in the
  // menu too.
  for (const sync::VoiceOccupant& occupant : input_.occupants) {
    design::RowAction entry;
    entry.label = occupant.nameIn(texts);
    entry.icon = occupant.isBot ? QStringLiteral("smart_toy") : QStringLiteral("person");
    entry.key = QStringLiteral("voice-roster-everyone-") + occupant.userId;
    // Captures copies and not `this`, so a choice made later does not depend on the model or its
    // current rows.
    entry.onSelected = [occupant, channelId, context, at] {
      // The host is looked up again: the menu may outlive the view it opened over.
      if (!context) return;
      if (ServerUserCards* opener = UserCardScope::openerAbove(context)) {
        opener->open(occupant, channelId, context, at);
      }
    };
    out << entry;
  }
  return out;
}

void VoiceRosterModel::open(int row, QQuickItem* item, bool atPointer, qreal x, qreal y) {
  // The index comes from QML, so it is checked against the current rows, the counting row
  // included.
  if (row < 0 || row >= rowCount() || !item) return;
  ServerUserCards* opener = UserCardScope::openerAbove(item);
  if (!opener) return;
  // Stays empty for a plain tap on an occupant's row, where the opener gets just the item.
  // Otherwise the point is converted from the item's coordinates to the scene's.
  std::optional<QPointF> at;
  // A tap on the last row opens at the tap on desktop windows; a touch sheet takes none.
  if (atPointer || (row == roster_.rows.size() && env_.desktop())) at = item->mapToScene(QPointF(x, y));
  if (row < roster_.rows.size()) {
    opener->open(roster_.rows[row].occupant, input_.channelId, item, at);
    return;
  }
  design::RowActionsSpec menu;
  menu.context = item;
  menu.actions = everyoneActions(QPointer<QQuickItem>(item), at);
  menu.at = at;
  // Detached because `open` returns to QML at once and does not wait for the menu to close.
  runDetached(QStringLiteral("everyone in a voice channel"), env_.overlays.showRowActions(std::move(menu)));
}

}  // namespace ravok::servers
