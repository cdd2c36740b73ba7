#pragma once
// What tells a user what kind of room they are in and who can read it: the glyph label and thread
// line of each kind (the community line says "Click" where Enter sends, "Tap" elsewhere), the
// bots' lines of the community sheet, and the live badge's ink by the luminance of its ground.
// Bot labels are the bots' own names: views show them as plain text.
//
// Pure; any thread.

#include <QRgb>
#include <QString>
#include <QStringList>

#include "l10n/app_localizations.h"

namespace ravok::design {

enum class RoomKind { text, secret, directOrGroup };

// The bots that read every message of a room; equal when the labels are, in order, so a view
// watching it redraws only when the list changes.
struct RoomBots {
  QStringList labels;
  bool operator==(const RoomBots&) const = default;
};

QString roomGlyphLabel(const l10n::AppLocalizations& texts, RoomKind kind);
QString roomThreadLine(const l10n::AppLocalizations& texts, RoomKind kind, bool enterSends);
// "<label> reads every message here. Its maker's computer gets them."
QString roomBotReadsLine(const l10n::AppLocalizations& texts, const QString& label);

// The relative luminance of an sRGB colour (alpha ignored).
double relativeLuminance(QRgb color);
// White ink on `ground` when it is dark: (L + 0.05)² at most 0.15.
bool liveBadgeInkIsWhite(QRgb ground);

}  // namespace ravok::design
