// The channel's mention picker: the query at the caret, the eight-row cap, the highlight and its
// keys, Escape's dismissal per query, and forgetting both when the caret leaves the query.

#include <gtest/gtest.h>

#include <QColor>

#include "features/servers/channel_chat/channel_mention_picker.h"
#include "features/servers/channel_chat/channel_mention_text.h"
#include "support/model_checker.h"

namespace ravok::servers {
namespace {

class MentionPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twelve members whose names start with "a", one bot, one role.
    for (int i = 0; i < 12; ++i)
      names.insert(QStringLiteral("u%1").arg(i), QStringLiteral("ann%1").arg(i, 2, 10, QLatin1Char('0')));
    names.insert(QStringLiteral("b1"), QStringLiteral("Beep"));
    handles.insert(QStringLiteral("b1"), QStringLiteral("beepbot"));
    handles.insert(QStringLiteral("u0"), QStringLiteral("ann00"));  // same as the name
    network::Role role;
    role.id = QStringLiteral("r1");
    role.name = QStringLiteral("admins");
    role.mentionable = true;
    role.color = 0x3366FF;
    picker.setDirectory(names, handles, {role}, {QStringLiteral("b1")});
    picker.setController(&controller);
  }
  void type(const QString& text) { controller.edit(text, int(text.size()), int(text.size())); }
  bool key(int k, bool pressed = true) { return picker.handleKey(k, Qt::NoModifier, pressed); }
  QString label(int row) const {
    return picker.data(picker.index(row), ChannelMentionPickerState::LabelRole).toString();
  }
  QString handleLine(int row) const {
    return picker.data(picker.index(row), ChannelMentionPickerState::HandleLineRole).toString();
  }

  QHash<QString, QString> names;
  QHash<QString, QString> handles;
  composer::ComposerController controller;
  ChannelMentionPickerState picker{true};
};

TEST_F(MentionPickerTest, ABareAtShowsEightRowsWithNoneHighlightedUntilAnArrow) {
  test::ModelChecker checker(&picker);
  type(QStringLiteral("hi @"));
  ASSERT_TRUE(picker.query());
  EXPECT_EQ(picker.rowCount(), ChannelMentionPickerState::kMaxRows);
  EXPECT_EQ(picker.highlighted(), -1);
  EXPECT_TRUE(key(Qt::Key_Down));
  EXPECT_EQ(picker.highlighted(), 0);

  type(QStringLiteral("hi @ "));  // the query ends at the space
  type(QStringLiteral("hi @"));   // a fresh query: the highlight is forgotten
  EXPECT_EQ(picker.highlighted(), -1);
  EXPECT_TRUE(key(Qt::Key_Up));
  EXPECT_EQ(picker.highlighted(), 7);
  // Enter with no highlight reaches the field (it sends).
  type(QStringLiteral("x @"));
  EXPECT_FALSE(key(Qt::Key_Return));
}

