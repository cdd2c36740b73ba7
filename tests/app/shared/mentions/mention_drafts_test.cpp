/*
 * Follows a mention through a draft: finding the query at the caret, offering candidates,
 * inserting the chosen label, and turning the draft into the text that is sent. The composer shows
 * labels such as @Ada, while the stored text holds tokens such as <@u3>. Picks bridge the two by
 * recording where a label stands and which token it means. Because picks are positions, they have
 * to be shifted with every edit before the body is built. The last test goes the other way, from
 * stored text back to a draft, and must end where it began.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "shared/mentions/mention_drafts.h"
#include "test_roles.h"

using namespace ravok::mentions;
using ravok::l10n::AppLocalizations;
using Kind = MentionRunKind;
using ravok::test::role;

namespace {

QStringList labels(const QList<MentionCandidate>& candidates) {
  QStringList out;
  for (const auto& c : candidates) out << c.label;
  return out;
}

// A QHash has no fixed order, so the order in the expected lists can only come from sorting. The
// user u2 has no handle, which must not keep it out of the candidates.
const QHash<QString, QString> kNames{{"u1", "Ayşe Yılmaz"}, {"u2", "ali"}, {"u3", "Ada Lovelace"}, {"b1", "Helper"}};
const QHash<QString, QString> kHandles{{"u1", "ayse"}, {"u3", "countess"}, {"b1", "helper_bot"}};
// The numbers are positions. Quiet stands highest but may not be mentioned by everybody, and the
// everyone role must not turn up a second time beside the everyone candidate.
const QList<ravok::network::Role> kRoles{role("r3", "Mods", std::nullopt, 3), role("r7", "Admins", std::nullopt, 7),
                                         role("rq", "Quiet", std::nullopt, 9, /*mentionable=*/false),
                                         role("re", "everyone", std::nullopt, 0, true, /*everyone=*/true)};

TEST(MentionCandidates, MembersByFoldedLabelThenRolesByPositionThenEveryone) {
  // An empty query lets everything through, which leaves the order alone to be checked. The flag
  // says that the writer may mention everyone, and it also admits roles that are not mentionable.
  const auto all = mentionCandidates({"b1"}, kHandles, true, kNames, "", kRoles);
  // Folding puts "ali" between "Ada" and "Ayşe"; by plain character codes the small letter would
  // come last. Roles run from the highest position down: 9, 7, 3.
  EXPECT_EQ(labels(all),
            QStringList({"Ada Lovelace", "ali", "Ayşe Yılmaz", "Helper", "Quiet", "Admins", "Mods", "everyone"}));
  EXPECT_TRUE(all[3].isBot);
  EXPECT_EQ(all[3].token, "<@b1>");
  EXPECT_EQ(all[4].token, "<@&rq>");
  EXPECT_EQ(all[7].token, "@everyone");

  // Without the everyone right: no unmentionable role and no everyone.
  EXPECT_EQ(labels(mentionCandidates({}, kHandles, false, kNames, "", kRoles)),
            QStringList({"Ada Lovelace", "ali", "Ayşe Yılmaz", "Helper", "Admins", "Mods"}));
}

TEST(MentionCandidates, MatchByHandleOrAnyWordFolded) {
  // Two rules at once: the second word of the name matches, and ı folds to i.
  EXPECT_EQ(labels(mentionCandidates({}, kHandles, true, kNames, "yil", kRoles)), QStringList({"Ayşe Yılmaz"}));
  // No word of the name begins with this. The match comes from the handle "countess", yet the
  // label shown is still the name.
  EXPECT_EQ(labels(mentionCandidates({}, kHandles, true, kNames, "COUNT", kRoles)), QStringList({"Ada Lovelace"}));
  EXPECT_EQ(labels(mentionCandidates({}, kHandles, true, kNames, "a", kRoles)),
            QStringList({"Ada Lovelace", "ali", "Ayşe Yılmaz", "Admins"}));
  EXPECT_EQ(labels(mentionCandidates({}, kHandles, true, kNames, "ev", kRoles)), QStringList({"everyone"}));
}

