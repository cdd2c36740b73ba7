/*
 * Turns plain room state into the texts, glyph names and flags that the control row, the join foot
 * and the tiles draw. Nothing is kept between calls, so after a change of state or language the
 * caller computes a whole new value. Where several conditions hold at once, the order of the
 * branches decides which one is told, so reordering them changes what the user reads.
 */
#include "features/voice/room_rules.h"

namespace ravok::voice {

ControlRowFaces controlRowFaces(const l10n::AppLocalizations& texts, const ControlRowInputs& in) {
  ControlRowFaces f;
  const bool silent = in.muted || in.serverMuted;
  f.mute.glyph = silent ? QStringLiteral("mic_off") : QStringLiteral("mic");
  f.mute.label = texts.text(silent ? "voiceRoomUnmute" : "voiceRoomMute");
  f.mute.tooltip = in.serverMuted ? texts.text("voiceRoomMutedByModerator") : f.mute.label;
  // A moderator's mute locks the toggle. With muted false, serverMuted true and togglesAct true,
  // the face shows mic_off, is highlighted, names the moderator in its tooltip and does not act.
  f.mute.acts = in.togglesAct && !in.serverMuted;
  f.mute.highlighted = silent;

  f.deafen.glyph = in.deafened ? QStringLiteral("headset_off") : QStringLiteral("headset");
  f.deafen.label = texts.text(in.deafened ? "voiceRoomUndeafen" : "voiceRoomDeafen");
  f.deafen.tooltip = f.deafen.label;
  f.deafen.acts = in.togglesAct;
  f.deafen.highlighted = in.deafened;

  f.camera.glyph = in.cameraOn ? QStringLiteral("videocam") : QStringLiteral("videocam_off");
  f.camera.label = texts.text("voiceRoomCamera");
  f.camera.tooltip = texts.text(in.cameraOn ? "voiceRoomCameraOff" : "voiceRoomCameraOn");
  // While a camera change is pending the toggle is held, so a second click cannot start another
  // one.
  f.camera.acts = in.togglesAct && !in.cameraPending;
  f.camera.highlighted = in.cameraOn;

  f.leave.glyph = QStringLiteral("call_end");
  f.leave.label = texts.text("voiceRoomLeave");
  f.leave.tooltip = texts.text("voiceRoomLeaveChannel");
  f.leave.acts = true;

  // A pending camera opens the slot with an empty line; a refusal opens it and fills the line
  // below.
  f.cameraSlot = in.cameraPending || in.cameraRefusal.has_value();
  // The desktop has no privacy page to send the user to: the line stands alone.
  if (in.cameraRefusal) f.cameraRefusalLine = roommedia::cameraRefusalLine(texts, *in.cameraRefusal).text;
  if (in.serverMuted) f.serverMutedLine = texts.text("voiceRoomMutedByModerator");
  if (in.shareRefusal) {
    f.shareRefusalLine =
        roommedia::shareRefusalLine(texts, *in.shareRefusal, roommedia::ShareRefusalHome::surface).text;
  }
  return f;
}

// Both the home and the kind must match; any other refusal gives none, and controlRowFaces then
// leaves its share line empty.
std::optional<roommedia::ShareRefusal> roomShareRefusal(const roommedia::LocalShareState& share) {
  if (share.refusalHome == roommedia::ShareRefusalHome::surface &&
      share.refusal == roommedia::ShareRefusal::screenRecordingMissing) {
    return share.refusal;
  }
  return std::nullopt;
}

JoinFoot joinFoot(const l10n::AppLocalizations& texts, const VoiceChannelState& s, const QString& channelId,
                  bool frameEncryption) {
  const bool here = s.channelId == channelId;
  const bool lost = here && s.status == VoiceChannelStatus::lost;
  // Splits a lost channel into two exclusive cases: reconnecting by itself, or waiting for the
  // user to click.
  const bool lostHere = lost && !s.isReconnecting;
  const bool reconnectingHere = lost && s.isReconnecting;
  const bool closedHere = here && s.status == VoiceChannelStatus::closed;
  // A refusal is matched by its own channel id, so it shows at the refused channel's foot even
  // while s.channelId names another.
  const bool refusedHere = s.refusal && s.refusedChannelId == channelId;

  JoinFoot foot;
  foot.warning = true;
  // The first match wins. Missing frame encryption comes before everything else, as no join can
  // work without it; an old refusal comes last, so the channel's present status hides it.
  if (!frameEncryption) {
    foot.line = voiceRefusalLabel(texts, VoiceJoinRefusal::noFrameEncryption);
  } else if (closedHere) {
    foot.line = texts.text("voiceRoomDeleted");
  } else if (reconnectingHere) {
    foot.line = texts.text("voiceRoomReconnecting");
    foot.warning = false;
  } else if (lostHere) {
    // The desktop's pointer clicks.
    foot.line = texts.text("voiceRoomLostClick");
  } else if (refusedHere) {
    foot.line = voiceRefusalLabel(texts, *s.refusal);
  }
  foot.buttonLabel = texts.text(lostHere || reconnectingHere ? "voiceRoomRejoin" : "voiceRoomJoin");
  // A plain loss keeps the button working as a rejoin, while a reconnect under way disables it
  // under the same label.
  foot.buttonActs = !closedHere && frameEncryption && !reconnectingHere;
  return foot;
}

QString roomSubtitle(const l10n::AppLocalizations& texts, int occupants, bool compact) {
  if (compact) return texts.text("voiceRoomSubtitleCompact").arg(occupants);
  // Each arg() fills the lowest numbered placeholder left, so the occupants must go in before the
  // capacity.
  return texts.text("voiceRoomSubtitleWide").arg(occupants).arg(kRoomCapacity);
}

QString tileSpokenLabel(const l10n::AppLocalizations& texts, const RoomTile& tile, bool focused) {
  QStringList parts{tile.nameIn(texts)};
  if (tile.occupant.isBot) parts << texts.text("botTag");
  if (tile.isSelf) parts << texts.text("voiceSpokenYou");
  if (tile.isSharing) parts << texts.text(tile.isSelf ? "voiceSpokenSharingOwn" : "voiceSpokenSharing");
  if (tile.isCameraOn) {
    // A camera that is off is spoken only for the user's own tile; for others silence means off.
    parts << texts.text("voiceSpokenCameraOn");
  } else if (tile.isSelf) {
    parts << texts.text("voiceSpokenCameraOff");
  }
  // Deafened stands in for muted, so a tile with both says only deafened. tileMarks keeps the same
  // rule; change the two together, or the spoken and drawn marks disagree.
  if (tile.isDeafened) {
    parts << texts.text("voiceMarkDeafened");
  } else if (tile.isMuted) {
    parts << texts.text("voiceMarkMuted");
  }
  if (tile.occupant.serverMuted) parts << texts.text("voiceMarkServerMuted");
  if (tile.isMutedForMe) parts << texts.text("voiceMarkMutedForMe");
  if (tile.isSpeaking) parts << texts.text("voiceSpokenSpeaking");
  if (focused) parts << texts.text("voiceSpokenFocused");
  return parts.join(QStringLiteral(", "));
}

QString tileHint(const l10n::AppLocalizations& texts, bool focused, bool watchable) {
  // Focus is tested first, so a focused tile offers release even when it is watchable.
  if (focused) return texts.text("voiceTileRelease");
  return texts.text(watchable ? "voiceTileWatch" : "voiceTileFocus");
}

QList<TileMark> tileMarks(const RoomTile& tile, bool focused) {
  QList<TileMark> marks;
  if (tile.isSharing) marks << TileMark::live;
  if (tile.isDeafened) {
    marks << TileMark::deafened;
  } else if (tile.isMuted) {
    marks << TileMark::micOff;
  }
  if (tile.occupant.serverMuted) marks << TileMark::serverMuted;
  if (tile.isMutedForMe) marks << TileMark::mutedForMe;
  if (tile.isSpeaking) marks << TileMark::speaking;
  if (focused) marks << TileMark::focused;
  return marks;
}

}  // namespace ravok::voice
