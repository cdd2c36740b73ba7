#pragma once
// The app's colour tokens: one closed set of colours, avatar colour lists, shadows and the scrim,
// in a light and a dark set. Screens draw only with these. `lerp` blends two sets channel by
// channel for the 200 ms theme change.
//
// Immutable values; the two sets are created once and may be read from any thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QList>
#include <QMetaType>

namespace ravok::design {

// One shadow of a shadow list: colour, offset, blur and spread in logical pixels.
struct Shadow {
  Q_GADGET
  QML_VALUE_TYPE(designShadow)
  Q_PROPERTY(QColor color READ qColor CONSTANT FINAL)
  Q_PROPERTY(qreal offsetX MEMBER offsetX CONSTANT FINAL)
  Q_PROPERTY(qreal offsetY MEMBER offsetY CONSTANT FINAL)
  Q_PROPERTY(qreal blur MEMBER blur CONSTANT FINAL)
  Q_PROPERTY(qreal spread MEMBER spread CONSTANT FINAL)

 public:
  QRgb color = 0;
  qreal offsetX = 0;
  qreal offsetY = 0;
  qreal blur = 0;
  qreal spread = 0;

  QColor qColor() const { return QColor::fromRgba(color); }
  bool operator==(const Shadow&) const = default;
};

// The single colour tokens, in table order (the lists sit between onBadge and scrim).
// clang-format off
#define RAVOK_DESIGN_COLOR_TOKENS(X)                                                                      \
  X(canvas) X(surface) X(raised) X(hover) X(line) X(ink) X(inkSoft) X(inkFaint) X(accent) X(accentHover)  \
  X(accentSoft) X(onAccent) X(accentInk) X(bubbleMine) X(bubbleMineInk) X(bubbleTheirs) X(bubbleTheirsInk) \
  X(clear) X(positive) X(caution) X(cautionSoft) X(cautionInk) X(danger) X(dangerSoft) X(dangerInk)      \
  X(mentionSoft) X(mentionInk) X(tagSoft) X(tagInk) X(badge) X(onBadge) X(initialsGround) X(initialsInk)  \
  X(scrim)
// clang-format on

struct DesignColors {
#define RAVOK_DECLARE_TOKEN(name) QRgb name = 0;
  RAVOK_DESIGN_COLOR_TOKENS(RAVOK_DECLARE_TOKEN)
#undef RAVOK_DECLARE_TOKEN
  // Five each, chosen by the hash of a name (groundIndexOf); inks in the grounds' order.
  QList<QRgb> avatarGrounds;
  QList<QRgb> avatarInks;
  QList<Shadow> shadowLow;
  QList<Shadow> shadowMid;
  QList<Shadow> shadowHigh;

  static const DesignColors& light();
  static const DesignColors& dark();

  // The set carried by a theme, or the light set when it carries none.
  static const DesignColors& of(const DesignColors* extension) { return extension ? *extension : light(); }

  // Between this set (t = 0) and `other` (t = 1): every colour channel, avatar entry (as many as
  // the shorter list has) and shadow value interpolated linearly; a shadow only one list has fades
  // in or out. Without `other`, this set; at the ends exactly this set or `other`.
  DesignColors lerp(const DesignColors* other, double t) const;

  bool operator==(const DesignColors&) const = default;
};

// Channel-wise linear blend of two ARGB colours.
QRgb lerpColor(QRgb a, QRgb b, double t);

}  // namespace ravok::design