TEST(ActiveMentionQuery, Cases) {
  struct Case {
    QString text;
    int caret;
    std::optional<MentionQuery> query;
  };
  // The expected number is the place of the @, and the text runs from there to the caret, not to
  // the end of the word: "hey @ad" with the caret at 6 gives "a". The @ must begin the text or
  // follow white space, so "ab@c" is no query. A caret outside the text gives none either.
  const Case cases[] = {
      {"ab@c", 4, std::nullopt},    {"ab @c", 5, MentionQuery{3, "c"}},    {"@", 1, MentionQuery{0, ""}},
      {"@ad x", 5, std::nullopt},   {"hey @ad", 7, MentionQuery{4, "ad"}}, {"hey @ad", 6, MentionQuery{4, "a"}},
      {"hey @ad", 8, std::nullopt}, {"hey @ad", -1, std::nullopt},         {"x\n@y", 4, MentionQuery{2, "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(activeMentionQuery(c.text, c.caret), c.query) << c.text.toStdString();
}

TEST(InsertMention, PlacesTheLabelAPickAndTheCaret) {
  const MentionCandidate ada{"Ada", "<@u3>", MentionCandidateKind::member, std::nullopt, QStringLiteral("u3")};
  // The edit replaces the @ and the typed letters, here 4 to 7, with the label and a space.
  const auto done = insertMention(ada, {}, MentionQuery{4, "ad"}, "hey @ad");
  EXPECT_EQ(done.text, "hey @Ada ");
  // 4 for the start, 4 for "@Ada" and 1 for the space, so typing goes on behind the mention.
  EXPECT_EQ(done.caret, 9);
  // The pick covers the @ and the label but not the space after it. Otherwise the token would
  // swallow that space in the body.
  EXPECT_EQ(done.picks, QList<MentionPick>({{4, 4, "<@u3>", Kind::user}}));
  EXPECT_EQ(mentionBody(done.text, done.picks), "hey <@u3> ");

  // Everyone is its own token: no pick. An earlier pick after the query moves with the edit.
  const MentionCandidate everyone{"everyone", "@everyone", MentionCandidateKind::everyone};
  // "@ev" has 3 characters and "@everyone " has 10, so the pick at 10 moves by 7 to 17. The space
  // that was already there stays, hence the two in a row.
  const auto more = insertMention(everyone, {{10, 4, "<@u3>", Kind::user}}, MentionQuery{0, "ev"}, "@ev hello @Ada");
  EXPECT_EQ(more.text, "@everyone  hello @Ada");
  EXPECT_EQ(more.picks, QList<MentionPick>({{17, 4, "<@u3>", Kind::user}}));
  EXPECT_EQ(mentionBody(more.text, more.picks), "@everyone  hello <@u3>");
}

TEST(ShiftPicks, EditsBeforeMoveInsideDropAfterKeep) {
  const QList<MentionPick> picks{{4, 4, "<@u3>", Kind::user}};
  // Three characters in front move the start from 4 to 7 and leave the length alone.
  EXPECT_EQ(shiftPicks(picks, "hey @Ada!", "oh hey @Ada!"), QList<MentionPick>({{7, 4, "<@u3>", Kind::user}}));
  EXPECT_EQ(shiftPicks(picks, "hey @Ada!", "hey @Ada!!!"), picks);
  // The label no longer reads as it was picked, so the pick is dropped. Keeping it would send a
  // mention the text does not show.
  EXPECT_TRUE(shiftPicks(picks, "hey @Ada!", "hey @Aa!").isEmpty());
  EXPECT_EQ(mentionBody("hey @Aa!", shiftPicks(picks, "hey @Ada!", "hey @Aa!")), "hey @Aa!");
  EXPECT_EQ(shiftPicks(picks, "same", "same"), picks);
}

TEST(DraftRuns, PicksAndEveryoneOnlyForThoseWhoMayUseIt) {
  const QString text = "@Ada and @Mods, @everyone";
  // The picks are given out of order on purpose: the runs have to follow the text, not the list.
  const QList<MentionPick> picks{{9, 5, "<@&r3>", Kind::role, 0x112233}, {0, 4, "<@u3>", Kind::user}};
  QList<std::pair<Kind, QString>> may, mayNot;
  for (const auto& r : draftRuns(text, true, picks)) may.append({r.kind, r.text});
  for (const auto& r : draftRuns(text, false, picks)) mayNot.append({r.kind, r.text});
  EXPECT_EQ(may, (QList<std::pair<Kind, QString>>{{Kind::user, "@Ada"},
                                                  {Kind::text, " and "},
                                                  {Kind::role, "@Mods"},
                                                  {Kind::text, ", "},
                                                  {Kind::everyone, "@everyone"}}));
  // Without the right, the word is not a run of its own but joins the text before it, so nothing
  // suggests that it will notify anybody.
  EXPECT_EQ(mayNot.last(), (std::pair<Kind, QString>{Kind::text, ", @everyone"}));
  EXPECT_EQ(draftRuns(text, true, picks)[2].color, 0x112233);
}

// Two picks over overlapping ranges: writing both would put a token over part of the other. The
// later one stays plain text in the body, as it does on screen.
TEST(MentionBody, AnOverlappingPickStaysPlainTextAsTheComposerShowsIt) {
  const QString text = "hi @Ada Lovelace";
  // The first pick covers 3 to 16. The second begins at 8, inside it, and gives way. The third
  // begins at 20, past the 16 characters of the text, and must be skipped without reading beyond
  // the end.
  const QList<MentionPick> picks{
      {3, 13, "<@u3>", Kind::user}, {8, 8, "<@u9>", Kind::user}, {20, 3, "<@u1>", Kind::user}};
  EXPECT_EQ(mentionBody(text, picks), "hi <@u3>");
  // The same picks lose here as in the body, so what is highlighted is what gets sent.
  const auto runs = draftRuns(text, false, picks);
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[1].text, "@Ada Lovelace");
}

TEST(MentionDraft, StoredTextRoundTripsThroughTheComposer) {
  MentionDirectory d;
  d.names = {{"u1", "Ada"}};
  d.roles = {role("r1", "mods", 0x445566, 1)};
  d.isDeleted = [](const QString&) { return true; };  // not consulted: the names are what was written
  const QString stored = "hi <@u1>, <@&r1> and <@u9> @everyone";
  const auto [text, picks] = mentionDraft(AppLocalizations::lookup("en"), stored, d);
  EXPECT_EQ(text, "hi @Ada, @mods and @unknown @everyone");
  EXPECT_EQ(picks,
            QList<MentionPick>(
                {{3, 4, "<@u1>", Kind::user}, {9, 5, "<@&r1>", Kind::role, 0x445566}, {19, 8, "<@u9>", Kind::user}}));
  // The unknown user comes back as <@u9>, because the pick kept the token. Saving an edited
  // message therefore loses no mention, even one whose name could not be found.
  EXPECT_EQ(mentionBody(text, picks), stored);
}

}  // namespace
