/*
 * Builds the time line of a message and measures it as a single line.
 */
#include "shared/design/thread/message_time.h"

#include <QFontMetricsF>

#include "shared/text/text_helpers.h"

namespace ravok::design {

QString messageTimeText(const std::optional<QDateTime>& time, const QString& locale, bool use24HourClock,
                        const QString& suffix) {
  const QString clock = time ? text::clockTime(*time, locale, use24HourClock) : QString();
  if (suffix.isEmpty()) return clock;
  // "14:05" and "edited" give "14:05 edited"; without a time the suffix stands alone, with no
  // leading space.
  return clock.isEmpty() ? suffix : clock + u' ' + suffix;
}

QSizeF measureMessageTime(const QString& text, QFont font, bool boldText) {
  // `font` is a copy, so the caller's keeps its weight.
  if (boldText) font.setWeight(QFont::Bold);
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

}  // namespace ravok::design
