// Conversation facts: titles before and after the store answers, in both languages.

#include <gtest/gtest.h>

#include "shared/conversations/conversation_facts.h"

namespace ravok::conversations {
namespace {

using l10n::AppLocalizations;

// The names are optional so that a row can tell a missing name from an empty or blank one. Every
// row gets the id "c1"; a test that needs two distinct rows has to rename one.
storage::Conversation stored(const QString& type, std::optional<QString> groupName, qint64 members, const QString& peer,
                             std::optional<QString> peerName) {
  storage::Conversation c;
  c.id = "c1";
  c.convType = type;
  c.groupName = std::move(groupName);
  c.memberCount = members;
  c.participantId = peer;
  c.participantName = std::move(peerName);
  return c;
}

TEST(ConversationFacts, TitlesAsATable) {
  struct Case {
    storage::Conversation row;
    QString en;
    QString tr;
    std::optional<QString> composerName;
  };
  // Names are trimmed, and a blank one counts as missing. A group then falls back to its member
  // count and a direct chat to the peer's id. composerName stays empty in both cases, so a
  // fallback title is not taken for a real name.
  const Case cases[] = {
      {stored("group", QStringLiteral("  Hikers "), 4, "", std::nullopt), "Hikers", "Hikers", QStringLiteral("Hikers")},
      {stored("group", QStringLiteral("   "), 4, "", std::nullopt), "Group (4)", "Grup (4)", std::nullopt},
      {stored("group", std::nullopt, 0, "", std::nullopt), "Group (0)", "Grup (0)", std::nullopt},
      {stored("direct", std::nullopt, 0, "u-peer", QStringLiteral(" Ada ")), "Ada", "Ada", QStringLiteral("Ada")},
      {stored("direct", std::nullopt, 0, "u-peer", QStringLiteral("")), "u-peer", "u-peer", std::nullopt},
  };
  const auto en = AppLocalizations::lookup("en");
  const auto tr = AppLocalizations::lookup("tr");
  for (const Case& c : cases) {
    const ConversationFacts facts = ConversationFacts::ofRow(c.row);
    EXPECT_EQ(facts.titleIn(en), c.en);
    EXPECT_EQ(facts.titleIn(tr), c.tr);
    EXPECT_EQ(facts.composerName, c.composerName) << c.en.toStdString();
    EXPECT_EQ(facts.isGroup, c.row.convType == "group");
    // The group rows store an empty participant id, which has to come out as no id at all.
    EXPECT_EQ(facts.participantId.has_value(), !facts.isGroup);
  }
}

TEST(ConversationFacts, ListRowsAgreeWithStoredRowsAndAnAbsentIdGivesNone) {
  const storage::Conversation group = stored("group", QStringLiteral("Team"), 3, "", std::nullopt);
  const storage::Conversation direct = stored("direct", std::nullopt, 0, "u-1", QStringLiteral("Bo"));
  std::vector<ConversationListRow> rows{ConversationListRow::of(group, nullptr),
                                        ConversationListRow::of(direct, nullptr)};
  // Both rows start as "c1", so the second is renamed to be found. It still has to equal the facts
  // of the stored row, whose id remains "c1": the id has no part in the facts of a named chat.
  rows[1].id = "c2";
  EXPECT_EQ(ConversationFacts::fromRows(rows, "c1"), ConversationFacts::ofRow(group));
  EXPECT_EQ(ConversationFacts::fromRows(rows, "c2"), ConversationFacts::ofRow(direct));
  EXPECT_EQ(ConversationFacts::fromRows(rows, "nope"), std::nullopt);
  // A list row without a count stands for 0 members.
  ConversationListRow noCount = rows[0];
  noCount.memberCount.reset();
  EXPECT_EQ(ConversationFacts::ofListRow(noCount).memberCount, 0);
  const ConversationFacts unknown = ConversationFacts::unknown("c9");
  // With nothing known about the conversation, its id serves as the title.
  EXPECT_EQ(unknown.titleIn(AppLocalizations::lookup("en")), "c9");
  EXPECT_FALSE(unknown.isGroup);
}

}  // namespace
}  // namespace ravok::conversations
