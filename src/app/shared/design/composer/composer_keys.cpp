/*
 * Decides key routing, padding and placeholder from values passed in, keeping no state. The
 * routing only names a destination; the caller runs the callbacks and handles what they answer.
 */
#include "shared/design/composer/composer_keys.h"

#include <QFontMetricsF>
#include <algorithm>

namespace ravok::design {

ComposerKeyRoute routeComposerKey(const ComposerKeyEvent& event, const ComposerKeyContext& context) {
  // Holding Enter therefore routes to send once, on the first press; its repeats and release go to
  // the field.
  if (!event.pressed || event.autoRepeat) return ComposerKeyRoute::field;
  switch (event.key) {
    case Qt::Key_Escape:
      return context.hasEscape ? ComposerKeyRoute::escape : ComposerKeyRoute::field;
    case Qt::Key_Up:
      return context.hasEditLast && context.fieldEmpty ? ComposerKeyRoute::editLast : ComposerKeyRoute::field;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!context.enterSends || event.modifiers.testFlag(Qt::ShiftModifier) || event.composing) {
        return ComposerKeyRoute::field;
      }
      return ComposerKeyRoute::send;
    default:
      return ComposerKeyRoute::field;
  }
}

qreal composerVerticalPadding(qreal fontSize, qreal lineHeightFactor, qreal textScale, bool paddedTapTargets) {
  const qreal target = paddedTapTargets ? 48 : 36;
  // The floor matters for large text: 14 px at scale 2 and factor 1.5 is 42 high, so (36 - 42) / 2
  // = -3 becomes 4.
  return std::max<qreal>(4, (target - fontSize * textScale * lineHeightFactor) / 2);
}

QString composerPlaceholder(const QString& hint, const QStringList& shorterHints, const QFont& font, qreal width) {
  if (shorterHints.isEmpty()) return hint;
  const QFontMetricsF metrics(font);
  QStringList candidates{hint};
  candidates += shorterHints;
  for (const QString& candidate : candidates) {
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  // The list holds at least the hint, so there is a last entry to return.
  return candidates.constLast();
}

bool enterSendsFor() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
  return true;
#else
  return false;
#endif
}

}  // namespace ravok::design
