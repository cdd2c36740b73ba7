/*
 * Fills two fixed colour sets and computes the blends between them. DesignColors::lerp hands each
 * single token to lerpColor, the avatar lists to lerpList and the shadow lists to lerpShadows, and
 * all three end in the same per-channel rounding. Lists are matched by position, so the order of
 * avatar colours and shadows in the light set has to correspond to that in the dark set. A blend
 * is a new value; neither source set is changed.
 */
#include "shared/design/tokens/design_colors.h"

#include <algorithm>
#include <cmath>

namespace ravok::design {

const DesignColors& DesignColors::light() {
  // Built on the first call by the lambda; C++ makes this initialisation thread-safe, and the
  // returned reference stays valid until static objects are destroyed. A token left out here would
  // keep its default of 0, fully transparent.
  static const DesignColors set = [] {
    DesignColors c;
    c.canvas = 0xFFE4E7F5;
    c.surface = 0xFFF3F5FE;
    c.raised = 0xFFF3F5FE;
    // Translucent ink at alpha 0x0D (13 of 255), so it tints whatever lies below; the dark set
    // uses an opaque colour instead. Halfway through a blend the alpha is 134.
    c.hover = 0x0D292B31;
    c.line = 0xFFC9CDDD;
    c.ink = 0xFF292B31;
    c.inkSoft = 0xFF595D6C;
    c.inkFaint = 0xFF75798C;
    c.accent = 0xFF796CBF;
    c.accentHover = 0xFF5D5294;
    c.accentSoft = 0xFFDAD7FE;
    c.onAccent = 0xFFF3F5FE;
    c.accentInk = 0xFF5D5294;
    c.bubbleMine = 0xFFE7E5FE;
    c.bubbleMineInk = 0xFF292B31;
    c.bubbleTheirs = 0xFFF3F5FE;
    c.bubbleTheirsInk = 0xFF292B31;
    c.clear = 0x00000000;
    c.positive = 0xFF0E7059;
    c.caution = 0xFF975608;
    c.cautionSoft = 0xFFF7EEE0;
    c.cautionInk = 0xFF7A4606;
    c.danger = 0xFFA84550;
    c.dangerSoft = 0xFFF7E3E5;
    c.dangerInk = 0xFFA84550;
    c.mentionSoft = 0xFFE7E5FE;
    c.mentionInk = 0xFF5D5294;
    c.tagSoft = 0xFFCFD3E5;
    c.tagInk = 0xFF3F424D;
    c.badge = 0xFF5D5294;
    c.onBadge = 0xFFF3F5FE;
    // Ground i belongs with ink i, so both lists must keep the same length and order, here and in
    // the dark set.
    c.avatarGrounds = {0xFFB5ABFC, 0xFFD2CEFD, 0xFFD2CEFD, 0xFFCFD3E5, 0xFFB2B6CA};
    c.avatarInks = {0xFF423A6A, 0xFF423A6A, 0xFF423E5D, 0xFF3F424D, 0xFF3F424D};
    c.initialsGround = 0xFFCFD3E5;
    c.initialsInk = 0xFF3F424D;
    c.shadowLow = {{0x14292B31, 0, 1, 2, 0}};
    // Entry 0 blends into the dark ring, entry 1 into the dark drop shadow. The second pair shares
    // offset 6 and blur 18, so just its colour moves during a blend.
    c.shadowMid = {{0x1A292B31, 0, 1, 3, 0}, {0x0F292B31, 0, 6, 18, 0}};
    c.shadowHigh = {{0x26292B31, 0, 16, 40, 0}};
    c.scrim = 0x80292B31;
    return c;
  }();
  return set;
}

const DesignColors& DesignColors::dark() {
  static const DesignColors set = [] {
    DesignColors c;
    c.canvas = 0xFF262C38;
    c.surface = 0xFF303746;
    c.raised = 0xFF3A4252;
    c.hover = 0xFF303746;
    c.line = 0xFF48505F;
    c.ink = 0xFFE8ECF2;
    c.inkSoft = 0xFFB2BACA;
    c.inkFaint = 0xFF929BAC;
    c.accent = 0xFF8EA6F2;
    c.accentHover = 0xFF9FB3F4;
    c.accentSoft = 0xFF3D4761;
    c.onAccent = 0xFF262C38;
    c.accentInk = 0xFFCAD7FF;
    c.bubbleMine = 0xFF47526F;
    c.bubbleMineInk = 0xFFE8ECF2;
    c.bubbleTheirs = 0xFF303746;
    c.bubbleTheirsInk = 0xFFE8ECF2;
    c.clear = 0x00000000;
    c.positive = 0xFF4FDDB4;
    c.caution = 0xFFF4BE4E;
    c.cautionSoft = 0xFF534F47;
    c.cautionInk = 0xFFF4BE4E;
    c.danger = 0xFFDB8E94;
    c.dangerSoft = 0xFF564A57;
    c.dangerInk = 0xFFE8B6B9;
    c.mentionSoft = 0xFF4E5B7D;
    c.mentionInk = 0xFFCAD7FF;
    c.tagSoft = 0xFF505868;
    c.tagInk = 0xFFE8ECF2;
    c.badge = 0xFF8EA6F2;
    c.onBadge = 0xFF262C38;
    c.avatarGrounds = {0xFF47526F, 0xFF4E5B7D, 0xFF525A6F, 0xFF505868, 0xFF564A57};
    c.avatarInks = {0xFFCAD7FF, 0xFFCAD7FF, 0xFFCAD7FF, 0xFFE8ECF2, 0xFFE8B6B9};
    c.initialsGround = 0xFF505868;
    c.initialsInk = 0xFFE8ECF2;
    // A one-pixel ring in a light border colour; the higher levels add a black drop shadow.
    c.shadowLow = {{0xFF48505F, 0, 0, 0, 1}};
    c.shadowMid = {{0xFF626A7A, 0, 0, 0, 1}, {0x73000000, 0, 6, 18, 0}};
    c.shadowHigh = {{0xFF7D8594, 0, 0, 0, 1}, {0x8C000000, 0, 16, 40, 0}};
    c.scrim = 0x80292B31;
    return c;
  }();
  return set;
}

namespace {

// Rounds to the nearest step, halves away from zero: 228 to 38 at t = 0.25 is 180.5 and gives 181.
// The clamp keeps a t outside 0 to 1 from spilling into a neighbouring channel when the colour is
// packed.
int lerpChannel(int a, int b, double t) { return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255); }

double lerpValue(double a, double b, double t) { return a + (b - a) * t; }

Shadow lerpShadow(const Shadow& a, const Shadow& b, double t) {
  return {lerpColor(a.color, b.color, t), lerpValue(a.offsetX, b.offsetX, t), lerpValue(a.offsetY, b.offsetY, t),
          lerpValue(a.blur, b.blur, t), lerpValue(a.spread, b.spread, t)};
}

// A shadow that only one list has fades: colour, offset, blur and spread scaled towards nothing.
Shadow scaled(const Shadow& s, double factor) {
  // Only alpha is scaled; the colour bits are kept, so the shadow fades without darkening. At
  // factor 0.25 the alpha 0x8C (140) becomes 35, offset 16 becomes 4 and blur 40 becomes 10.
  const int alpha = std::clamp(static_cast<int>(std::lround(qAlpha(s.color) * factor)), 0, 255);
  return {(s.color & 0x00FFFFFFu) | (static_cast<QRgb>(alpha) << 24), s.offsetX * factor, s.offsetY * factor,
          s.blur * factor, s.spread * factor};
}

QList<Shadow> lerpShadows(const QList<Shadow>& a, const QList<Shadow>& b, double t) {
  QList<Shadow> out;
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) out.append(lerpShadow(a[i], b[i], t));
  // At most one of these two loops runs: extra entries of `a` fade out with 1 - t, extra entries
  // of `b` fade in with t.
  for (qsizetype i = common; i < a.size(); ++i) out.append(scaled(a[i], 1 - t));
  for (qsizetype i = common; i < b.size(); ++i) out.append(scaled(b[i], t));
  return out;
}

