/*
 * Checks how a bot command's blanks turn typed text or picks into typed values, and how a draft
 * decides whether it is ready. A draft is a value: withText, withPick, cleared and withFirstBlank
 * each return another draft, so tests chain them from one starting draft. Results are read per
 * blank through valueOf, or as a whole through wireBlanks.
 */
#include "shared/composer/command_draft.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace ravok::composer {
namespace {

CommandBlank blank(const char* name, BlankKind kind, bool required = false, QStringList choices = {}) {
  return CommandBlank{QString::fromLatin1(name), {}, kind, required, std::move(choices)};
}

// Prefixes the value with its type, so integer 7 and double 7 cannot pass for each other. At 17
// digits 0.1 would print as 0.10000000000000001, so expected fractions should be exact in binary,
// as 2.25 is.
std::string shown(const std::optional<BlankValue>& value) {
  if (!value) return "none";
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // Each alternative of the variant needs its own branch, since the chain has no fallback
        // return.
        if constexpr (std::is_same_v<V, bool>) return v ? "bool true" : "bool false";
        if constexpr (std::is_same_v<V, qint64>) return "int " + std::to_string(v);
        if constexpr (std::is_same_v<V, double>) return "double " + QString::number(v, 'g', 17).toStdString();
        if constexpr (std::is_same_v<V, QString>) return "text " + v.toStdString();
      },
      *value);
}

TEST(CommandDraftTest, TypedValuesPerKind) {
  const CommandBlank whole = blank("n", BlankKind::wholeNumber);
  const CommandBlank number = blank("x", BlankKind::number);
  const CommandBlank color = blank("c", BlankKind::choice, false, {"red", "green"});
  const CommandBlank text = blank("t", BlankKind::text);
  const CommandBlank yes = blank("y", BlankKind::yesNo);
  struct Case {
    // A reference, so the blanks above must outlive the table.
    const CommandBlank& blank;
    const char* typed;
    std::string expected;
  };
  // A number blank yields an integer when no decimal mark is typed and a double otherwise. Comma
  // and point both count as decimal marks, so 1,000.5 has two and is refused rather than read as a
  // thousand. Choices match case-sensitively after trimming, and a yes/no blank refuses even the
  // typed word yes.
  const Case cases[] = {
      {whole, "12", "int 12"},
      {whole, "+12", "int 12"},
      {whole, "-0", "int 0"},
      {whole, " 7 ", "int 7"},
      {whole, "1.0", "none"},
      {whole, "1,5", "none"},
      {whole, "12a", "none"},
      {whole, "99999999999999999999", "none"},  // beyond 64 bits
      {whole, "٣", "none"},                     // digits are ASCII digits
      {number, "1,5", "double 1.5"},
      {number, ",5", "double 0.5"},
      {number, "5.", "double 5"},
      {number, "7", "int 7"},
      {number, "-2.25", "double -2.25"},
      {number, "1,000.5", "none"},
      {number, ".", "none"},
      {number, "abc", "none"},
      {color, "red", "text red"},
      {color, "Red", "none"},
      {color, " green ", "text green"},
      {text, "  hi there ", "text hi there"},
      {text, "   ", "none"},
      {yes, "yes", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(typedBlankValue(c.blank, QString::fromUtf8(c.typed))), c.expected) << c.typed;
  }
}

TEST(CommandDraftTest, PickedValuesFollowTheBlankKind) {
  const CommandDraft draft(CommandBot{"bot", "Bot"},
                           BotCommand{"roll",
                                      {blank("y", BlankKind::yesNo), blank("m", BlankKind::member),
                                       blank("c", BlankKind::choice, false, {"a"}), blank("n", BlankKind::number)}});
  // Picks are checked against the blank's kind: the string true is no boolean, an empty member id
  // is no value, and b is not among the choices. A number picked as text still follows the comma
  // rule.
  EXPECT_EQ(shown(draft.withPick("y", true, "Yes").valueOf(draft.command().blanks[0])), "bool true");
  EXPECT_EQ(shown(draft.withPick("y", "true", "Yes").valueOf(draft.command().blanks[0])), "none");
  EXPECT_EQ(shown(draft.withPick("m", "u1", "Ada").valueOf(draft.command().blanks[1])), "text u1");
  EXPECT_EQ(shown(draft.withPick("m", "", "?").valueOf(draft.command().blanks[1])), "none");
  EXPECT_EQ(shown(draft.withPick("c", "b", "b").valueOf(draft.command().blanks[2])), "none");
  EXPECT_EQ(shown(draft.withPick("n", "2,5", "2,5").valueOf(draft.command().blanks[3])), "double 2.5");
}

