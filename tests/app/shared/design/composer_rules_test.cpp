/*
 * Checks the composer's and the mention chips' plain functions without a window. The key tests
 * feed an event and a context to the router and compare the route, then check the padding worked
 * out from font size and line height. The chip tests start from a run's colours and go on to the
 * markup built from a list of runs. Links in that markup are cut out again and decoded, so that
 * encoding and decoding are tested against each other.
 */
#include <gtest/gtest.h>

#include "shared/design/composer/composer_keys.h"
#include "shared/design/widgets/mention_chips.h"

using namespace ravok::design;
using ravok::mentions::MentionRun;
using ravok::mentions::MentionRunKind;

namespace {

TEST(ComposerKeysTest, RoutingTable) {
  // bare turns the two middle flags off; Up and Escape then fall through to the field instead of
  // being taken by the composer.
  const ComposerKeyContext all{true, true, true, true};
  ComposerKeyContext filled = all;
  filled.fieldEmpty = false;
  ComposerKeyContext newLines = all;
  newLines.enterSends = false;
  const ComposerKeyContext bare{true, false, false, true};
  struct Case {
    const char* what;
    // After key and modifiers come three flags: pressed, repeated, composing. So {Key_Return, {},
    // true, false, true} is a first press during a composition, and a lone false is a release.
    ComposerKeyEvent event;
    ComposerKeyContext context;
    ComposerKeyRoute route;
  };
  const Case cases[] = {
      {"Enter", {Qt::Key_Return, {}}, all, ComposerKeyRoute::send},
      {"keypad Enter", {Qt::Key_Enter, Qt::KeypadModifier}, all, ComposerKeyRoute::send},
      {"Shift+Enter", {Qt::Key_Return, Qt::ShiftModifier}, all, ComposerKeyRoute::field},
      {"Enter while composing", {Qt::Key_Return, {}, true, false, true}, all, ComposerKeyRoute::field},
      {"Enter where Enter does not send", {Qt::Key_Return, {}}, newLines, ComposerKeyRoute::field},
      {"Enter repeated", {Qt::Key_Return, {}, true, true}, all, ComposerKeyRoute::field},
      {"Enter released", {Qt::Key_Return, {}, false}, all, ComposerKeyRoute::field},
      {"Up in an empty field", {Qt::Key_Up, {}}, all, ComposerKeyRoute::editLast},
      {"Up in a filled field", {Qt::Key_Up, {}}, filled, ComposerKeyRoute::field},
      {"Up without edit-last", {Qt::Key_Up, {}}, bare, ComposerKeyRoute::field},
      {"Escape", {Qt::Key_Escape, {}}, all, ComposerKeyRoute::escape},
      {"Escape without a callback", {Qt::Key_Escape, {}}, bare, ComposerKeyRoute::field},
      {"a letter", {Qt::Key_A, {}}, all, ComposerKeyRoute::field},
  };
  for (const Case& c : cases) EXPECT_EQ(routeComposerKey(c.event, c.context), c.route) << c.what;
  EXPECT_TRUE(enterSendsFor());
}

TEST(ComposerKeysTest, VerticalPaddingFromTheLineTarget) {
  // The expected values fit a fixed total height: a line of 15 * 22/15 = 22 leaves (36 - 22) / 2 =
  // 7, and one of 14 * 1.5 = 21 leaves 7.5. With the last flag set the total is 48, which gives
  // 13. At scale 3 the line alone is 66, so the floor of 4 applies.
  EXPECT_EQ(composerVerticalPadding(15, 22.0 / 15, 1, false), 7);
  EXPECT_EQ(composerVerticalPadding(14, 1.5, 1, false), 7.5);
  EXPECT_EQ(composerVerticalPadding(15, 22.0 / 15, 1, true), 13);
  EXPECT_EQ(composerVerticalPadding(15, 22.0 / 15, 3, false), 4);  // large text: the floor
}

TEST(MentionChipsTest, RunStyles) {
  const DesignColors& colors = DesignColors::light();
  // Plain text has no style at all, which tells the caller not to draw a chip.
  EXPECT_FALSE(mentionRunStyle(MentionRun("plain"), colors));
  const auto role = mentionRunStyle(MentionRun("@mods", MentionRunKind::role, 0x7F112233), colors);
  ASSERT_TRUE(role);
  EXPECT_EQ(role->ink, qRgba(0x11, 0x22, 0x33, 255));  // the integer's alpha never counts
  EXPECT_EQ(role->ground, qRgba(0x11, 0x22, 0x33, 41));
  // A role without a colour of its own falls back to the look of a user mention.
  EXPECT_EQ(mentionRunStyle(MentionRun("@plain role", MentionRunKind::role), colors),
            mentionRunStyle(MentionRun("@Ada", MentionRunKind::user), colors));
  const auto unknown = mentionRunStyle(MentionRun("@unknown", MentionRunKind::unknown), colors);
  EXPECT_EQ(unknown->ink, colors.inkSoft);
  EXPECT_EQ(unknown->ground, colors.mentionSoft);
}

TEST(MentionChipsTest, TextIsEscapedAndChipsLinkOnlyWhenTheyHaveSomethingToDo) {
  const DesignColors& colors = DesignColors::light();
  // The texts hold markup, and the handle and id hold &, =, / and ?, characters that would break
  // the HTML or the link if one layer of escaping were left out.
  const QList<MentionRun> runs = {
      MentionRun("<img src=x> & "),
      MentionRun("@<b>Eve</b>", MentionRunKind::user, {}, QString("e&v=e"), QString("u/1?x")),
      MentionRun(" "),
      MentionRun("@Deleted account", MentionRunKind::user, {}, {}, QString("u2")),
  };
  const QString compact = mentionChipSpans(runs, colors);
  EXPECT_FALSE(compact.contains("<img"));
  EXPECT_FALSE(compact.contains("<b>"));
  EXPECT_TRUE(compact.contains("&lt;img src=x&gt; &amp; "));
  EXPECT_FALSE(compact.contains("<a "));  // no tooltips, no member host: tinted text only

  MentionChipOptions desktop;
  desktop.handleTooltips = true;
  desktop.openMember = true;
  const QString linked = mentionChipSpans(runs, colors, desktop);
  EXPECT_EQ(linked.count("<a "), 2);
  // The deleted user has no handle: clickable, without a hover label.
  QStringList targets;
  // Cuts each link target out of the markup; the 6 is the length of href=" and the search resumes
  // one character further on. The &amp; is turned back because an HTML reader would do so before
  // handing the link over.
  for (qsizetype at = linked.indexOf("href=\""); at >= 0; at = linked.indexOf("href=\"", at + 1)) {
    const qsizetype end = linked.indexOf('"', at + 6);
    QString href = linked.mid(at + 6, end - at - 6);
    href.replace("&amp;", "&");
    targets << href;
  }
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(mentionChipTarget(targets[0]), (MentionChipTarget{"u/1?x", QString("e&v=e"), true}));
  EXPECT_EQ(mentionChipTarget(targets[1]), (MentionChipTarget{"u2", std::nullopt, true}));
  // An ordinary web address is not taken for a chip, so the result is empty.
  EXPECT_FALSE(mentionChipTarget("https://example.com"));

  MentionChipOptions links;
  // The callback gets the run's text and returns markup, so it does its own escaping; the brackets
  // show that its output was used.
  links.withLinks = [](const QString& text) { return "[" + text.toHtmlEscaped() + "]"; };
  EXPECT_TRUE(mentionChipSpans({MentionRun("see x")}, colors, links).startsWith("[see x]"));
}

}  // namespace
