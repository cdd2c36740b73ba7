// The room view's stage: promotion, the strip, full screen and the share announcement.

#include <QAccessible>

#include "core/calls/media/video_track_ref.h"
#include "features/voice/voice_room_view_model.h"

namespace ravok::voice {

namespace {

QString pictureName(RoomTilePictureKind kind) {
  switch (kind) {
    case RoomTilePictureKind::share:
      return QStringLiteral("share");
    case RoomTilePictureKind::camera:
      return QStringLiteral("camera");
    case RoomTilePictureKind::placard:
      return QStringLiteral("placard");
    case RoomTilePictureKind::avatar:
      break;
  }
  return QStringLiteral("avatar");
}

// A self tile with unknown facing counts as front, so the own picture is mirrored unless the
// camera is known to face the other way.
bool ownFront(const RoomTile& tile) {
  return tile.isSelf && tile.cameraFacing.value_or(roommedia::CameraFacing::front) == roommedia::CameraFacing::front;
}

}  // namespace

// Watchable and the hint build on tappable, so a seat that cannot be promoted gets neither. The
// menu belongs to the user's own seat and the card to other people's, so no seat offers both.
Seat VoiceRoomViewModel::seatOf(const RoomTile& tile, const l10n::AppLocalizations& t, bool live, bool focused,
                                bool watchable, bool anyoneSharing) const {
  Seat seat;
  seat.tile = tile;
  seat.key = QStringLiteral("seat:") + tile.occupant.userId;
  seat.name = tile.nameIn(t);
  seat.picture = tile.pictureKind(true, focused, bool(tile.cameraTrack));
  seat.mirrored = seat.picture == RoomTilePictureKind::camera && ownFront(tile);
  seat.marks = tileMarks(tile, focused);
  seat.spokenLabel = tileSpokenLabel(t, tile, focused);
  seat.tappable = live && promotable(tile, anyoneSharing);
  seat.watchable = watchable && seat.tappable;
  if (seat.tappable) seat.hint = tileHint(t, focused, seat.watchable);
  seat.hasMenu = tile.isSelf && live && inRoom();
  seat.opensCard = !tile.isSelf && bool(parts_.openCard);
  return seat;
}

QString VoiceRoomViewModel::stagePicture() const { return pictureName(stage_.picture); }

QVariant VoiceRoomViewModel::stageVideo() const {
  return QVariant::fromValue(calls::media::VideoTrackRef{stage_.video});
}

QString VoiceRoomViewModel::announcementText() const { return announced_ ? announced_->text : QString(); }

// Works out the stage from the tiles and the promoted id, then brings full screen, the share's
// sound and the strip in line with it. The new face has to be stored first, because the later
// steps read stage_ and not the local face.
void VoiceRoomViewModel::updateStage(const l10n::AppLocalizations& t) {
  const std::optional<RoomTile> tile = promotedTile(tiles_, promoted_);
  if (!tile) promoted_.reset();  // the person no longer qualifies: back to the grid
  StageFace face;
  if (tile) {
    face.userId = tile->occupant.userId;
    face.name = tile->nameIn(t);
    face.share = tile->isSharing;
    face.ownShare = tile->isSharing && tile->isSelf;
    face.sound = tile->isSharing && !tile->isSelf && tile->shareIdentity && tile->shareHasSound;
    // A share wins over the camera of the same person, and is not mirrored even when it is the
    // user's own.
    if (tile->isSharing) {
      face.picture = RoomTilePictureKind::share;
      face.video = tile->shareTrack;
    } else if (tile->cameraTrack) {
      face.picture = RoomTilePictureKind::camera;
      face.video = tile->cameraTrack;
      face.mirrored = ownFront(*tile);
    }
    // Zero stands for a ratio that is not known.
    face.ratio = stageBoxRatio(*tile).value_or(0);
    face.caption = StageWords::stageCaptionIn(*tile, t);
    face.letGo = StageWords::letGoLabelIn(*tile, t);
    face.spoken = StageWords::spokenIn(*tile, t);
    face.fullScreenSpoken = StageWords::fullScreenSpokenIn(*tile, t);
  }
  if (face != stage_) {
    stage_ = std::move(face);
    emit stageChanged();
  }
  if (!staged() && fullScreen_) setFullScreen(false);
  // heard_ exists only while another person's share with an identity is on the stage. Moving from
  // one such sharer to the next updates the same object instead of making a new one.
  const bool remoteShare = tile && tile->isSharing && !tile->isSelf && tile->shareIdentity && parts_.bloc;
  if (!remoteShare) {
    heard_.reset();
  } else if (heard_) {
    heard_->update(*tile->shareIdentity, tile->shareHasSound);
  } else {
    heard_ =
        std::make_unique<ShareHeard>(&parts_.bloc->media().view(channelId_), *tile->shareIdentity, tile->shareHasSound);
  }
  // stage_.sound is true only when the tile has a shareIdentity, so the dereference is not reached
  // without one.
  sound_->setIdentity(stage_.sound ? *tile->shareIdentity : QString());
  sound_->setLargeTargets(compact());
  // The strip holds every seat, always live; the promoted person's is focused.
  QList<Seat> strip;
  if (staged()) {
    const bool sharing = anyoneSharingInRoom(tiles_);
    for (const RoomTile& each : tiles_)
      strip << seatOf(each, t, true, each.occupant.userId == stage_.userId, false, sharing);
  }
  strip_->setSeats(std::move(strip));
}

// Acts as a toggle: promoting the person who is already promoted sends them back to the grid.
// Switching to someone else leaves full screen first.
void VoiceRoomViewModel::promote(const RoomTile& tile) {
  if (promoted_ == tile.occupant.userId) {
    unpromote();
    return;
  }
  // Copied before the rebuild, as the tile may belong to a list that the rebuild replaces; it must
  // not be read after that.
  promoted_ = tile.occupant.userId;
  setFullScreen(false);
  rebuild();
}

void VoiceRoomViewModel::tapSeat(int row) {
  if (row < 0 || row >= seats_->seats().size()) return;
  const Seat& seat = seats_->seats()[row];
  if (seat.tappable) promote(seat.tile);
}

// Rows here count the strip's seats, not the grid's, so the two taps must each look in their own
// list. A row outside the list does nothing.
void VoiceRoomViewModel::tapStripSeat(int row) {
  if (row < 0 || row >= strip_->seats().size()) return;
  const Seat& seat = strip_->seats()[row];
  if (seat.tappable) promote(seat.tile);
}

void VoiceRoomViewModel::unpromote() {
  if (!promoted_ && !fullScreen_) return;
  promoted_.reset();
  setFullScreen(false);
  rebuild();
}

void VoiceRoomViewModel::setFullScreen(bool on) {
  // With nothing staged or promoted, a request to turn on becomes a request to turn off: it ends a
  // full screen that is still up and otherwise does nothing.
  on = on && (staged() || promoted_);
  if (on == fullScreen_) return;
  fullScreen_ = on;
  if (on) {
    controls_ = new FullScreenControls(clock(), QAccessible::isActive(), this);
    if (parts_.fullScreen) {
      // Connected before enter(), so an end by the system is heard from the start, and cut again
      // on the way out, so repeated entries do not pile up connections.
      endedByOs_ = connect(parts_.fullScreen, &lifecycle::FullScreenDisplay::endedByOs, this,
                           &VoiceRoomViewModel::leaveFullScreen);
      parts_.fullScreen->enter();
    }
  } else {
    disconnect(endedByOs_);
    if (parts_.fullScreen) parts_.fullScreen->exit();
    // After the view let go of it.
    if (controls_) controls_->deleteLater();
    controls_ = nullptr;
  }
  emit fullScreenChanged();
}

void VoiceRoomViewModel::enterFullScreen() {
  if (!staged() || fullScreen_) return;
  setFullScreen(true);
  // No announcement arises while the full screen covers the room.
  clearAnnouncement();
}

void VoiceRoomViewModel::leaveFullScreen() { setFullScreen(false); }

void VoiceRoomViewModel::stopShare() {
  // Only the user's own share on the stage can be stopped from here; with anyone else's the call
  // does nothing.
  if (stage_.ownShare) send(VoiceChannelShareStopRequested{});
}

bool VoiceRoomViewModel::stageMuteActs() const {
  const VoiceChannelState s = voiceState();
  return s.status == VoiceChannelStatus::inChannel && !s.isServerMuted;
}

void VoiceRoomViewModel::toggleMuteFromStage() {
  // Tested again at the press, since the state may have changed after the button was drawn.
  if (stageMuteActs()) send(VoiceChannelMuteToggled{});
}

// Undoes one layer per call. False means there was nothing to step out of, which the page takes as
// its cue to leave.
bool VoiceRoomViewModel::stepBack() {
  if (fullScreen()) {
    leaveFullScreen();
    return true;
  }
  if (staged()) {
    unpromote();
    return true;
  }
  return false;
}

// ---- the announcement ----

void VoiceRoomViewModel::clearAnnouncement() {
  if (!announced_) return;
  announced_->timer.cancel();
  announced_.reset();
  emit announcementChanged();
}

// Keeps at most one announcement. It ends when its timer fires, its sharer stops or is promoted,
// full screen covers the room, or a newer sharer takes its place: if B starts while A is
// announced, B gets a fresh timer and A does not return.
void VoiceRoomViewModel::updateAnnouncement(const l10n::AppLocalizations& t, bool in) {
  if (!in) {
    // Forgetting who was seen makes the next time in the room start from a clean slate.
    seen_.forget();
    clearAnnouncement();
    return;
  }
  const std::optional<QString> fresh = seen_.update(tiles_);
  // Sharers who start while the full screen covers the room are not announced later either.
  if (fullScreen()) {
    clearAnnouncement();
    return;
  }
  if (fresh) {
    clearAnnouncement();
    Announced next;
    next.userId = *fresh;
    next.timer = clock().singleShot(kAnnouncement, [this] { clearAnnouncement(); });
    announced_ = std::move(next);
    emit announcementChanged();
  }
  if (!announced_) return;
  const auto tile = std::find_if(tiles_.begin(), tiles_.end(), [&](const RoomTile& each) {
    return each.occupant.userId == announced_->userId && each.isSharing && !each.isSelf;
  });
  if (tile == tiles_.end() || promoted_ == announced_->userId) {
    clearAnnouncement();
    return;
  }
  const QString name = tile->nameIn(t);
  const QString text = t.text("shareAnnouncementStarted").arg(name);
  // A changed name or language rewrites the text in place, without restarting the timer.
  if (name != announced_->name || text != announced_->text) {
    announced_->name = name;
    announced_->text = text;
    emit announcementChanged();
  }
}

void VoiceRoomViewModel::watchAnnounced() {
  if (!announced_) return;
  // Copied out first, because clearing destroys the announcement it is read from.
  const QString userId = announced_->userId;
  clearAnnouncement();
  // promote() toggles, so calling it for someone already promoted would take them off the stage.
  if (promoted_ == userId) return;
  const auto tile =
      std::find_if(tiles_.begin(), tiles_.end(), [&](const RoomTile& each) { return each.occupant.userId == userId; });
  if (tile != tiles_.end()) promote(*tile);
}

void VoiceRoomViewModel::dismissAnnouncement() { clearAnnouncement(); }

}  // namespace ravok::voice
