/*
 * Checks that a composer keeps mention picks aligned with the text while it is edited, restored,
 * cleared and inserted into. Each test drives a fresh controller, passing edit the full new text
 * and the selection, then reads its state back; body gives the text with picks replaced by their
 * tokens.
 */
#include "shared/composer/composer_controller.h"

#include <gtest/gtest.h>

namespace ravok::composer {
namespace {

using mentions::MentionCandidateKind;
using mentions::MentionRunKind;

// Start 0 and length 4 cover @Ada; the token is what body puts in its place.
const MentionPick adaAt0(0, 4, "<@u1>");

TEST(ComposerControllerTest, RestoreTakesPicksUnshiftedAndLaterEditsMoveThem) {
  ComposerController controller;
  // Leaves other text behind, so restore would misplace the pick if it treated its own text as an
  // edit of this.
  controller.edit("something else entirely", 5, 5);
  controller.restore("@Ada hi", {adaAt0});
  EXPECT_EQ(controller.picks(), QList<MentionPick>{adaAt0});
  EXPECT_EQ(controller.selectionStart(), 7);
  EXPECT_EQ(controller.body(), "<@u1> hi");

  controller.edit("Oh @Ada hi", 3, 3);  // typed before the pick
  EXPECT_EQ(controller.picks(), QList<MentionPick>{MentionPick(3, 4, "<@u1>")});
  controller.edit("Oh @Ad hi", 6, 6);  // an edit inside the pick drops it
  EXPECT_TRUE(controller.picks().isEmpty());
  EXPECT_EQ(controller.body(), "Oh @Ad hi");
}

TEST(ComposerControllerTest, ClearLeavesNoPicks) {
  ComposerController controller;
  controller.restore("x @Ada", {MentionPick(2, 4, "<@u1>")});
  controller.clear();
  EXPECT_TRUE(controller.picks().isEmpty());
  EXPECT_EQ(controller.text(), "");
  EXPECT_EQ(controller.selectionEnd(), 0);
}

TEST(ComposerControllerTest, PickReplacesTheQueryAtTheCaretOnly) {
  ComposerController controller;
  const mentions::MentionCandidate ada("Ada", "<@u1>", MentionCandidateKind::member, {}, "u1");
  controller.edit("hi there", 8, 8);
  controller.pick(ada);  // no "@" query at the caret
  EXPECT_EQ(controller.text(), "hi there");
  EXPECT_TRUE(controller.picks().isEmpty());

  controller.edit("hi @Ad", 6, 6);
  controller.pick(ada);
  EXPECT_EQ(controller.text(), "hi @Ada ");
  // The pick covers the four units of @Ada but not the space added after it, which is why the
  // caret lands on 8.
  EXPECT_EQ(controller.picks(), QList<MentionPick>{MentionPick(3, 4, "<@u1>")});
  EXPECT_EQ(controller.selectionEnd(), 8);

  const mentions::MentionCandidate everyone("everyone", "@everyone", MentionCandidateKind::everyone);
  controller.edit("hi @Ada @ev", 11, 11);
  controller.pick(everyone);
  EXPECT_EQ(controller.text(), "hi @Ada @everyone ");
  EXPECT_EQ(controller.picks().size(), 1);  // everyone is no pick
}

TEST(ComposerControllerTest, InsertingReplacesTheSelectionAndMovesLaterPicks) {
  ComposerController controller;
  controller.restore("ab @Ada", {MentionPick(3, 4, "<@u1>")});
  controller.edit("ab @Ada", 0, 2);  // "ab" selected
  // The emoji is two UTF-16 units and replaces two, so the caret is at 2 and the pick still starts
  // at 3.
  controller.insertAtSelection("😀");
  EXPECT_EQ(controller.text(), "😀 @Ada");
  EXPECT_EQ(controller.selectionStart(), 2);
  EXPECT_EQ(controller.picks(), QList<MentionPick>{MentionPick(3, 4, "<@u1>")});
  controller.edit("😀 @Ada", -1, -1);  // no valid selection: at the end
  controller.insertAtSelection("!");
  EXPECT_EQ(controller.text(), "😀 @Ada!");
}

TEST(ComposerControllerTest, RunsAreAllPlainWithoutPicksOrEveryone) {
  ComposerController controller;
  controller.edit("hello @everyone", 0, 0);
  ASSERT_EQ(controller.runs().size(), 1);
  EXPECT_EQ(controller.runs()[0].kind, MentionRunKind::text);
  // The same text gains an everyone run only once this permission is set.
  controller.setMayMentionEveryone(true);
  EXPECT_EQ(controller.runs().last().kind, MentionRunKind::everyone);
}

}  // namespace
}  // namespace ravok::composer
