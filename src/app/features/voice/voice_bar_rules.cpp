/*
 * Turns one snapshot of the voice state, plus a few facts read elsewhere, into plain values for
 * the bar and the rail's mark to draw. Both faces go through the same closed and lost tests, title
 * fallback and alarm glyph, so they agree on what counts as an alarm. Nothing is kept between
 * calls and nothing is sent: the rejoin request is only a value for the caller to hand to the
 * voice holder.
 */
#include "features/voice/voice_bar_rules.h"

#include "features/voice/bloc/voice_channel_events.h"

namespace ravok::voice {

namespace {

using Status = VoiceChannelStatus;

// A missing name and an empty one are treated alike, so an empty string from the state does not
// end up as the title.
QString channelTitle(const l10n::AppLocalizations& texts, const VoiceChannelState& s) {
  return s.channelName && !s.channelName->isEmpty() ? *s.channelName : texts.text("voiceChannelDefaultName");
}

QString alarmGlyph(const VoiceChannelState& s, const QString& otherwise) {
  if (voiceBarClosed(s)) return QStringLiteral("do_not_disturb_on_outlined");
  if (voiceBarLost(s)) return QStringLiteral("wifi_off");
  return otherwise;
}

// Only these two refusals, and only when their home is the bar, take over the detail line; with
// another refusal the usual line stays.
bool barRefusalShown(const VoiceChannelState& s) {
  return s.share.refusal && s.share.refusalHome == roommedia::ShareRefusalHome::bar &&
         (*s.share.refusal == roommedia::ShareRefusal::startFailed ||
          *s.share.refusal == roommedia::ShareRefusal::screenRecordingMissing);
}

// The first match wins, so the order of the tests is the priority. With a running share, the
// camera on and someone else sharing, the line is the own share's; once that share stops and no
// refusal is shown, it becomes the camera line with the others' line filled in.
QString detailOf(const l10n::AppLocalizations& texts, const VoiceChannelState& s, const VoiceBarInputs& in) {
  if (voiceBarClosed(s)) return texts.text("voiceRoomDeleted");
  if (voiceBarLost(s)) return texts.text(in.desktopPlatform ? "voiceRoomLostClick" : "voiceRoomLostTap");
  if (s.isReconnecting) return texts.text("voiceRoomReconnecting");
  if (s.share.running) return s.share.running->barLine(texts);
  if (barRefusalShown(s)) {
    return roommedia::shareRefusalLine(texts, *s.share.refusal, roommedia::ShareRefusalHome::bar).text;
  }
  if (s.status == Status::connecting) return texts.text("voiceRoomConnecting");
  if (s.camera.on && in.othersSharingLine) return texts.text("voiceBarCameraOnAnd").arg(*in.othersSharingLine);
  if (s.camera.on) return texts.text("voiceBarCameraOn");
  if (in.othersSharingLine) return *in.othersSharingLine;
  return texts.text("voiceBarConnected");
}

}  // namespace

bool voiceBarClosed(const VoiceChannelState& s) { return s.status == Status::closed; }
// A lost status with isReconnecting set is no alarm: the bar then keeps its controls, and a press
// on it opens the room instead of asking for a second rejoin.
bool voiceBarLost(const VoiceChannelState& s) { return s.status == Status::lost && !s.isReconnecting; }

VoiceBarFace voiceBarFace(const l10n::AppLocalizations& texts, const VoiceChannelState& s, const VoiceBarInputs& in) {
  VoiceBarFace f;
  const bool alarming = voiceBarLost(s) || voiceBarClosed(s);
  const bool sharing = bool(s.share.running);
  f.warns = alarming || sharing;
  // An alarm wins over live, so sharers still listed by the presence do not light up a channel the
  // user has dropped out of.
  f.live = (sharing || in.anyoneSharing) && !alarming;
  f.glyph = alarmGlyph(s, QStringLiteral("headphones"));
  f.title = channelTitle(texts, s);
  f.detail = detailOf(texts, s, in);
  if (voiceBarClosed(s)) {
    f.door = VoiceBarDoor::none;
  } else if (voiceBarLost(s)) {
    f.door = VoiceBarDoor::rejoin;
    f.doorHint = texts.text("voiceBarRejoinHint");
  } else {
    f.door = VoiceBarDoor::openRoom;
    f.doorHint = texts.text("voiceBarOpenHint");
  }
  // Sharing and the device picker wait for an established session; mute and deafen are looser and
  // also act during a reconnect.
  const bool in_ = s.status == Status::inChannel;
  if (!alarming) {
    // The desktop always shows the share control.
    if (!sharing) {
      f.controls.append({QStringLiteral("voice-bar-share"), QStringLiteral("screen_share"),
                         texts.text("voiceRoomShareScreen"), FurnitureTone::plain, 1.0, in_});
    } else {
      f.controls.append({QStringLiteral("voice-bar-stop-share"), QStringLiteral("stop"),
                         texts.text("voiceRoomStopSharing"), FurnitureTone::caution, 1.0, in_});
    }
    // The toggle does nothing while connecting (the holder ignores it), so it is drawn disabled
    // there, as the room's own row is.
    VoiceBarControl mute{QStringLiteral("voice-bar-mute"),
                         s.isMuted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
                         texts.text(s.isMuted ? "voiceRoomUnmute" : "voiceRoomMute"),
                         s.isMuted ? FurnitureTone::on : FurnitureTone::plain,
                         1.0,
                         s.status != Status::connecting};
    mute.withDevicePicker = in_;
    mute.withPushToTalkCaption = true;
    f.controls.append(mute);
    f.controls.append({QStringLiteral("voice-bar-deafen"),
                       s.isDeafened ? QStringLiteral("headset_off") : QStringLiteral("headset"),
                       texts.text(s.isDeafened ? "voiceRoomUndeafen" : "voiceRoomDeafen"),
                       s.isDeafened ? FurnitureTone::on : FurnitureTone::plain, 0.85,
                       in_ || (s.status == Status::lost && s.isReconnecting)});
    // The camera control exists only while the camera is on, so the bar can turn it off but has no
    // button for turning it on.
    if (s.camera.on) {
      f.controls.append({QStringLiteral("voice-bar-camera-off"), QStringLiteral("videocam"),
                         texts.text("voiceBarCameraOff"), FurnitureTone::on, 1.0, true});
    }
  }
  // Built outside the alarm branch, because a lost or closed bar has no other controls and must
  // still offer a way out. On a closed channel it is a plain close button rather than a red
  // hang-up.
  f.leave = {QStringLiteral("voice-bar-leave"),
             voiceBarClosed(s) ? QStringLiteral("close") : QStringLiteral("call_end"),
             texts.text("voiceRoomLeaveChannel"),
             voiceBarClosed(s) ? FurnitureTone::plain : FurnitureTone::danger,
             1.0,
             true};
  return f;
}

// Absent ids and an absent channel name go out as empty strings, while serverName is passed on as
// it stands.
VoiceChannelJoinRequested voiceRejoinOf(const VoiceChannelState& s) {
  return VoiceChannelJoinRequested{s.channelId.value_or(QString()),
                                   s.serverId.value_or(QString()),
                                   false,
                                   false,
                                   s.channelName.value_or(QString()),
                                   s.serverName};
}

// The server name is used only while the session is neither closed nor lost. A channel "Lounge" on
// "Guild" gives the tooltip "Lounge · Guild" and puts "Lounge, Guild" into the spoken label; once
// it is lost, both speak of "Lounge" alone.
VoiceMarkFace voiceMarkFace(const l10n::AppLocalizations& texts, const VoiceChannelState& s,
                            const std::optional<QString>& serverName, bool anyoneSharing, bool desktopPlatform) {
  VoiceMarkFace f;
  const bool closed = voiceBarClosed(s);
  const bool lost = voiceBarLost(s);
  const bool sharing = bool(s.share.running);
  f.warns = closed || lost || sharing;
  f.live = (sharing || anyoneSharing) && !(closed || lost);
  f.glyph = alarmGlyph(s, QStringLiteral("volume_up"));
  // A lost mark stays a button, since a press on it rejoins; a closed one has nothing to go back
  // to.
  f.isButton = !closed;
  const QString name = channelTitle(texts, s);
  const bool hasServer = serverName && !serverName->isEmpty();
  const QString place = hasServer ? name + QStringLiteral(", ") + *serverName : name;
  if (closed) {
    f.tooltip = name + QStringLiteral(" — ") + texts.text("voiceRoomDeleted");
    f.spokenLabel = texts.text("voiceMarkSpokenDeleted").arg(name);
  } else if (lost) {
    f.tooltip = name + QStringLiteral(" — ") + texts.text(desktopPlatform ? "voiceRoomLostClick" : "voiceRoomLostTap");
    f.spokenLabel = texts.text(desktopPlatform ? "voiceMarkSpokenLostClick" : "voiceMarkSpokenLostTap").arg(name);
  } else {
    f.tooltip = hasServer ? name + QStringLiteral(" · ") + *serverName : name;
    // The own share sets live as well, so it has to be tested first or its own label would not be
    // reached.
    if (sharing) {
      f.spokenLabel = texts.text("voiceMarkSpokenSharing").arg(place);
    } else if (f.live) {
      f.spokenLabel = texts.text("voiceMarkSpokenLive").arg(place);
    } else {
      f.spokenLabel = texts.text("voiceMarkSpoken").arg(place);
    }
  }
  return f;
}

}  // namespace ravok::voice
