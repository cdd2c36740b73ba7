/*
 * Checks two text rules: which label stands for a user, and what the cleaners for names, bios and
 * reasons keep, drop or refuse. Both tests walk a table of rows, calling the code under test once
 * per row. They use EXPECT rather than ASSERT, so a failing row does not hide the later ones, and
 * the streamed label or row name tells which one failed.
 */
#include <gtest/gtest.h>

#include "core/identity/name_cleanup.h"
#include "core/identity/user_label.h"

using namespace ravok::identity;

namespace {

TEST(UserLabel, FallsBackFromDisplayNameToUsernameToShortId) {
  struct Case {
    std::optional<QString> display;
    QString id;
    std::optional<QString> username;
    QString label;
  };
  // A name that is only blanks counts as absent, so the third row falls through both names to the
  // id. Its first eight characters are used, and the shorter "abc" is taken whole.
  const Case cases[] = {
      {QStringLiteral("  Ada "), "u1", QStringLiteral("ada"), "Ada"},
      {std::nullopt, "u1", QStringLiteral("  ada  "), "ada"},
      {QStringLiteral("   "), "0123456789abcdef", QStringLiteral(" "), "user 01234567"},
      {std::nullopt, "abc", std::nullopt, "user abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveUserName(c.display, c.id, c.username), c.label) << c.label.toStdString();
}

TEST(NameCleanup, Cases) {
  // This character takes two UTF-16 units, so 32 of them have a QString size of 64 and still pass:
  // the name limit does not count QString units.
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  struct Case {
    const char* name;
    CleanedText (*clean)(const QString&);
    QString input;
    bool refused;
    QString text;
  };
  // Refusal and text are separate results: "Ada\tL" is refused and still yields "AdaL", and text
  // over its limit comes back uncut.
  const Case cases[] = {
      {"tab refused", cleanDisplayName, "Ada\tL", true, "AdaL"},
      {"line feed refused in a name", cleanDisplayName, "Ada\nL", true, "AdaL"},
      {"invisible joiner dropped", cleanDisplayName, QString::fromUtf8("A\u200Dd\u200Fa"), false, "Ada"},
      {"soft hyphen and bom dropped", cleanDisplayName, QString::fromUtf8("\u00ADAda\uFEFF"), false, "Ada"},
      {"runs of blanks", cleanDisplayName, "  Ada    Love   lace ", false, "Ada Love lace"},
      {"empty", cleanDisplayName, "", false, ""},
      {"32 emoji", cleanDisplayName, emoji.repeated(32), false, emoji.repeated(32)},
      {"33 emoji", cleanDisplayName, emoji.repeated(33), true, emoji.repeated(33)},
      {"C1 control refused", cleanDisplayName, QString::fromUtf8("A\u0085B"), true, "AB"},
      {"bio paragraphs", cleanBio, "\n First.\n\nSecond  line. \n", false, "First.\n\nSecond  line."},
      {"bio windows line ends", cleanBio, "a\r\nb", true, "a\nb"},
      {"bio 190", cleanBio, QString(190, 'x'), false, QString(190, 'x')},
      {"bio 191", cleanBio, QString(191, 'x'), true, QString(191, 'x')},
      {"reason 100", cleanAskReason, QString(100, 'x'), false, QString(100, 'x')},
      {"reason 101", cleanAskReason, QString(101, 'x'), true, QString(101, 'x')},
      {"reason newline", cleanAskReason, "read\nall", true, "readall"},
  };
  for (const Case& c : cases) {
    const CleanedText out = c.clean(c.input);
    EXPECT_EQ(out.refused, c.refused) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
  }
}

}  // namespace
