/*
 * Turns voice channel state into what is shown for it: the reason a join was refused, and who else
 * shares a screen. The functions work only from their arguments, and the two that return text look
 * it up by key.
 */
#include "shared/voice/voice_lines.h"

#include <algorithm>

namespace ravok::voice {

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
  // Shared by failed and by any value outside the listed cases.
  return texts.text("voiceRefusalFailed");
}

bool anyoneSharing(const QList<sync::VoiceOccupant>& occupants) {
  return std::any_of(occupants.begin(), occupants.end(), [](const sync::VoiceOccupant& o) { return o.isSharing; });
}

std::optional<QString> sharingByOthersLine(const l10n::AppLocalizations& texts,
                                           const QList<sync::VoiceOccupant>& occupants,
                                           const std::optional<QString>& selfUserId) {
  QList<const sync::VoiceOccupant*> others;
  for (const sync::VoiceOccupant& occupant : occupants) {
    // An absent selfUserId equals no occupant's id, so every sharer counts. Two sharers with self
    // among them leave a single name; three leave the count 2.
    if (occupant.isSharing && occupant.userId != selfUserId) others << &occupant;
  }
  if (others.isEmpty()) return std::nullopt;
  if (others.size() > 1) return texts.text("voiceSharingMany").arg(others.size());
  return texts.text("voiceSharingOne").arg(others.first()->nameIn(texts));
}

}  // namespace ravok::voice
