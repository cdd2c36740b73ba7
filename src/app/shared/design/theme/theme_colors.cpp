/*
 * Swaps the stored set with one signal for all tokens, and converts packed colours and shadows
 * into types that QML reads.
 */
#include "shared/design/theme/theme_colors.h"

namespace ravok::design {

void ThemeColors::assign(const DesignColors& set) {
  // An equal set sends no signal, which spares every bound item a new evaluation.
  if (set == set_) return;
  set_ = set;
  emit changed();
}

QColor ThemeColors::avatarGround(int index) const {
  const auto& list = set_.avatarGrounds;
  // Index -1 gives the first entry; an empty list gives transparent black instead of failing.
  return QColor::fromRgba(index >= 0 && index < list.size() ? list[index] : list.value(0));
}

QColor ThemeColors::avatarInk(int index) const {
  const auto& list = set_.avatarInks;
  return QColor::fromRgba(index >= 0 && index < list.size() ? list[index] : list.value(0));
}

QList<QColor> ThemeColors::colorList(const QList<QRgb>& list) {
  QList<QColor> out;
  for (QRgb c : list) out.append(QColor::fromRgba(c));
  return out;
}

QVariantList ThemeColors::shadowList(const QList<Shadow>& list) {
  QVariantList out;
  for (const Shadow& s : list) out.append(QVariant::fromValue(s));
  return out;
}

}  // namespace ravok::design
