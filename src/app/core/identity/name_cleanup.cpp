/*
 * Filters typed text one code point at a time, then trims it, folds white space in one-line fields
 * and checks the length. The public cleaners share one routine and differ only in its limits.
 * Refusal is a flag beside the text, so cleaning runs to the end either way.
 */
#include "core/identity/name_cleanup.h"

#include <QRegularExpression>

namespace ravok::identity {
namespace {

bool invisible(char32_t c) {
  return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

CleanedText clean(const QString& input, bool newlinesAllowed, qsizetype maximum) {
  CleanedText out;
  QString kept;
  kept.reserve(input.size());
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar unit = input.at(i);
    char32_t c = unit.unicode();
    qsizetype width = 1;
    // A surrogate pair is judged and skipped as one unit; a lone surrogate counts as a single
    // character.
    if (unit.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(unit, input.at(i + 1));
      width = 2;
    }
    if (invisible(c)) {
      i += width - 1;
      continue;
    }
    // Even a bio keeps only the line feed: "a\tb" becomes "ab" and is refused.
    if (control(c) && !(c == 0x0A && newlinesAllowed)) {
      out.refused = true;
      i += width - 1;
      continue;
    }
    kept.append(input.mid(i, width));
    i += width - 1;
  }
  kept = kept.trimmed();
  if (!newlinesAllowed) {
    static const QRegularExpression runs(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    kept.replace(runs, QStringLiteral(" "));
  }
  // Measured after cleaning, so surrounding blanks and invisible characters do not use up the
  // limit.
  if (codePointCount(kept) > maximum) out.refused = true;
  out.text = kept;
  return out;
}

}  // namespace

qsizetype codePointCount(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

CleanedText cleanDisplayName(const QString& input) { return clean(input, false, 32); }
CleanedText cleanBio(const QString& input) { return clean(input, true, 190); }
CleanedText cleanAskReason(const QString& input) { return clean(input, false, 100); }

}  // namespace ravok::identity
