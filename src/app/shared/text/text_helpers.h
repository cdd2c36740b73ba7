#pragma once
// Small pure text functions that every list filter, label and message row shares, so that they
// behave the same in English and Turkish: search folding, upper-casing with the Turkish rules, the
// app's fixed date, time and duration formats, and the white-space and word classes that the
// app's text patterns use (those of the patterns as written, not the regex engine's defaults).
//
// Pure and thread-safe. Offsets are UTF-16 code units.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>

namespace ravok::text {

// Lower-cased, every combining dot above (U+0307) removed and every dotless i (U+0131) read as
// "i": "İstanbul", "ISTANBUL" and "ıstanbul" all fold to "istanbul". Searches compare folded
// query with folded candidate.
QString foldForSearch(const QString& text);

// Upper-cased; for Turkish and Azerbaijani (the canonical language of `locale`) "i" becomes "İ"
// and "ı" becomes "I" first.
QString upperFor(const QString& text, const QString& locale);

// "9 Jan 2025" (day, short month, year) in the language of `locale` ("en", "tr").
QString shortDate(const QDateTime& when, const QString& locale);
// "9 January 2025".
QString dayMonthYear(const QDateTime& when, const QString& locale);
// "9 January".
QString dayMonth(const QDateTime& when, const QString& locale);
// "9 Jan" within the calendar year of `now`, else shortDate.
QString shortDayMonth(const QDateTime& when, const QString& locale, const QDateTime& now);
// Hours and minutes of `when` in local time: 24-hour when `use24HourClock` (the system's choice,
// passed in), else in the locale's preferred hour form ("2:05 PM" in English, "14:05" in Turkish).
QString clockTime(const QDateTime& when, const QString& locale, bool use24HourClock);

// "0:09", "59:59", "1:00:00", "12:05:09"; a negative duration gives "0:00".
QString formatDuration(std::chrono::microseconds duration);

// The white space of the app's patterns (\s of the patterns as written: Unicode spaces, line
// ends and the byte-order mark), as a regex character class body and as a test.
const QString& whiteSpaceClass();
bool isWhiteSpace(QChar c);
// Word characters of the patterns' \w and \b: ASCII letters, digits and "_".
bool isWordChar(QChar c);
// Non-empty words of `text` split on runs of white space.
QStringList words(const QString& text);

// Where the extended grapheme clusters of `text` start (a family emoji joined by zero-width
// joiners, a flag of two regional indicators and a letter with its marks are one each), in order;
// empty for an empty text.
QList<qsizetype> graphemeStarts(const QString& text);
int graphemeCount(const QString& text);

}  // namespace ravok::text
