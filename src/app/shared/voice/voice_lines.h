#pragma once
// What the server screens and the voice screens both say of a voice channel: why a join was
// refused (the voice holder's refusals, worded for the join foot and the channel list), whether
// anyone in it shares a screen and the line that names who does.
//
// Pure functions; main thread (the texts).

#include <QList>
#include <QString>
#include <optional>

#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

enum class VoiceJoinRefusal { failed, full, gone, microphoneBlocked, noFrameEncryption, onCall };

// "Finish your call to join", "Full", "This channel is no longer here", "Could not connect — try
// again" and the two lines of builds that cannot encrypt or hear.
QString voiceRefusalLabel(const l10n::AppLocalizations& texts, VoiceJoinRefusal refusal);

// Any occupant carries the presence store's sharing flag.
bool anyoneSharing(const QList<sync::VoiceOccupant>& occupants);

// The sharers other than `selfUserId` (all of them without it): none; one by name ("Ada is
// sharing"); or how many ("3 people are sharing").
std::optional<QString> sharingByOthersLine(const l10n::AppLocalizations& texts,
                                           const QList<sync::VoiceOccupant>& occupants,
                                           const std::optional<QString>& selfUserId = std::nullopt);

}  // namespace ravok::voice
