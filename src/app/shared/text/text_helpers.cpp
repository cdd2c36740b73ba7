/*
 * Folds and upper-cases text, formats dates, times and durations, and splits text into words and
 * grapheme clusters. The date functions share one helper and differ only in their pattern. The
 * white-space set exists twice, as a regex class body and as the test that words uses; both must
 * list the same characters, or patterns and word splitting would disagree.
 */
#include "shared/text/text_helpers.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include "l10n/language_code.h"

namespace ravok::text {

// The result can be shorter than the input, which may hold a U+0307 of its own, so offsets in it
// must not be used on the original text.
QString foldForSearch(const QString& text) {
  // toLower maps "İ" to "i" + U+0307 and "I" to "i"; dropping the dot and reading "ı" as "i" makes
  // all four letters equal.
  QString folded = text.toLower();
  folded.remove(QChar(0x0307));
  folded.replace(QChar(0x0131), QLatin1Char('i'));
  return folded;
}

QString upperFor(const QString& text, const QString& locale) {
  const QString language = l10n::currentLanguageCode(locale);
  if (language == QLatin1String("tr") || language == QLatin1String("az")) {
    QString turkish = text;
    // Done before toUpper, which ignores the locale and would turn "i" into "I"; "izmir" becomes
    // "İZMİR".
    turkish.replace(QLatin1Char('i'), QChar(0x0130));
    turkish.replace(QChar(0x0131), QLatin1Char('I'));
    return turkish.toUpper();
  }
  return text.toUpper();
}

namespace {

// The patterns name the full year with a lone "y"; QLocale reads that as a literal letter, so the
// formats below spell it "yyyy".
QString formatted(const QDateTime& when, const QString& locale, const QString& pattern) {
  return QLocale(locale).toString(when, pattern);
}

}  // namespace

QString shortDate(const QDateTime& when, const QString& locale) {
  return formatted(when, locale, QStringLiteral("d MMM yyyy"));
}

QString dayMonthYear(const QDateTime& when, const QString& locale) {
  return formatted(when, locale, QStringLiteral("d MMMM yyyy"));
}

QString dayMonth(const QDateTime& when, const QString& locale) {
  return formatted(when, locale, QStringLiteral("d MMMM"));
}

QString shortDayMonth(const QDateTime& when, const QString& locale, const QDateTime& now) {
  // Each year is read in the value's own time zone, without conversion, so both should be in the
  // same one.
  if (when.date().year() == now.date().year()) return formatted(when, locale, QStringLiteral("d MMM"));
  return shortDate(when, locale);
}

QString clockTime(const QDateTime& when, const QString& locale, bool use24HourClock) {
  // Converted here, unlike in the date functions, which format the value as given.
  const QDateTime local = when.toLocalTime();
  const QLocale language(locale);
  // The skeleton "Hm" is two-digit 24-hour hours; "jm" is the locale's own short time.
  const QString pattern = use24HourClock ? QStringLiteral("HH:mm") : language.timeFormat(QLocale::ShortFormat);
  return language.toString(local, pattern);
}

QString formatDuration(std::chrono::microseconds duration) {
  const qint64 micros = duration.count();
  if (micros < 0) return QStringLiteral("0:00");
  // Minutes are the total, not the rest after hours: 3,661 seconds give 61 minutes, 1 second and 1
  // hour, written "1:01:01". Fractions are cut off, so 9.9 seconds show "0:09".
  const qint64 minutes = micros / 60'000'000;
  const qint64 seconds = micros / 1'000'000 - 60 * minutes;
  const qint64 hours = micros / 3'600'000'000;
  const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours == 0) return QStringLiteral("%1:%2").arg(minutes).arg(ss);
  return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes - 60 * hours, 2, 10, QLatin1Char('0')).arg(ss);
}

const QString& whiteSpaceClass() {
  // Has no brackets, so that a pattern can put it inside its own class, negated or with more
  // characters.
  static const QString cls = QStringLiteral(
      "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
  return cls;
}

bool isWhiteSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

QStringList words(const QString& text) {
  QStringList out;
  qsizetype start = -1;
  // Runs one step past the end, which counts as white space and closes the last word; the size
  // test comes first so that text[i] is not read there.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || isWhiteSpace(text[i]);
    if (space && start >= 0) {
      out << text.mid(start, i - start);
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return out;
}

QList<qsizetype> graphemeStarts(const QString& text) {
  QList<qsizetype> starts;
  if (text.isEmpty()) return starts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // The finder also reports the end of the text as a boundary, then -1; the size test drops that
  // end, so "ab" gives 0 and 1.
  for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary()) starts.append(at);
  return starts;
}

int graphemeCount(const QString& text) { return static_cast<int>(graphemeStarts(text).size()); }

}  // namespace ravok::text
