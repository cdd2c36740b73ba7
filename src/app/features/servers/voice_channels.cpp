#include "features/servers/voice_channels.h"

namespace ravok::servers {

bool VoiceChannelView::isIn(const QString& id) const {
  const bool held = status == lifecycle::VoiceStatus::connecting || status == lifecycle::VoiceStatus::inChannel ||
                    status == lifecycle::VoiceStatus::lost;
  return held && channelId == id;
}

QString voiceRefusalLabel(const l10n::AppLocalizations& texts, VoiceJoinRefusal refusal) {
  switch (refusal) {
    case VoiceJoinRefusal::onCall:
      return texts.text("voiceRefusalOnCall");
    case VoiceJoinRefusal::full:
      return texts.text("voiceRefusalFull");
    case VoiceJoinRefusal::gone:
      return texts.text("voiceRefusalGone");
    case VoiceJoinRefusal::noFrameEncryption:
      return texts.text("voiceRefusalNoFrameEncryption");
    case VoiceJoinRefusal::microphoneBlocked:
      return texts.text("voiceRefusalMicrophoneBlocked");
    case VoiceJoinRefusal::failed:
      break;
  }
  return texts.text("voiceRefusalFailed");
}

std::optional<QString> sharingByOthersLine(const l10n::AppLocalizations& texts,
                                           const QList<sync::VoiceOccupant>& occupants) {
  QList<const sync::VoiceOccupant*> sharing;
  for (const sync::VoiceOccupant& occupant : occupants) {
    if (occupant.isSharing) sharing << &occupant;
  }
  if (sharing.isEmpty()) return std::nullopt;
  if (sharing.size() > 1) return texts.text("voiceSharingMany").arg(sharing.size());
  return texts.text("voiceSharingOne").arg(sharing.first()->nameIn(texts));
}

}  // namespace ravok::servers
