/*
 * Works out which rows a voice channel shows and which marks each one carries, keeping no state
 * between calls. The marks are settled first and the spoken label is built from them, so the two
 * agree. The ring is decided separately, so it can be asked again for rows that are already built.
 */
#include "features/servers/views/voice_roster.h"

#include <QStringList>

namespace ravok::servers {

VoiceRoster voiceRoster(const l10n::AppLocalizations& texts, const VoiceRosterInput& input) {
  VoiceRoster out;
  const qsizetype count = input.occupants.size();
  // A limit equal to the count hides nobody: with a limit of 8, 8 occupants give 8 rows and 0
  // hidden, and 11 give 8 rows and 3 hidden.
  const qsizetype shown = input.rowLimit && count > *input.rowLimit ? *input.rowLimit : count;
  out.hidden = int(count - shown);
  for (qsizetype i = 0; i < shown; ++i) {
    const sync::VoiceOccupant& o = input.occupants[i];
    VoiceRosterRow row;
    row.occupant = o;
    row.self = input.selfUserId && *input.selfUserId == o.userId;
    if (input.presence) {
      row.deafened = row.self ? input.selfDeafened : input.presence->isDeafened(o.userId);
      // A moderator's mute has its own mark, and deafened already says the mic is off.
      if (!o.serverMuted && !row.deafened) row.micOff = row.self ? input.selfMuted : input.presence->isMuted(o.userId);
    }
    row.mutedForMe = input.mutedForMe.contains(o.userId);
    row.label = rowLabel(texts, o, row.deafened, row.micOff, row.mutedForMe);
    out.rows.append(std::move(row));
  }
  return out;
}

QString rowLabel(const l10n::AppLocalizations& texts, const sync::VoiceOccupant& occupant, bool deafened, bool micOff,
                 bool mutedForMe) {
  QStringList parts{occupant.nameIn(texts)};
  if (occupant.isBot) parts << QStringLiteral("BOT");
  if (occupant.isSharing) parts << texts.text("voiceRosterSharing");
  if (occupant.cameraOn) parts << texts.text("voiceRosterCamera");
  // Deafened wins if a caller passes both flags, so the label names one of them.
  if (deafened) {
    parts << texts.text("voiceRosterDeafened");
  } else if (micOff) {
    parts << texts.text("voiceRosterMuted");
  }
  if (occupant.serverMuted) parts << texts.text("voiceRosterModeratorMuted");
  if (mutedForMe) parts << texts.text("voiceRosterMutedForYou");
  return parts.join(QStringLiteral(", "));
}

QString moreLabel(const l10n::AppLocalizations& texts, int n) { return texts.text("voiceRosterMore").arg(n); }

bool ringLit(const VoiceRosterRow& row, const calls::RoomPresence& presence, bool selfMuted) {
  // The user's own mute is passed in because `micOff` cannot stand for it: that flag stays false
  // on a deafened or moderator-muted row.
  if (row.occupant.serverMuted || row.mutedForMe || (row.self && selfMuted)) return false;
  return row.self ? presence.selfSpeaking : presence.isHeard(row.occupant.userId);
}

}  // namespace ravok::servers
