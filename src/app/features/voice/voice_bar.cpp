/*
 * Feeds the voice bar's view and turns its presses into events. A change of voice state, of any
 * roster or of the translations rebuilds the whole face from current values, and the view then
 * reads controls and leave as maps. Presses travel the other way: open() follows the face's door,
 * activate() matches a control's key, and both send events to the bloc or call a callback from the
 * parts. Without a bloc the state reads as out and events are dropped.
 */
#include "features/voice/voice_bar.h"

#include "l10n/app_localizations.h"
#include "shared/design/composer/composer_keys.h"

namespace ravok::voice {

namespace {

QVariantMap mapOf(const VoiceBarControl& c, bool pushToTalk) {
  return {{QStringLiteral("key"), c.key},
          {QStringLiteral("glyph"), c.glyph},
          {QStringLiteral("label"), c.label},
          {QStringLiteral("tone"), int(c.tone)},
          {QStringLiteral("scale"), c.iconScale},
          {QStringLiteral("acts"), c.acts},
          {QStringLiteral("chevron"), c.withDevicePicker},
          {QStringLiteral("pushToTalk"), c.withPushToTalkCaption && pushToTalk}};
}

}  // namespace

VoiceBarViewModel::VoiceBarViewModel(VoiceBarParts parts, VoiceBarPlacement placement, std::optional<QString> serverId,
                                     QObject* parent)
    : QObject(parent), parts_(std::move(parts)), placement_(placement), serverId_(std::move(serverId)) {
  if (parts_.bloc) connect(parts_.bloc, &VoiceChannelBloc::stateChanged, this, &VoiceBarViewModel::rebuild);
  // Any channel's change redraws the bar: cheap, and the own channel's id may be about to change.
  if (parts_.presence) roster_ = parts_.presence->rosterChanges([this](const QString&) { rebuild(); });
  if (parts_.translations) {
    connect(parts_.translations, &l10n::Translations::changed, this, &VoiceBarViewModel::rebuild);
  }
  // Fills the face once, so the first read does not depend on a change arriving.
  rebuild();
}

VoiceChannelState VoiceBarViewModel::voiceState() const {
  return parts_.bloc ? parts_.bloc->state() : VoiceChannelState::out();
}

bool VoiceBarViewModel::shown() const {
  const VoiceChannelState s = voiceState();
  if (!s.showsBar()) return false;
  // Without a server id the bar shows for a voice channel of any server; with one, only for that
  // server's.
  return !serverId_ || s.serverId == serverId_;
}

void VoiceBarViewModel::rebuild() {
  const VoiceChannelState s = voiceState();
  const QString locale = parts_.translations ? parts_.translations->localeName() : QString();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  VoiceBarInputs in;
  in.desktopPlatform = design::enterSendsFor();
  if (parts_.presence) {
    const QList<sync::VoiceOccupant> occupants = parts_.presence->occupantsOf(s.channelId.value_or(QString()));
    in.anyoneSharing = anyoneSharing(occupants);
    in.othersSharingLine =
        sharingByOthersLine(texts, occupants, parts_.bloc ? parts_.bloc->ownUserId() : std::optional<QString>());
  }
  face_ = voiceBarFace(texts, s, in);
  emit changed();
}

QVariantList VoiceBarViewModel::controls() const {
  // Asked at each read rather than stored in the face.
  const bool ptt = parts_.pushToTalk && parts_.pushToTalk->isOn();
  QVariantList out;
  for (const VoiceBarControl& c : face_.controls) out.append(mapOf(c, ptt));
  return out;
}

QVariantMap VoiceBarViewModel::leave() const { return mapOf(face_.leave, false); }

void VoiceBarViewModel::send(VoiceChannelEvent event) {
  if (parts_.bloc) parts_.bloc->add(std::move(event));
}

void VoiceBarViewModel::open() {
  switch (face_.door) {
    case VoiceBarDoor::rejoin:
      send(voiceRejoinOf(voiceState()));
      return;
    case VoiceBarDoor::openRoom: {
      const std::optional<QString> channelId = voiceState().channelId;
      // Selecting the channel needs the column placement, the callback and a channel id; if one is
      // missing, openRoom is used when it is set.
      if (column() && parts_.selectChannel && channelId) {
        parts_.selectChannel(*channelId, face_.title);
      } else if (parts_.openRoom) {
        parts_.openRoom();
      }
      return;
    }
    case VoiceBarDoor::none:
      return;
  }
}

void VoiceBarViewModel::activate(const QString& key) {
  const auto found = std::find_if(face_.controls.begin(), face_.controls.end(),
                                  [&](const VoiceBarControl& c) { return c.key == key; });
  // Leave is kept apart from the controls list, so it is matched on its own and its acts flag is
  // not checked.
  if (key == face_.leave.key) {
    send(VoiceChannelLeaveRequested{});
    return;
  }
  // Unknown keys and controls that do not act are ignored here, whatever the view lets through.
  if (found == face_.controls.end() || !found->acts) return;
  if (key == QLatin1String("voice-bar-share")) {
    if (parts_.openShareBox) {
      parts_.openShareBox();
    } else {
      // With no share box to open, the share is requested directly, at clear quality and with the
      // bar as the place for a refusal.
      send(VoiceChannelShareRequested{std::nullopt, false, calls::ShareQuality::clear,
                                      roommedia::ShareRefusalHome::bar});
    }
  } else if (key == QLatin1String("voice-bar-stop-share")) {
    send(VoiceChannelShareStopRequested{});
  } else if (key == QLatin1String("voice-bar-mute")) {
    send(VoiceChannelMuteToggled{});
  } else if (key == QLatin1String("voice-bar-deafen")) {
    send(VoiceChannelDeafenToggled{});
  } else if (key == QLatin1String("voice-bar-camera-off")) {
    send(VoiceChannelCameraToggled{});
  }
}

}  // namespace ravok::voice
