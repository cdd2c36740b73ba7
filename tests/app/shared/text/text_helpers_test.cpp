/*
 * Checks the helpers that prepare text for search and display: case folding, upper casing,
 * durations, dates, clock times, word splitting and grapheme clusters. Each test feeds fixed
 * values and compares the exact result, so a change in wording or rounding shows up here.
 */
#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>

#include "shared/text/text_helpers.h"

using namespace ravok::text;
using namespace std::chrono_literals;

namespace {

// All four forms of the letter i fold to a plain i, while other Turkish letters such as ş and ç
// are lower-cased but keep their marks.
TEST(TextHelpers, FoldingMakesDottedAndDotlessIEqual) {
  for (const char* word : {"İstanbul", "ISTANBUL", "ıstanbul", "istanbul"}) {
    EXPECT_EQ(foldForSearch(QString::fromUtf8(word)), "istanbul") << word;
  }
  EXPECT_EQ(foldForSearch(QStringLiteral("Ayşe ÇELİK")), QString::fromUtf8("ayşe çelik"));
}

TEST(TextHelpers, UpperCasingFollowsTurkishAndAzerbaijaniRules) {
  struct Case {
    const char* text;
    const char* locale;
    const char* upper;
  };
  // A region after the language, as in tr_TR, must not switch the Turkish rule off.
  const Case cases[] = {
      {"izmir", "tr", "İZMİR"}, {"izmir", "en", "IZMIR"},    {"ılık", "tr", "ILIK"},
      {"izmir", "az", "İZMİR"}, {"izmir", "tr_TR", "İZMİR"}, {"ılık", "en", "ILIK"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperFor(QString::fromUtf8(c.text), QString::fromUtf8(c.locale)), QString::fromUtf8(c.upper))
        << c.text << " " << c.locale;
  }
}

TEST(TextHelpers, Durations) {
  struct Case {
    std::chrono::microseconds duration;
    const char* text;
  };
  // Part seconds are cut, not rounded: 59,900 ms stays 0:59. Hours appear from 3600 s on, and
  // minutes then take two digits. A negative duration shows as zero.
  const Case cases[] = {
      {59'900ms, "0:59"}, {9s, "0:09"},       {5min + 7s, "5:07"},
      {3599s, "59:59"},   {3600s, "1:00:00"}, {12h + 5min + 9s, "12:05:09"},
      {-1s, "0:00"},      {0s, "0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.duration), c.text) << c.text;
}

TEST(TextHelpers, DatesInBothLanguagesShowTheYearWhereAsked) {
  const QDateTime day(QDate(2025, 1, 9), QTime(14, 5), Qt::UTC);
  EXPECT_EQ(shortDate(day, "en"), "9 Jan 2025");
  EXPECT_EQ(shortDate(day, "tr"), "9 Oca 2025");
  EXPECT_EQ(dayMonthYear(day, "en"), "9 January 2025");
  EXPECT_EQ(dayMonthYear(day, "tr"), "9 Ocak 2025");
  EXPECT_EQ(dayMonth(day, "tr"), "9 Ocak");
  // Forty days after 9 January is 18 February of the same year, so the year is left out.
  EXPECT_EQ(shortDayMonth(day, "en", day.addDays(40)), "9 Jan");

  // The last day of a year, seen on the first day of the next, keeps its year.
  const QDateTime newYearsEve(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC);
  const QDateTime newYear(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
  EXPECT_EQ(shortDayMonth(newYearsEve, "en", newYear), "31 Dec 2024");
  EXPECT_EQ(shortDayMonth(newYearsEve, "tr", newYear), "31 Ara 2024");
}

TEST(TextHelpers, ClockTimeInLocalTimeWithTheAskedHourForm) {
  // Built in the system zone and passed as UTC, so 14:05 comes back only if the helper converts to
  // local time, whatever zone the machine uses.
  const QDateTime local(QDate(2025, 1, 9), QTime(14, 5), QTimeZone::systemTimeZone());
  EXPECT_EQ(clockTime(local.toUTC(), "en", true), "14:05");
  EXPECT_EQ(clockTime(local.toUTC(), "tr", false), "14:05");
  const QString twelve = clockTime(local.toUTC(), "en", false);
  // Only the two ends are compared, because the space before PM can differ with the locale data.
  EXPECT_TRUE(twelve.startsWith("2:05")) << twelve.toStdString();
  EXPECT_TRUE(twelve.endsWith("PM")) << twelve.toStdString();
}

TEST(TextHelpers, WordsSplitOnEveryKindOfWhiteSpace) {
  EXPECT_EQ(words(QString::fromUtf8("  ada\u00A0 lovelace\u3000x ")), QStringList({"ada", "lovelace", "x"}));
  EXPECT_TRUE(words(QStringLiteral(" \t\n")).isEmpty());
}

}  // namespace

TEST(TextHelpers, GraphemeClustersKeepJoinedEmojiFlagsAndMarksWhole) {
  struct Case {
    const char* text;
    // Offsets in UTF-16 units, not bytes or code points.
    QList<qsizetype> starts;
  };
  // The family is four emoji of two units and three joiners of one, 4 × 2 + 3 = 11, so x starts at
  // 11. A flag is two indicators of two units each, so the second starts at 4.
  const Case cases[] = {
      {"", {}},
      {"ab", {0, 1}},
      // family (man, woman, girl, boy joined by ZWJ), then a letter
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6x",
       {0, 11}},
      // two flags: four regional indicators pair up
      {"\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", {0, 4}},
      // e and a combining acute accent, then a thumb with a skin tone
      {"e\xCC\x81\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {0, 2}},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(graphemeStarts(text), c.starts) << c.text;
    EXPECT_EQ(graphemeCount(text), c.starts.size()) << c.text;
  }
}
