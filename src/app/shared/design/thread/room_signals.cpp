/*
 * Picks the localized wording for each kind of room and works out whether white ink suits the live
 * badge's ground.
 */
#include "shared/design/thread/room_signals.h"

#include <cmath>

namespace ravok::design {

QString roomGlyphLabel(const l10n::AppLocalizations& texts, RoomKind kind) {
  return texts.text(kind == RoomKind::text ? "roomCommunity" : "roomEncrypted");
}

QString roomThreadLine(const l10n::AppLocalizations& texts, RoomKind kind, bool enterSends) {
  switch (kind) {
    case RoomKind::text:
      return texts.text(enterSends ? "roomCommunityLineClick" : "roomCommunityLineTap");
    case RoomKind::secret:
      return texts.text("roomSecretLine");
    case RoomKind::directOrGroup:
      break;
  }
  return texts.text("roomChatLine");
}

QString roomBotReadsLine(const l10n::AppLocalizations& texts, const QString& label) {
  return texts.text("roomBotReadsEverything").arg(label);
}

// Each channel is scaled to 0..1 and made linear before weighting, so black gives 0 and white
// gives 1.
double relativeLuminance(QRgb color) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
}

// Pure red has L = 0.2126, and 0.2626² is about 0.069, so its ink is white; pure green gives
// 0.7652², about 0.586, so it is not.
bool liveBadgeInkIsWhite(QRgb ground) {
  const double l = relativeLuminance(ground) + 0.05;
  return l * l <= 0.15;
}

}  // namespace ravok::design