// The key table over a typed query, whose first row is highlighted at once.
TEST_F(MentionPickerTest, KeysMoveWrapDismissAndPick) {
  struct Step {
    int key;
    bool handled;
    int highlight;  // after the key; -2: the list is hidden
  };
  type(QStringLiteral("@ann"));
  ASSERT_EQ(picker.rowCount(), 8);
  EXPECT_EQ(picker.highlighted(), 0);
  const std::vector<Step> steps = {
      {Qt::Key_Up, true, 7}, {Qt::Key_Down, true, 0},    {Qt::Key_Down, true, 1},   {Qt::Key_Left, false, 1},
      {Qt::Key_A, false, 1}, {Qt::Key_Escape, true, -2}, {Qt::Key_Down, false, -2}, {Qt::Key_Return, false, -2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    EXPECT_EQ(key(step.key), step.handled);
    if (step.highlight == -2) {
      EXPECT_FALSE(picker.shown());
    } else {
      EXPECT_EQ(picker.highlighted(), step.highlight);
    }
  }
  // One more letter is a new query: the rows come back, the first highlighted.
  type(QStringLiteral("@ann0"));
  EXPECT_TRUE(picker.shown());
  EXPECT_EQ(picker.highlighted(), 0);
  EXPECT_FALSE(key(Qt::Key_Down, false));  // a key release is never taken
  EXPECT_TRUE(key(Qt::Key_Tab));
  EXPECT_EQ(controller.text(), QStringLiteral("@ann00 "));
  EXPECT_EQ(controller.body(), QStringLiteral("<@u0> "));
  EXPECT_FALSE(picker.shown());
}

TEST_F(MentionPickerTest, EnterPicksTheHighlightedRowAndDoesNotSend) {
  type(QStringLiteral("ping @be"));
  ASSERT_EQ(picker.rowCount(), 1);
  EXPECT_TRUE(key(Qt::Key_Enter));
  EXPECT_EQ(controller.body(), QStringLiteral("ping <@b1> "));
}

TEST_F(MentionPickerTest, LeavingTheQueryForgetsHighlightAndDismissal) {
  type(QStringLiteral("@ann"));
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(picker.highlighted(), 2);
  controller.edit(QStringLiteral("@ann"), 0, 0);  // the caret before the "@": no query
  controller.edit(QStringLiteral("@ann"), 4, 4);
  EXPECT_EQ(picker.highlighted(), 0);
  key(Qt::Key_Escape);
  EXPECT_FALSE(picker.shown());
  controller.edit(QStringLiteral("@ann"), 4, 4);  // the same caret again: still dismissed
  EXPECT_FALSE(picker.shown());
  controller.edit(QStringLiteral("@ann"), 0, 0);
  controller.edit(QStringLiteral("@ann"), 4, 4);
  EXPECT_TRUE(picker.shown());
}

TEST_F(MentionPickerTest, ASelectionShowsNothingAndKeysPassThrough) {
  controller.edit(QStringLiteral("@ann"), 1, 4);
  EXPECT_FALSE(picker.shown());
  EXPECT_FALSE(key(Qt::Key_Down));
}

TEST_F(MentionPickerTest, AStoredHighlightIsClampedWhenTheRowsBecomeFewer) {
  type(QStringLiteral("@a"));
  for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
  EXPECT_EQ(picker.highlighted(), 5);
  QHash<QString, QString> fewer;
  for (int i = 0; i < 3; ++i) fewer.insert(QStringLiteral("u%1").arg(i), QStringLiteral("ann%1").arg(i));
  picker.setDirectory(fewer, {}, {}, {});
  EXPECT_EQ(picker.rowCount(), 3);
  EXPECT_EQ(picker.highlighted(), 2);
}

TEST_F(MentionPickerTest, WhereEnterDoesNotSendThePickerTakesNoKeys) {
  ChannelMentionPickerState touch(false);
  touch.setDirectory(names, handles, {}, {});
  touch.setController(&controller);
  type(QStringLiteral("@a"));
  EXPECT_TRUE(touch.shown());
  EXPECT_EQ(touch.highlighted(), -1);
  for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape})
    EXPECT_FALSE(touch.handleKey(k, {}));
  touch.hover(1);
  EXPECT_EQ(touch.highlighted(), -1);
  touch.setController(nullptr);
}

// Members show their name and a differing handle; a handle equal to the name is not repeated;
// roles and everyone read "@" and the name. Everyone only for who may mention it.
TEST_F(MentionPickerTest, RowsNameMembersRolesAndEveryone) {
  type(QStringLiteral("@beep"));
  ASSERT_EQ(picker.rowCount(), 1);
  EXPECT_EQ(label(0), QStringLiteral("Beep"));
  EXPECT_EQ(handleLine(0), QStringLiteral("@beepbot"));
  EXPECT_TRUE(picker.data(picker.index(0), ChannelMentionPickerState::IsBotRole).toBool());
  EXPECT_EQ(picker.data(picker.index(0), ChannelMentionPickerState::TokenRole).toString(), QStringLiteral("<@b1>"));

  type(QStringLiteral("@ann00"));
  EXPECT_EQ(label(0), QStringLiteral("@ann00"));
  EXPECT_EQ(handleLine(0), QString());

  type(QStringLiteral("@adm"));
  ASSERT_EQ(picker.rowCount(), 1);
  EXPECT_EQ(label(0), QStringLiteral("@admins"));
  EXPECT_EQ(picker.data(picker.index(0), ChannelMentionPickerState::ColorRole).value<QColor>(),
            QColor(0x33, 0x66, 0xFF));

  type(QStringLiteral("@ev"));
  EXPECT_FALSE(picker.shown());
  picker.setMayMentionEveryone(true);
  ASSERT_EQ(picker.rowCount(), 1);
  EXPECT_EQ(picker.data(picker.index(0), ChannelMentionPickerState::TokenRole).toString(), QStringLiteral("@everyone"));
  EXPECT_EQ(label(0), QStringLiteral("@everyone"));
}

}  // namespace
}  // namespace ravok::servers

namespace ravok::servers {
namespace {

// Plain mention text highlights "@" and 3 to 20 lower-case letters, digits or underscores.
TEST(MentionText, SplitsAtEveryMentionPattern) {
  using T = MentionToken;
  struct Case {
    const char* text;
    QList<MentionToken> tokens;
  };
  const std::vector<Case> cases = {
      {"hi @ab", {T{"hi @ab", false}}},
      {"hi @Anna", {T{"hi @Anna", false}}},
      {"well done @john_doe!", {T{"well done ", false}, T{"@john_doe", true}, T{"!", false}}},
      {"@abc", {T{"@abc", true}}},
      {"@abc@def", {T{"@abc", true}, T{"@def", true}}},
      {"@abcdefghijklmnopqrstuvwxyz", {T{"@abcdefghijklmnopqrst", true}, T{"uvwxyz", false}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitMentions(QString::fromUtf8(c.text)), c.tokens);
  }
}

}  // namespace
}  // namespace ravok::servers
