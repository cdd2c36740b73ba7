/*
 * Holds one DesignColors set and shows its entries to QML as read-only properties that share a
 * single notify signal. The getters convert the stored packed values on each read, so nothing is
 * cached and no token can lag behind the set. A new set comes in through assign(), which replaces
 * the old one and then emits changed(), and bindings answer by reading the getters again. AppTheme
 * creates the object as its child and calls assign() for the frames of a blend and for its end.
 */
#pragma once
// The colour tokens as QML reads them: `AppTheme.colors.ink`. Every token follows the theme's
// current set, which changes in one step (changed()) on every frame of a theme blend.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>

#include "shared/design/tokens/design_colors.h"

namespace ravok::design {

// QML can read this type but not create it, since an instance made there would have no theme to
// feed it. A new token needs a field in DesignColors, a getter and a property with NOTIFY changed;
// without the notify part a binding would keep the colour it read first.
class ThemeColors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("AppTheme.colors")
  Q_PROPERTY(QColor canvas READ canvas NOTIFY changed FINAL)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed FINAL)
  Q_PROPERTY(QColor raised READ raised NOTIFY changed FINAL)
  Q_PROPERTY(QColor hover READ hover NOTIFY changed FINAL)
  Q_PROPERTY(QColor line READ line NOTIFY changed FINAL)
  Q_PROPERTY(QColor ink READ ink NOTIFY changed FINAL)
  Q_PROPERTY(QColor inkSoft READ inkSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor inkFaint READ inkFaint NOTIFY changed FINAL)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed FINAL)
  Q_PROPERTY(QColor accentHover READ accentHover NOTIFY changed FINAL)
  Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed FINAL)
  Q_PROPERTY(QColor accentInk READ accentInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor bubbleMine READ bubbleMine NOTIFY changed FINAL)
  Q_PROPERTY(QColor bubbleMineInk READ bubbleMineInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor bubbleTheirs READ bubbleTheirs NOTIFY changed FINAL)
  Q_PROPERTY(QColor bubbleTheirsInk READ bubbleTheirsInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor clear READ clear NOTIFY changed FINAL)
  Q_PROPERTY(QColor positive READ positive NOTIFY changed FINAL)
  Q_PROPERTY(QColor caution READ caution NOTIFY changed FINAL)
  Q_PROPERTY(QColor cautionSoft READ cautionSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor cautionInk READ cautionInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor danger READ danger NOTIFY changed FINAL)
  Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor dangerInk READ dangerInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor mentionSoft READ mentionSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor mentionInk READ mentionInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor tagSoft READ tagSoft NOTIFY changed FINAL)
  Q_PROPERTY(QColor tagInk READ tagInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor badge READ badge NOTIFY changed FINAL)
  Q_PROPERTY(QColor onBadge READ onBadge NOTIFY changed FINAL)
  Q_PROPERTY(QColor initialsGround READ initialsGround NOTIFY changed FINAL)
  Q_PROPERTY(QColor initialsInk READ initialsInk NOTIFY changed FINAL)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed FINAL)
  Q_PROPERTY(QList<QColor> avatarGrounds READ avatarGrounds NOTIFY changed FINAL)
  Q_PROPERTY(QList<QColor> avatarInks READ avatarInks NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList shadowLow READ shadowLow NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList shadowMid READ shadowMid NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList shadowHigh READ shadowHigh NOTIFY changed FINAL)

 public:
  // Copies the set. AppTheme passes the light one, which matches its dark flag starting as false.
  explicit ThemeColors(const DesignColors& set, QObject* parent = nullptr) : QObject(parent), set_(set) {}

  // A reference to the live member, so the next assign() changes what it shows. A caller that
  // needs the colours of this moment must copy them, as AppTheme::setDark() does for the start of
  // a blend.
  const DesignColors& set() const { return set_; }
  // Signals changed() when `set` differs from the current one.
  void assign(const DesignColors& set);

  // fromRgba() keeps the alpha byte, which QColor's constructor from a QRgb ignores: 0x80FF0000
  // stays a red with alpha 128 instead of turning opaque. The colour getters below rely on the
  // same call.
  QColor canvas() const { return QColor::fromRgba(set_.canvas); }
  QColor surface() const { return QColor::fromRgba(set_.surface); }
  QColor raised() const { return QColor::fromRgba(set_.raised); }
  QColor hover() const { return QColor::fromRgba(set_.hover); }
  QColor line() const { return QColor::fromRgba(set_.line); }
  QColor ink() const { return QColor::fromRgba(set_.ink); }
  QColor inkSoft() const { return QColor::fromRgba(set_.inkSoft); }
  QColor inkFaint() const { return QColor::fromRgba(set_.inkFaint); }
  QColor accent() const { return QColor::fromRgba(set_.accent); }
  QColor accentHover() const { return QColor::fromRgba(set_.accentHover); }
  QColor accentSoft() const { return QColor::fromRgba(set_.accentSoft); }
  QColor onAccent() const { return QColor::fromRgba(set_.onAccent); }
  QColor accentInk() const { return QColor::fromRgba(set_.accentInk); }
  QColor bubbleMine() const { return QColor::fromRgba(set_.bubbleMine); }
  QColor bubbleMineInk() const { return QColor::fromRgba(set_.bubbleMineInk); }
  QColor bubbleTheirs() const { return QColor::fromRgba(set_.bubbleTheirs); }
  QColor bubbleTheirsInk() const { return QColor::fromRgba(set_.bubbleTheirsInk); }
  QColor clear() const { return QColor::fromRgba(set_.clear); }
  QColor positive() const { return QColor::fromRgba(set_.positive); }
  QColor caution() const { return QColor::fromRgba(set_.caution); }
  QColor cautionSoft() const { return QColor::fromRgba(set_.cautionSoft); }
  QColor cautionInk() const { return QColor::fromRgba(set_.cautionInk); }
  QColor danger() const { return QColor::fromRgba(set_.danger); }
  QColor dangerSoft() const { return QColor::fromRgba(set_.dangerSoft); }
  QColor dangerInk() const { return QColor::fromRgba(set_.dangerInk); }
  QColor mentionSoft() const { return QColor::fromRgba(set_.mentionSoft); }
  QColor mentionInk() const { return QColor::fromRgba(set_.mentionInk); }
  QColor tagSoft() const { return QColor::fromRgba(set_.tagSoft); }
  QColor tagInk() const { return QColor::fromRgba(set_.tagInk); }
  QColor badge() const { return QColor::fromRgba(set_.badge); }
  QColor onBadge() const { return QColor::fromRgba(set_.onBadge); }
  QColor initialsGround() const { return QColor::fromRgba(set_.initialsGround); }
  QColor initialsInk() const { return QColor::fromRgba(set_.initialsInk); }
  QColor scrim() const { return QColor::fromRgba(set_.scrim); }
  // Converts the whole list on each read; avatarGround() converts just the entry asked for.
  QList<QColor> avatarGrounds() const { return colorList(set_.avatarGrounds); }
  QList<QColor> avatarInks() const { return colorList(set_.avatarInks); }
  // Shadows travel as a list of QVariants, one for each Shadow and in the same order, built anew
  // on each read.
  QVariantList shadowLow() const { return shadowList(set_.shadowLow); }
  QVariantList shadowMid() const { return shadowList(set_.shadowMid); }
  QVariantList shadowHigh() const { return shadowList(set_.shadowHigh); }

  // The avatar ground and letter colour at `index` (0 to 4; outside, the first).
  Q_INVOKABLE QColor avatarGround(int index) const;
  // A method call gives a QML binding nothing to watch. A binding that must follow a theme switch
  // also has to read a notifying property, such as avatarInks.
  Q_INVOKABLE QColor avatarInk(int index) const;

 signals:
  // Emitted after the set is replaced, so a handler sees the new value of every token. A 200 ms
  // blend with 10 ms frames can emit it about 20 times, so handlers should stay cheap.
  void changed();

 private:
  // Keeps order and length, so a position in the QML list is the same position in the token's
  // list.
  static QList<QColor> colorList(const QList<QRgb>& list);
  static QVariantList shadowList(const QList<Shadow>& list);

  // During a blend this holds mixed colours that equal neither the light nor the dark set, so
  // AppTheme's dark flag, not a comparison of colours, tells which theme is on.
  DesignColors set_;
};

}  // namespace ravok::design