TEST(CommandDraftTest, GivenInvalidReadyAndWireBlanks) {
  const CommandDraft empty(CommandBot{"bot-1", "Dice"},
                           BotCommand{"roll",
                                      {blank("sides", BlankKind::wholeNumber, true), blank("note", BlankKind::text),
                                       blank("scale", BlankKind::number), blank("loud", BlankKind::yesNo)}});
  // These refer into empty, yet also serve to query the drafts derived from it.
  const CommandBlank& sides = empty.command().blanks[0];
  const CommandBlank& note = empty.command().blanks[1];
  const CommandBlank& scale = empty.command().blanks[2];

  // Spaces only: not given, so an optional blank is fine but a required one keeps the draft back.
  const CommandDraft spaces = empty.withText("note", "   ").withText("sides", "  ");
  EXPECT_FALSE(spaces.isGiven(note));
  EXPECT_FALSE(spaces.isInvalid(note));
  EXPECT_FALSE(spaces.ready());

  // An optional number typed as "abc" is given and invalid: not ready.
  const CommandDraft typedAbc = empty.withText("sides", "6").withText("scale", "abc");
  EXPECT_TRUE(typedAbc.isGiven(scale));
  EXPECT_TRUE(typedAbc.isInvalid(scale));
  EXPECT_FALSE(typedAbc.ready());

  // Clearing scale removes the invalid entry, and a picked false counts as a value, not as
  // unanswered. QJsonObject keeps its keys sorted, so the JSON below starts with loud although
  // sides is the first blank.
  const CommandDraft ready = typedAbc.cleared("scale").withPick("loud", false, "No").withText("note", " hi ");
  EXPECT_TRUE(ready.ready());
  EXPECT_EQ(ready.valueOf(sides), std::optional<BlankValue>(qint64(6)));
  // The optional empty blank is left out entirely; booleans and numbers keep their JSON types.
  EXPECT_EQ(QJsonDocument(ready.wireBlanks()).toJson(QJsonDocument::Compact),
            R"({"loud":false,"note":"hi","sides":6})");
  // Immutable: the first draft is untouched.
  EXPECT_TRUE(empty.entries().isEmpty());
}

TEST(CommandDraftTest, FirstBlankFromTheTypedRest) {
  const CommandDraft numberFirst(CommandBot{}, BotCommand{"roll", {blank("sides", BlankKind::number)}});
  // Kept as typed (trimmed) even when it is no valid number: the form shows it as invalid.
  EXPECT_EQ(numberFirst.withFirstBlank("  twelve ").entryOf("sides"), std::optional<BlankEntry>(TypedEntry{"twelve"}));
  EXPECT_EQ(numberFirst.withFirstBlank("   "), numberFirst);

  const CommandDraft choiceFirst(CommandBot{}, BotCommand{"paint", {blank("c", BlankKind::choice, true, {"red"})}});
  EXPECT_EQ(choiceFirst.withFirstBlank(" red").entryOf("c"), std::optional<BlankEntry>(PickedEntry{"red", "red"}));
  // A word that matches no choice leaves the draft unchanged, unlike a bad number, which is kept.
  EXPECT_EQ(choiceFirst.withFirstBlank("Red"), choiceFirst);

  const CommandDraft memberFirst(CommandBot{}, BotCommand{"kick", {blank("m", BlankKind::member)}});
  // A typed name is not stored for a member blank, whose value is the picked id, such as u1 for
  // Ada.
  EXPECT_EQ(memberFirst.withFirstBlank("ada"), memberFirst);
  const CommandDraft noBlanks(CommandBot{}, BotCommand{"ping", {}});
  EXPECT_EQ(noBlanks.withFirstBlank("x"), noBlanks);
}

}  // namespace
}  // namespace ravok::composer
