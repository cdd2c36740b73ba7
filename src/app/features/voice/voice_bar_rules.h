#pragma once
// What the voice bar and the rail's voice return mark show of the voice state, as pure functions:
// the tint, the glyph, the title and detail line, the controls in their order with their keys and
// whether they act, what a press on the bar does, and the mark's tooltip and spoken label.
//
// Pure functions of values; main thread (the texts).

#include <QList>
#include <QString>
#include <optional>

#include "features/voice/bloc/voice_channel_events.h"
#include "features/voice/bloc/voice_channel_state.h"
#include "l10n/app_localizations.h"
#include "shared/design/widgets/pane_rules.h"

namespace ravok::voice {

enum class VoiceBarPlacement { strip, column };
using design::FurnitureTone;
enum class VoiceBarDoor { none, rejoin, openRoom };

// What the bar reads besides the state.
struct VoiceBarInputs {
  bool anyoneSharing = false;
  std::optional<QString> othersSharingLine;
  // Windows, macOS and Linux say "click".
  bool desktopPlatform = true;
};

struct VoiceBarControl {
  QString key;
  QString glyph;
  QString label;
  FurnitureTone tone = FurnitureTone::plain;
  double iconScale = 1.0;
  bool acts = false;
  bool withDevicePicker = false;
  bool withPushToTalkCaption = false;
  bool operator==(const VoiceBarControl&) const = default;
};

struct VoiceBarFace {
  // The warning tint (a lost or closed channel, or the own share), else the accent tint.
  bool warns = false;
  bool live = false;
  QString glyph;
  QString title;
  QString detail;
  VoiceBarDoor door = VoiceBarDoor::none;
  QString doorHint;
  QList<VoiceBarControl> controls;
  VoiceBarControl leave;
  bool operator==(const VoiceBarFace&) const = default;
};

bool voiceBarClosed(const VoiceChannelState& s);
// Lost and not being rejoined.
bool voiceBarLost(const VoiceChannelState& s);

VoiceBarFace voiceBarFace(const l10n::AppLocalizations& texts, const VoiceChannelState& s, const VoiceBarInputs& in);
// The rejoin of a lost channel (bar and mark): the same channel and names, no mute or deafen wish.
VoiceChannelJoinRequested voiceRejoinOf(const VoiceChannelState& s);

struct VoiceMarkFace {
  bool warns = false;
  bool live = false;
  QString glyph;
  QString tooltip;
  QString spokenLabel;
  bool isButton = true;
  bool operator==(const VoiceMarkFace&) const = default;
};
VoiceMarkFace voiceMarkFace(const l10n::AppLocalizations& texts, const VoiceChannelState& s,
                            const std::optional<QString>& serverName, bool anyoneSharing, bool desktopPlatform = true);

}  // namespace ravok::voice
