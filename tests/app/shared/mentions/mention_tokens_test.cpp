/*
 * Checks that message text holding mention tokens is cut into the right runs and that a reader is
 * told rightly whether a message mentions them. The run tests pass a string, a language table and
 * a small directory to `mentionRuns` or `mentionPlainText`; the token tests need no directory,
 * just the raw text and an identity.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "shared/mentions/mention_tokens.h"
#include "test_roles.h"

using namespace ravok::mentions;
using ravok::l10n::AppLocalizations;
using Kind = MentionRunKind;
using ravok::test::role;

namespace {

// The user u2 has a name but no handle, and r1 is the sole role. The ids u9 and r9 must stay
// absent, since the unknown cases rely on that.
MentionDirectory directory() {
  MentionDirectory d;
  d.names = {{"u1", "Ada"}, {"u2", "Grace"}};
  d.handles = {{"u1", "ada"}};
  d.roles = {role("r1", "mods", 0x3366CC)};
  return d;
}

// Keeps kind and text only, so a wrong handle, user id or color passes any comparison made through
// it and needs an expectation of its own.
QList<std::pair<Kind, QString>> shape(const QList<MentionRun>& runs) {
  QList<std::pair<Kind, QString>> out;
  for (const auto& r : runs) out.append({r.kind, r.text});
  return out;
}

TEST(MentionRuns, ResolveUsersRolesEveryoneAndUnknown) {
  const auto en = AppLocalizations::lookup("en");
  const auto runs = mentionRuns(en, "hi <@u1> and <@&r1> and @everyone", directory());
  EXPECT_EQ(shape(runs), (QList<std::pair<Kind, QString>>{{Kind::text, "hi "},
                                                          {Kind::user, "@Ada"},
                                                          {Kind::text, " and "},
                                                          {Kind::role, "@mods"},
                                                          {Kind::text, " and "},
                                                          {Kind::everyone, "@everyone"}}));
  EXPECT_EQ(runs[1].handle, "ada");
  EXPECT_EQ(runs[1].userId, "u1");
  EXPECT_EQ(runs[3].color, 0x3366CC);

  // Adjacent tokens give two runs with no empty text run between them, and a missing role reads
  // the same as a missing user.
  EXPECT_EQ(shape(mentionRuns(en, "<@&r9><@u9>", directory())),
            (QList<std::pair<Kind, QString>>{{Kind::unknown, "@unknown"}, {Kind::unknown, "@unknown"}}));
  const auto tr = AppLocalizations::lookup("tr");
  EXPECT_EQ(mentionPlainText(tr, "<@u9>!", directory()), "@bilinmeyen!");
}

// The directory still holds the name Ada for u1, so the deleted check has to win over the name
// lookup. The run stays a user run and keeps its id.
TEST(MentionRuns, ADeletedUserNeverShowsAStaleName) {
  MentionDirectory d = directory();
  d.isDeleted = [](const QString& id) { return id == "u1"; };
  const auto runs = mentionRuns(AppLocalizations::lookup("en"), "<@u1>", d);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0], (MentionRun{"@Deleted account", Kind::user, std::nullopt, std::nullopt, QStringLiteral("u1")}));
  EXPECT_EQ(mentionPlainText(AppLocalizations::lookup("tr"), "<@u1> hey", d), "@Silinmiş hesap hey");
}

TEST(MentionRuns, EveryoneNeedsAWordBoundaryAfterButNotBefore) {
  const auto en = AppLocalizations::lookup("en");
  EXPECT_EQ(shape(mentionRuns(en, "@everyones", {})), (QList<std::pair<Kind, QString>>{{Kind::text, "@everyones"}}));
  EXPECT_EQ(shape(mentionRuns(en, "mail@everyone", {})),
            (QList<std::pair<Kind, QString>>{{Kind::text, "mail"}, {Kind::everyone, "@everyone"}}));
  // A token with white space in its id is no token.
  EXPECT_EQ(shape(mentionRuns(en, "<@u 1>", directory())), (QList<std::pair<Kind, QString>>{{Kind::text, "<@u 1>"}}));
  EXPECT_TRUE(mentionRuns(en, "", directory()).isEmpty());
}

TEST(MentionTokens, OwnMentionAndMentionedUsers) {
  const MentionIdentity me{"u1", {"r1"}};
  struct Case {
    QString text;
    bool mentionsMe;
  };
  // Ids must match whole: u12 starts with u1 yet is someone else. The token form counts too, as
  // `<@&u1>` names a role and so misses the user u1.
  const Case cases[] = {
      {"hey <@u1>", true},
      {"for <@&r1> only", true},
      {"@everyone!", true},
      {"<@u12> <@&r2>", false},
      {"@everyones", false},
      {"<@&u1>", false},
      // The keyword inside a token's id is that token, shown as an unknown mention.
      {"<@@everyone>", false},
      {"<@&@everyone>", false},
      {"<@@everyone> <@u1>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensMentionMe(c.text, me), c.mentionsMe) << c.text.toStdString();
  EXPECT_EQ(mentionTokenUserIds("<@u1> <@&r1> @everyone <@u2> <@u1>"), QSet<QString>({"u1", "u2"}));
}

}  // namespace
