/*
 * Derives the text and colour index of a face without a picture, from its name alone.
 */
#include "shared/design/faces/initials.h"

#include <QTextBoundaryFinder>

#include "shared/text/text_helpers.h"

namespace ravok::design {

namespace {
QString firstGrapheme(const QString& word) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? word.left(end) : word;
}
}  // namespace

QString initialsOf(const QString& name, const QString& locale) {
  const QStringList words = text::words(name);
  if (words.isEmpty()) return QStringLiteral("?");
  QString initials = firstGrapheme(words[0]);
  if (words.size() > 1) initials += firstGrapheme(words[1]);
  return text::upperFor(initials, locale);
}

int groundIndexOf(const QString& name) {
  qint64 h = 0;
  // The mask keeps h within 31 bits, so the result is never negative. "AB" gives 65, then 65 * 31
  // + 66 = 2081, and 2081 mod 5 is index 1.
  for (const QChar unit : name) h = (h * 31 + unit.unicode()) & 0x7FFFFFFF;
  return static_cast<int>(h % 5);
}

}  // namespace ravok::design
