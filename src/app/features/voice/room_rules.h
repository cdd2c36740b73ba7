#pragma once
// The voice room's rules as pure functions: what the control row shows (each control's glyph,
// label, tooltip, whether it acts and is highlighted, the lines under it), what the join foot says
// and whether its button acts, the header's subtitle, and of a tile: its spoken description, its
// tap hint and the marks along its name chip in their order.
//
// Pure functions of values; main thread (the texts).

#include <QString>
#include <QStringList>
#include <optional>

#include "core/roommedia/device_picks.h"
#include "core/roommedia/share_runner.h"
#include "features/voice/bloc/voice_channel_state.h"
#include "features/voice/room_tiles.h"
#include "l10n/app_localizations.h"

namespace ravok::voice {

inline constexpr int kRoomCapacity = 50;

struct ControlFace {
  QString glyph;
  QString label;
  QString tooltip;
  bool acts = false;
  bool highlighted = false;
  bool operator==(const ControlFace&) const = default;
};

struct ControlRowInputs {
  bool muted = false;
  bool serverMuted = false;
  bool deafened = false;
  bool cameraOn = false;
  bool cameraPending = false;
  std::optional<roommedia::CameraRefusal> cameraRefusal;
  std::optional<roommedia::ShareRefusal> shareRefusal;
  // The toggles act (in the channel); leave always does.
  bool togglesAct = false;
};

struct ControlRowFaces {
  ControlFace mute;
  ControlFace deafen;
  ControlFace camera;
  ControlFace leave;
  // The slot under the row while the camera starts or was refused; its text (empty while starting).
  bool cameraSlot = false;
  QString cameraRefusalLine;
  QString serverMutedLine;  // empty unless server-muted
  QString shareRefusalLine;
  bool operator==(const ControlRowFaces&) const = default;
};

ControlRowFaces controlRowFaces(const l10n::AppLocalizations& texts, const ControlRowInputs& in);

// The room's share refusal to explain under the row: on the desktop only a missing
// screen-recording permission at the room surface.
std::optional<roommedia::ShareRefusal> roomShareRefusal(const roommedia::LocalShareState& share);

struct JoinFoot {
  QString line;          // empty: none
  bool warning = false;  // the warning colour (else the secondary text colour)
  QString buttonLabel;
  bool buttonActs = true;
  bool operator==(const JoinFoot&) const = default;
};

JoinFoot joinFoot(const l10n::AppLocalizations& texts, const VoiceChannelState& state, const QString& channelId,
                  bool frameEncryption = true);

// "Voice channel · encrypted · 3 of 50", or "3 in channel" on a compact window.
QString roomSubtitle(const l10n::AppLocalizations& texts, int occupants, bool compact);

// What a screen reader says of a tile.
QString tileSpokenLabel(const l10n::AppLocalizations& texts, const RoomTile& tile, bool focused);
// The tap hint of a tappable tile: "Release" when focused, "Watch" when watchable, else "Focus".
QString tileHint(const l10n::AppLocalizations& texts, bool focused, bool watchable);

enum class TileMark { live, deafened, micOff, serverMuted, mutedForMe, speaking, focused };
// The marks along the name chip, in their order.
QList<TileMark> tileMarks(const RoomTile& tile, bool focused);

}  // namespace ravok::voice
