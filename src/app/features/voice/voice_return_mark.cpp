/*
 * Keeps the rail mark's face in step with its sources and carries out a press on it. The voice
 * state, the server list, the presence roster and the language all lead to the same full rebuild,
 * which reads them afresh. Each source may be absent; without a voice holder the state reads as
 * out of any channel. A press goes by the state at that moment, not by the face last drawn.
 */
#include "features/voice/voice_return_mark.h"

#include "l10n/app_localizations.h"
#include "shared/design/composer/composer_keys.h"

namespace ravok::voice {

VoiceReturnMarkViewModel::VoiceReturnMarkViewModel(VoiceReturnMarkParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  if (parts_.bloc) connect(parts_.bloc, &VoiceChannelBloc::stateChanged, this, &VoiceReturnMarkViewModel::rebuild);
  if (parts_.serverList)
    connect(parts_.serverList, &StateHolderBase::stateChanged, this, &VoiceReturnMarkViewModel::rebuild);
  if (parts_.presence) roster_ = parts_.presence->rosterChanges([this](const QString&) { rebuild(); });
  if (parts_.translations) {
    connect(parts_.translations, &l10n::Translations::changed, this, &VoiceReturnMarkViewModel::rebuild);
  }
  rebuild();
}

VoiceChannelState VoiceReturnMarkViewModel::voiceState() const {
  return parts_.bloc ? parts_.bloc->state() : VoiceChannelState::out();
}

bool VoiceReturnMarkViewModel::shown() const { return voiceState().showsBar(); }

std::optional<QString> VoiceReturnMarkViewModel::serverName() const {
  const VoiceChannelState s = voiceState();
  if (!s.serverId || !parts_.serverNameOf) return std::nullopt;
  return parts_.serverNameOf(*s.serverId);
}

void VoiceReturnMarkViewModel::rebuild() {
  const VoiceChannelState s = voiceState();
  const QString locale = parts_.translations ? parts_.translations->localeName() : QString();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  const bool sharing = parts_.presence && anyoneSharing(parts_.presence->occupantsOf(s.channelId.value_or(QString())));
  face_ = voiceMarkFace(texts, s, serverName(), sharing, design::enterSendsFor());
  // Sent even when the face is unchanged, because shown() reads the voice state directly and is
  // not part of the face.
  emit changed();
}

void VoiceReturnMarkViewModel::activate() {
  const VoiceChannelState s = voiceState();
  if (!s.showsBar() || voiceBarClosed(s)) return;
  if (voiceBarLost(s)) {
    if (parts_.bloc) parts_.bloc->add(voiceRejoinOf(s));
    return;
  }
  // An unlisted server skips only the reveal; opened still goes out.
  if (s.serverId && s.channelId && serverName() && parts_.reveal) parts_.reveal(*s.serverId, *s.channelId);
  emit opened();
}

}  // namespace ravok::voice
