#pragma once
// Who is in a voice channel, as the rows under a voice channel and the join sheet list them: the
// rows shown (all, or the first few and a row that counts the rest), each with its marks and its
// spoken label. Mute and deafen state is only known from the live room, so it shows only while
// the user is in that channel (then the own row follows the user's own voice state), as does the
// ring of who speaks; camera, sharing, a moderator's mute and the user's own local mute show always.
//
// Pure functions; main thread. Names are plain text.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "core/calls/room_presence.h"
#include "core/sync/voice_presence.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

struct VoiceRosterInput {
  QList<sync::VoiceOccupant> occupants;  // in the presence store's order
  // The live room's presence, given only while the user is in this channel.
  std::optional<calls::RoomPresence> presence = {};
  std::optional<QString> selfUserId = {};
  bool selfMuted = false;
  bool selfDeafened = false;
  QSet<QString> mutedForMe = {};
  std::optional<int> rowLimit = {};  // none shows all
};

struct VoiceRosterRow {
  sync::VoiceOccupant occupant;
  bool deafened = false;
  bool micOff = false;  // never together with deafened
  bool mutedForMe = false;
  bool self = false;
  QString label;  // what assistive technology reads
};

struct VoiceRoster {
  QList<VoiceRosterRow> rows;
  int hidden = 0;  // occupants beyond the rows, counted by the overflow row
};

VoiceRoster voiceRoster(const l10n::AppLocalizations& texts, const VoiceRosterInput& input);

QString rowLabel(const l10n::AppLocalizations& texts, const sync::VoiceOccupant& occupant, bool deafened, bool micOff,
                 bool mutedForMe);
QString moreLabel(const l10n::AppLocalizations& texts, int n);

// Whether the ring around the row's face is lit: while the room hears that person (the own row:
// while the own participant speaks), never for someone a moderator muted or the user muted for
// themselves, nor for the own row while the user's microphone is muted.
bool ringLit(const VoiceRosterRow& row, const calls::RoomPresence& presence, bool selfMuted);

}  // namespace ravok::servers