QList<QRgb> lerpList(const QList<QRgb>& a, const QList<QRgb>& b, double t) {
  QList<QRgb> out;
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) out.append(lerpColor(a[i], b[i], t));
  return out;
}

}  // namespace

QRgb lerpColor(QRgb a, QRgb b, double t) {
  return qRgba(lerpChannel(qRed(a), qRed(b), t), lerpChannel(qGreen(a), qGreen(b), t),
               lerpChannel(qBlue(a), qBlue(b), t), lerpChannel(qAlpha(a), qAlpha(b), t));
}

// The early returns also keep the ends equal under operator==. Blending light into dark at t = 0
// would otherwise leave shadowHigh with a second, invisible entry that the light set lacks.
DesignColors DesignColors::lerp(const DesignColors* other, double t) const {
  if (!other || t <= 0) return *this;
  if (t >= 1) return *other;
  DesignColors out;
// Expands once per entry of the token list, so a token added there is declared and blended without
// a change here. The avatar and shadow lists are outside that macro and need their own lines
// below.
#define RAVOK_LERP_TOKEN(name) out.name = lerpColor(name, other->name, t);
  RAVOK_DESIGN_COLOR_TOKENS(RAVOK_LERP_TOKEN)
#undef RAVOK_LERP_TOKEN
  out.avatarGrounds = lerpList(avatarGrounds, other->avatarGrounds, t);
  out.avatarInks = lerpList(avatarInks, other->avatarInks, t);
  out.shadowLow = lerpShadows(shadowLow, other->shadowLow, t);
  out.shadowMid = lerpShadows(shadowMid, other->shadowMid, t);
  out.shadowHigh = lerpShadows(shadowHigh, other->shadowHigh, t);
  return out;
}

}  // namespace ravok::design
