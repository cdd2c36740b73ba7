/*
 * Keeps a snapshot of one voice channel for its screen and passes the user's actions on as bloc
 * events. Signals from the bloc, the presence store, the media view, the local mutes and the
 * language lead to rebuild(), which reads those sources afresh, replaces the tiles, seats, control
 * faces and join foot, then signals and refits the grid. Toggles and Join check the last snapshot
 * before sending an event, and the screen follows once the bloc's new state causes another
 * rebuild. Page and sizes are kept here; a new grid area needs only refit().
 */
#include "features/voice/voice_room_view_model.h"

#include "core/base/task.h"
#include "core/calls/media/video_track_ref.h"
#include "shared/design/tokens/layout.h"

namespace ravok::voice {

VoiceRoomViewModel::VoiceRoomViewModel(VoiceRoomParts parts, QString channelId, QString channelName,
                                       std::optional<QString> serverId, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      channelId_(std::move(channelId)),
      channelName_(std::move(channelName)),
      serverId_(std::move(serverId)),
      seats_(new RoomSeatsModel(this)),
      strip_(new RoomSeatsModel(this)),
      mutedForMe_(new MutedForMe(parts_.audioPrefs, this)) {
  sound_ = new ShareSoundVolume(
      parts_.bloc ? &parts_.bloc->media().view(channelId_) : nullptr, QString(), false, [this] { return texts(); },
      this);
  if (parts_.translations)
    connect(parts_.translations, &l10n::Translations::changed, sound_, &ShareSoundVolume::changed);
  if (parts_.bloc) {
    connect(parts_.bloc, &VoiceChannelBloc::stateChanged, this, &VoiceRoomViewModel::rebuild);
    connect(parts_.bloc, &VoiceChannelBloc::ownUserChanged, this, &VoiceRoomViewModel::rebuild);
  }
  if (parts_.presence) {
    roster_ = parts_.presence->rosterChanges([this](const QString& channel) {
      if (channel == channelId_) rebuild();
    });
  }
  if (parts_.bloc) {
    roommedia::RoomView& view = parts_.bloc->media().view(channelId_);
    presence_ = view.roomPresenceChanges().listen([this](const calls::RoomPresence&) { rebuild(); });
    shares_ = view.remoteSharesChanges().listen([this](const QList<calls::RemoteShare>&) { rebuild(); });
  }
  connect(mutedForMe_, &MutedForMe::changed, this, &VoiceRoomViewModel::rebuild);
  if (parts_.pushToTalk)
    connect(parts_.pushToTalk, &settings::SettingsService::changed, this, &VoiceRoomViewModel::changed);
  if (parts_.translations)
    connect(parts_.translations, &l10n::Translations::changed, this, &VoiceRoomViewModel::rebuild);
  rebuild();
}

VoiceRoomViewModel::~VoiceRoomViewModel() {
  clearAnnouncement();
  if (fullScreen_ && parts_.fullScreen) parts_.fullScreen->exit();
}

l10n::AppLocalizations VoiceRoomViewModel::texts() const {
  // The locale name is empty until Translations::install() has run, and lookup() throws on a
  // language it does not support, so an empty name is read as English.
  const QString locale = parts_.translations ? parts_.translations->localeName() : QString();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

VoiceChannelState VoiceRoomViewModel::voiceState() const {
  // parts_.bloc is a QPointer and turns null when the bloc is destroyed; from then on the room
  // reads as out and send() drops its events.
  return parts_.bloc ? parts_.bloc->state() : VoiceChannelState::out();
}

void VoiceRoomViewModel::send(VoiceChannelEvent event) {
  if (parts_.bloc) parts_.bloc->add(std::move(event));
}

void VoiceRoomViewModel::setWindowSize(QSizeF size) {
  if (size == windowSize_) return;
  // compact() depends on windowSize_, so the old answer is taken before the assignment. Only
  // crossing the compact limit rebuilds; pageChanged goes out too because pagerInside() also
  // depends on compact().
  const bool wasCompact = compact();
  windowSize_ = size;
  emit windowSizeChanged();
  if (compact() == wasCompact) return;
  emit compactChanged();
  emit pageChanged();
  rebuild();
}

void VoiceRoomViewModel::setGridArea(QSizeF size) {
  if (size == gridArea_) return;
  gridArea_ = size;
  emit gridAreaChanged();
  refit();
}

bool VoiceRoomViewModel::compact() const {
  return !windowSize_.isEmpty() && design::shellSizeOf(windowSize_) == design::ShellSize::compact;
}

void VoiceRoomViewModel::setChannelName(QString name) {
  if (name == channelName_) return;
  channelName_ = std::move(name);
  emit changed();
}

bool VoiceRoomViewModel::inRoom() const {
  const VoiceChannelState s = voiceState();
  // The bloc's state may concern another channel, so the status alone does not tell. Connecting
  // already counts as being in the room.
  return s.channelId == channelId_ &&
         (s.status == VoiceChannelStatus::connecting || s.status == VoiceChannelStatus::inChannel);
}

bool VoiceRoomViewModel::connecting() const {
  return inRoom() && voiceState().status == VoiceChannelStatus::connecting;
}

bool VoiceRoomViewModel::joined() const { return inRoom() && voiceState().status == VoiceChannelStatus::inChannel; }

bool VoiceRoomViewModel::live() const {
  // Inside the room the tiles decide; from outside, where rebuild() fills in no remote shares, the
  // presence roster is asked instead.
  if (inRoom()) return anyoneSharingInRoom(tiles_);
  return parts_.presence && anyoneSharing(parts_.presence->occupantsOf(channelId_));
}

QString VoiceRoomViewModel::subtitle() const { return roomSubtitle(texts(), int(tiles_.size()), compact()); }

bool VoiceRoomViewModel::pushToTalk() const { return parts_.pushToTalk && parts_.pushToTalk->isOn(); }

// page_ may point past the end after people leave; the clamp corrects what is read, not page_
// itself. With page_ 2 and two pages left this gives 1, and 2 again if a third page returns.
// std::clamp needs pageCount() to be at least 1.
int VoiceRoomViewModel::page() const { return std::clamp(page_, 0, pageCount() - 1); }

QString VoiceRoomViewModel::pageText() const { return QStringLiteral("%1 / %2").arg(page() + 1).arg(pageCount()); }

void VoiceRoomViewModel::turnTo(int next) {
  // Going back from the first page asks for -1 and is clamped to 0, the page already shown, so
  // nothing is signalled or rebuilt.
  next = std::clamp(next, 0, pageCount() - 1);
  if (next == page()) return;
  page_ = next;
  emit pageChanged();
  rebuild();
}

void VoiceRoomViewModel::refit() {
  const int onPage = int(roomPage(tiles_, page()).size());
  // Only the wide layout with more than one page gives up height for the pager: an area 600 high
  // leaves 544 for tiles. An area lower than the pager would go negative, so it is raised to 0
  // below.
  const double height = gridArea_.height() - (pagerInside() ? kPagerHeight : 0);
  const RoomGridRule rule = compact() ? RoomGridRule::compact() : RoomGridRule::wide();
  const RoomGridFit fit = roomGridFit(rule, onPage, std::max(0.0, height), std::max(0.0, gridArea_.width()));
  if (fit == fit_) return;
  fit_ = fit;
  emit fitChanged();
}

void VoiceRoomViewModel::rebuild() {
  const VoiceChannelState s = voiceState();
  const l10n::AppLocalizations t = texts();
  const bool in = inRoom();
  // Taken before page_ is reset and tiles_ replaced, as page() depends on both. Leaving the room
  // from page 2 therefore still differs from the new page 0 and emits pageChanged.
  const int pageBefore = page();
  if (wasInRoom_ && !in) page_ = 0;  // leaving the room starts the grid afresh
  wasInRoom_ = in;

  RoomTileInputs inputs;
  inputs.occupants = parts_.presence ? parts_.presence->occupantsOf(channelId_) : QList<sync::VoiceOccupant>{};
  inputs.selfUserId = parts_.bloc ? parts_.bloc->ownUserId() : std::nullopt;
  inputs.mutedForMe = mutedForMe_->userIds();
  inputs.outside = !in;
  // The bloc's state can belong to another channel, so the own flags, shares and tracks are filled
  // in only inside this room and otherwise keep their defaults.
  if (in && parts_.bloc) {
    roommedia::RoomView& view = parts_.bloc->media().view(channelId_);
    inputs.remoteShares = view.remoteShares();
    inputs.presence = view.roomPresence();
    inputs.ownMuted = s.isMuted;
    inputs.ownDeafened = s.isDeafened;
    inputs.ownCameraOn = s.camera.on;
    inputs.ownShareRunning = s.isSharing();
    inputs.localCameraTrack = view.localCameraTrack();
    inputs.localShareTrack = view.localShareTrack();
  }
  inputs.ownCameraFacing = s.camera.facing;
  const int pagesBefore = pageCount();
  tiles_ = buildRoomTiles(inputs);

  // Leaving the room ends the stage and forgets who was seen sharing.
  if (!in) promoted_.reset();
  updateStage(t);
  updateAnnouncement(t, in);
  const bool sharing = anyoneSharingInRoom(tiles_);
  QList<Seat> seats;
  // Only the current page becomes seats, while tiles_ keeps the whole room. Someone else's share
  // is watchable once the user is in the room; the own share is not.
  for (const RoomTile& tile : roomPage(tiles_, page()))
    seats << seatOf(tile, t, in, false, in && tile.isSharing && !tile.isSelf, sharing);
  seats_->setSeats(std::move(seats));

  ControlRowInputs row;
  row.muted = s.isMuted;
  row.serverMuted = s.isServerMuted;
  row.deafened = s.isDeafened;
  row.cameraOn = s.camera.on;
  row.cameraPending = s.camera.pending;
  row.cameraRefusal = s.camera.refusal;
  row.shareRefusal = roomShareRefusal(s.share);
  row.togglesAct = s.status == VoiceChannelStatus::inChannel;
  faces_ = controlRowFaces(t, row);
  // A pending request from overflowActions(), which waits through rebuilds until the bloc lists
  // its monitors. Being out of a channel cancels it, so it cannot start a share after a later
  // join.
  if (shareMainScreen_ && s.status != VoiceChannelStatus::inChannel) shareMainScreen_ = false;
  if (shareMainScreen_ && !s.share.monitors.isEmpty()) {
    // Cleared before the send, so one request starts at most one share however many rebuilds
    // follow.
    shareMainScreen_ = false;
    const auto screen = std::find_if(s.share.monitors.begin(), s.share.monitors.end(),
                                     [](const calls::CaptureSource& c) { return !c.isWindow && c.primary; });
    const auto first = std::find_if(s.share.monitors.begin(), s.share.monitors.end(),
                                    [](const calls::CaptureSource& c) { return !c.isWindow; });
    // The primary screen wins, else the first entry that is not a window. From a window, screen A
    // and primary screen B it picks B; if B were not primary, A. With no screen, or one without an
    // id, nothing is shared.
    const auto chosen = screen != s.share.monitors.end() ? screen : first;
    if (chosen != s.share.monitors.end() && chosen->id) {
      // After this rebuild: the holder's answer rebuilds again.
      const VoiceChannelShareRequested request{*chosen->id, false, calls::ShareQuality::clear,
                                               roommedia::ShareRefusalHome::surface};
      // With this as the context object, Qt drops the queued call if the view model is destroyed
      // first.
      QMetaObject::invokeMethod(
          this, [this, request] { send(request); }, Qt::QueuedConnection);
    }
  }
  foot_ = joinFoot(t, s, channelId_);
  emit changed();
  if (pageCount() != pagesBefore || page() != pageBefore) emit pageChanged();
  refit();
}

// ---- actions ----

void VoiceRoomViewModel::join() {
  if (!foot_.buttonActs) return;
  const VoiceChannelState s = voiceState();
  // The server id given at construction comes first, then the one in the bloc's state, then an
  // empty one.
  send(VoiceChannelJoinRequested{channelId_, serverId_.value_or(s.serverId.value_or(QString())), false, false,
                                 channelName_, s.serverName});
}

void VoiceRoomViewModel::leave() { send(VoiceChannelLeaveRequested{}); }

void VoiceRoomViewModel::toggleMute() {
  if (faces_.mute.acts) send(VoiceChannelMuteToggled{});
}

void VoiceRoomViewModel::toggleDeafen() {
  if (faces_.deafen.acts) send(VoiceChannelDeafenToggled{});
}

void VoiceRoomViewModel::toggleCamera() {
  if (faces_.camera.acts) send(VoiceChannelCameraToggled{});
}

QList<design::RowAction> VoiceRoomViewModel::overflowActions() {
  if (!joined()) return {};
  const l10n::AppLocalizations t = texts();
  const VoiceChannelState s = voiceState();
  // The menu runs detached and may outlive this object, so its actions hold a QPointer and check
  // it before use.
  QPointer<VoiceRoomViewModel> self(this);
  QList<design::RowAction> actions;
  design::RowAction share;
  share.label =
      s.share.running
          ? t.text("voiceRoomSharingSource").arg(roommedia::shortLabelOf(s.share.running->source).value_or(QString()))
          : t.text("voiceRoomShareScreen");
  share.icon = QStringLiteral("screen_share");
  share.key = QStringLiteral("room-share");
  share.onSelected = [self] {
    if (!self) return;
    if (self->parts_.openShareBox) {
      self->parts_.openShareBox(nullptr);
    } else {
      // Until the share box: the sources are listed, then the main screen is shared.
      self->shareMainScreen_ = true;
      self->send(VoiceChannelMonitorsRequested{});
    }
  };
  actions << share;
  if (s.share.running) {
    design::RowAction stop;
    stop.label = t.text("voiceRoomStopSharing");
    stop.icon = QStringLiteral("stop");
    stop.key = QStringLiteral("room-stop-share");
    stop.onSelected = [self] {
      if (self) self->send(VoiceChannelShareStopRequested{});
    };
    actions << stop;
  }
  return actions;
}

QList<design::RowAction> VoiceRoomViewModel::ownActions() {
  const l10n::AppLocalizations t = texts();
  const VoiceChannelState s = voiceState();
  QPointer<VoiceRoomViewModel> self(this);
  const auto entry = [self](QString label, const char* icon, const char* key, VoiceChannelEvent event) {
    design::RowAction action;
    action.label = std::move(label);
    action.icon = QString::fromLatin1(icon);
    action.key = QString::fromLatin1(key);
    action.onSelected = [self, event] {
      if (self) self->send(event);
    };
    return action;
  };
  QList<design::RowAction> actions;
  const bool in = s.status == VoiceChannelStatus::inChannel;
  // A server-muted user in a channel gets no mute entry, only deafen and leave. Outside inChannel,
  // for instance while connecting, leave is the single entry.
  if (in && !s.isServerMuted) {
    actions << entry(t.text(s.isMuted ? "voiceRoomUnmute" : "voiceRoomMute"), s.isMuted ? "mic_off" : "mic",
                     "seat-mute", VoiceChannelMuteToggled{});
  }
  if (in) {
    actions << entry(t.text(s.isDeafened ? "voiceRoomUndeafen" : "voiceRoomDeafen"),
                     s.isDeafened ? "headset_off" : "headset", "seat-deafen", VoiceChannelDeafenToggled{});
  }
  design::RowAction leave =
      entry(t.text("voiceRoomLeaveChannel"), "call_end", "seat-leave", VoiceChannelLeaveRequested{});
  leave.destructive = true;
  actions << leave;
  return actions;
}

void VoiceRoomViewModel::showMenu(QList<design::RowAction> actions, QQuickItem* item, std::optional<QPointF> at) {
  if (actions.isEmpty() || !parts_.overlays) return;
  design::RowActionsSpec request;
  request.context = item;
  request.actions = std::move(actions);
  request.at = at;
  runDetached(QStringLiteral("a voice room menu"), parts_.overlays->showRowActions(std::move(request)));
}

namespace {

std::optional<QPointF> pointOf(const QVariant& at) {
  // toPointF() would turn an unset or unsuitable value into (0, 0), a real position; nullopt lets
  // the callers fall back to the item.
  if (!at.isValid() || at.isNull() || !at.canConvert<QPointF>()) return std::nullopt;
  return at.toPointF();
}

}  // namespace

void VoiceRoomViewModel::openOverflow(QQuickItem* anchor, const QVariant& at) {
  showMenu(overflowActions(), anchor, pointOf(at));
}

void VoiceRoomViewModel::openSeatMenu(int row, QQuickItem* item, const QVariant& at) {
  // The row comes from the view and a rebuild may have shortened the list since, so it is checked
  // against the current seats.
  if (row < 0 || row >= seats_->seats().size()) return;
  openMenuOf(seats_->seats()[row], item, at);
}

void VoiceRoomViewModel::openStripSeatMenu(int row, QQuickItem* item, const QVariant& at) {
  if (row < 0 || row >= strip_->seats().size()) return;
  openMenuOf(strip_->seats()[row], item, at);
}

void VoiceRoomViewModel::openMenuOf(const Seat& seat, QQuickItem* item, const QVariant& at) {
  const std::optional<QPointF> point = pointOf(at);
  // The card takes precedence over the own menu. Without a given point it opens at the middle of
  // the item's lower edge, mapped to the scene: local (100, 150) for an item 200 wide and 150
  // high.
  if (seat.opensCard) {
    const QPointF under = item ? item->mapToScene(QPointF(item->width() / 2, item->height())) : QPointF();
    parts_.openCard(seat.tile.occupant, channelId_, item, point.value_or(under));
  } else if (seat.hasMenu) {
    showMenu(ownActions(), item, point);
  }
}

}  // namespace ravok::voice
