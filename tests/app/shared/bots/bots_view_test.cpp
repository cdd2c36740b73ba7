// The bots' views: the slash menu, the command form with its picker, the asker rows, a private
// answer and a bot card's lines and commands foot, driven by their objectNames; and their pictures.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "shared/bots/bot_views.h"
#include "shared/bots/command_form_model.h"
#include "shared/bots/slash_menu_model.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

using namespace ravok;
using namespace ravok::bots;
using composer::CommandDraft;
using test::QmlHarness;

namespace {

// The description comes fourth here but second in CommandBlank, so the arguments are reordered
// below. Kind and required have no defaults and must be spelled out.
CommandBlank blank(const char* name, BlankKind kind, bool required, const char* description = "",
                   QStringList choices = {}) {
  return CommandBlank{name, description, kind, required, choices};
}

// The tests refer to these commands by position and name: the choice picker test takes
// commands[2], and flip and pick must stay at rows 2 and 3 under the heading for the highlight
// checks.
CommandBot dice() {
  CommandBot b("b1", "Dice Roller");
  b.username = "dice";
  b.displayName = "Dice Roller";
  b.commands = {BotCommand{"roll",
                           {blank("sides", BlankKind::wholeNumber, true), blank("times", BlankKind::number, false)},
                           "Rolls a die"},
                BotCommand{"flip", {}, "Flips a coin"},
                BotCommand{"pick", {blank("colour", BlankKind::choice, true, "A colour", {"red", "green", "blue"})}}};
  return b;
}

// This bot is offline, yet the menu still lists its command. Its first blank is a required member,
// so the form opens on a picker box, with two optional blanks held back.
CommandBot mod() {
  CommandBot b("b2", "Moderator");
  b.username = "mod";
  b.displayName = "Moderator";
  b.state = CommandBotState::offline;
  b.commands = {BotCommand{"kick",
                           {blank("user", BlankKind::member, true, "Who goes"), blank("reason", BlankKind::text, false),
                            blank("quiet", BlankKind::yesNo, false)},
                           "Removes someone from the server for a while; they can come back with an invite"}};
  return b;
}

// Wraps a piece of QML in a Rectangle with the id root. The body declares its own required
// properties, which therefore land on that root; the items reach them as root.menu or root.form,
// and loadInline has to supply a value for each.
QByteArray scene(const QByteArray& body) {
  return "import QtQuick\nimport Ravok.Design\nimport Ravok.Bots\n"
         "Rectangle {\n  id: root\n  color: AppTheme.colors.canvas\n" +
         body + "\n}\n";
}

// Shared models and a window for the view tests. C++ destroys members in reverse order, so harness
// has to stay last: the scene then goes away while the models it shows are still alive.
struct BotsViews : ::testing::Test {
  // Searches again on each call and gives null when nothing has that name. Rows come and go with
  // the model, so a pointer kept from before a change may no longer be valid.
  QQuickItem* item(const char* name) { return harness.find<QQuickItem>(QString::fromLatin1(name)); }
  // A popup's rows are made in the frame after it opens, which a loaded machine can put off.
  QQuickItem* awaitShown(const char* name) {
    // Waits up to five seconds and then returns whatever is there, which may be null or still
    // hidden, so callers have to check the result.
    test::waitUntil([&] { return item(name) != nullptr && item(name)->isVisible(); }, 5000);
    return item(name);
  }
  // Clicks the middle of the item, mapped to window coordinates. The assertion leaves this helper
  // and not the test: a null target is recorded as a failure, no click is sent, and the test goes
  // on.
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  }
  // The key goes to the window, which hands it to the item with the active focus, so the focus has
  // to be right before this is called.
  void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(harness.window(), Qt::Key(k), mods); }
  // Runs the event loop briefly so that rows, bindings and focus changes queued by the last step
  // are in place before the next check.
  void settle() { QTest::qWait(20); }

  test::ViewStage stage;
  SlashMenuModel menu{true};
  std::unique_ptr<CommandFormModel> form;
  AskerLinesModel askers;
  QmlHarness harness;
};

TEST_F(BotsViews, TheSlashMenuGroupsHighlightsAndPicks) {
  menu.setBots({dice(), mod()});
  menu.setText("/");
  // The property is declared required in the scene, so the model is passed in with the load. A
  // null root means that the scene did not load, and the test stops there.
  ASSERT_NE(harness.loadInline(scene("  required property SlashMenuModel menu\n"
                                     "  SlashMenu { model: root.menu; x: 16; y: 16; width: 480 }"),
                               {{"menu", QVariant::fromValue(&menu)}}, QSize(520, 360)),
            nullptr);
  QQuickItem* box = item("slash-menu");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_LE(box->height(), 320);  // the rows scroll inside
  ASSERT_NE(item("slash-menu-bot-b1"), nullptr);
  ASSERT_NE(item("slash-command-b1-roll"), nullptr);
  ASSERT_NE(item("slash-menu-bot-b2"), nullptr);
  // The spy is set up before the click, since it records only signals sent after it was made.
  QSignalSpy picked(&menu, &SlashMenuModel::picked);
  click(item("slash-command-b1-flip"));
  ASSERT_EQ(picked.size(), 1);
  // The first index is the emission and the second its argument: picked carries the bot and then
  // the command, so [0][1] is the command.
  EXPECT_EQ(picked[0][1].value<BotCommand>().name, "flip");

  // Narrowed by the word; nothing shown takes no room.
  menu.setText("/ki");
  // The word "ki" starts "kick" but neither a command of the dice bot nor a word of its names, so
  // that whole group goes. Its rows are removed and not just hidden, which is why the lookup below
  // gives null.
  settle();
  EXPECT_EQ(item("slash-command-b1-roll"), nullptr);
  EXPECT_NE(item("slash-command-b2-kick"), nullptr);
  menu.setText("/nothing ");
  settle();
  // The trailing space makes the word complete, and no command has exactly that name. The height
  // must fall to 0 as well, or a layout around the menu would keep a gap.
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->height(), 0);
}

// A menu that comes back on view under a pointer at rest (its slot shown again, as the channel's
// is when a command form closes) keeps its highlight: rows shown under the pointer are no hover,
// and taken as one they changed the menu while its slot was being shown (a binding loop). The
// pointer moving onto a row highlights it.
TEST_F(BotsViews, AMenuShownUnderARestingPointerKeepsItsHighlight) {
  menu.setBots({dice(), mod()});
  menu.setText("/");
  // The surrounding Item stands for the slot: it is hidden until open is set, while the menu model
  // already has its rows and its highlight.
  QObject* root = harness.loadInline(scene("  required property SlashMenuModel menu\n"
                                           "  property bool open: false\n"
                                           "  Item { x: 16; y: 16; width: 480; height: slash.height\n"
                                           "    visible: root.open && root.menu.shown\n"
                                           "    SlashMenu { id: slash; width: parent.width; model: root.menu } }"),
                                     {{"menu", QVariant::fromValue(&menu)}}, QSize(520, 360));
  ASSERT_NE(root, nullptr);
  settle();
  // The row exists although its slot is hidden, so its position can be worked out before anything
  // is on view.
  QQuickItem* flip = item("slash-command-b1-flip");
  ASSERT_NE(flip, nullptr);
  // The pointer is put in place before the slot opens. Moving it afterwards would be a real hover
  // and would not test the resting case.
  QTest::mouseMove(harness.window(), flip->mapToScene(QPointF(flip->width() / 2, flip->height() / 2)).toPoint());
  settle();
  root->setProperty("open", true);
  settle();
  EXPECT_TRUE(flip->isVisible());
  // Row 0 is the heading and row 1 is roll. The pointer rests on flip at row 2, so a 2 here would
  // mean that showing the rows had been taken as a hover.
  EXPECT_EQ(menu.highlightedRow(), 1) << "the first command, under its bot's heading";
  QQuickItem* pick = item("slash-command-b1-pick");
  ASSERT_NE(pick, nullptr);
  // The second move lands four pixels to the right of the first, so the pointer changes its
  // position inside the row and does not merely arrive there.
  for (const qreal dx : {0.0, 4.0}) {
    QTest::mouseMove(harness.window(), pick->mapToScene(QPointF(pick->width() / 2 + dx, pick->height() / 2)).toPoint());
  }
  settle();
  EXPECT_EQ(menu.highlightedRow(), 3) << "moved onto /pick";
}

TEST_F(BotsViews, TheFormWalksToTheMissingBlankAndSends) {
  const CommandBot m = mod();
  // The sources are left empty, so the member picker has no one to offer. The last value turns on
  // sending with Enter.
  form = std::make_unique<CommandFormModel>(CommandDraft(m, m.commands.first()),
                                            CommandFormModel::Setting{{}, 400, false, true});
  ASSERT_NE(harness.loadInline(scene("  required property CommandFormModel form\n"
                                     "  CommandForm { model: root.form; x: 16; y: 16; width: 520 }"),
                               {{"form", QVariant::fromValue(form.get())}}, QSize(560, 400)),
            nullptr);
  settle();
  QQuickItem* user = item("command-blank-user");
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(user->hasActiveFocus());               // the first blank takes the focus
  EXPECT_EQ(item("command-blank-reason"), nullptr);  // optional blanks wait behind "More"
  // Both spies cover the whole test, so the counts at the end also show what the steps in between
  // did not trigger.
  QSignalSpy sent(form.get(), &CommandFormModel::sendRequested);
  QSignalSpy closed(form.get(), &CommandFormModel::closeRequested);
  // Return reaches the picker box through the window's focus, and the form asks for the picker
  // because "user" is both focused and missing.
  key(Qt::Key_Return);  // the focused picker box of a missing blank opens its sheet
  settle();
  QQuickItem* sheet = awaitShown("blank-picker-sheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  QQuickItem* note = awaitShown("blank-picker-note");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());  // no members given: nothing to pick
  // This Escape belongs to the sheet. The form must not take it as its own, which the single close
  // counted at the end confirms.
  key(Qt::Key_Escape);
  settle();
  // The value is set through the model because the empty sheet has no row to click. With it the
  // one required blank is filled and the form is ready.
  form->pickValue("user", "u1", "Ada");
  click(item("command-form-more"));
  settle();
  // The field is created only after "More" is clicked, so it has to be looked up here and not at
  // the start.
  QQuickItem* reason = item("command-blank-reason");
  ASSERT_NE(reason, nullptr);
  reason->forceActiveFocus();
  test::typeKeys(harness.window(), u"be kind");
  // The typed keys reach the draft as they come in; no Enter or change of focus is needed for the
  // value to count.
  EXPECT_EQ(form->draft().wireBlanks().value("reason"), "be kind");
  key(Qt::Key_Return, Qt::ShiftModifier);  // never sends
  EXPECT_EQ(sent.size(), 0);
  key(Qt::Key_Return);
  // Sending does not close the form by itself: the close counted below comes from the Escape that
  // follows.
  ASSERT_EQ(sent.size(), 1);
  key(Qt::Key_Escape);
  EXPECT_EQ(closed.size(), 1);
}

TEST_F(BotsViews, AChoicePickerFillsTheBlank) {
  const CommandBot d = dice();
  // The third command has one required choice blank. Default settings are enough, since this test
  // uses the pointer and sends nothing.
  form = std::make_unique<CommandFormModel>(CommandDraft(d, d.commands[2]), CommandFormModel::Setting{});
  ASSERT_NE(harness.loadInline(scene("  required property CommandFormModel form\n"
                                     "  CommandForm { model: root.form; x: 16; y: 16; width: 520 }"),
                               {{"form", QVariant::fromValue(form.get())}}, QSize(560, 420)),
            nullptr);
  settle();
  click(item("command-blank-colour"));
  settle();
  // The rows of the sheet are named after their values, so the click finds green wherever it
  // stands in the list. The sheet is a popup, hence the wait.
  click(awaitShown("command-pick-green"));
  settle();
  EXPECT_EQ(form->draft().wireBlanks(), (QJsonObject{{"colour", "green"}}));
  EXPECT_TRUE(form->ready());
}

TEST_F(BotsViews, AskerRowsOfferDismissOnlyOnceFailed) {
  // One line is still pending and one has ended in failure. Their ids, c1 and c2, name the rows
  // below and tell the dismiss signal which line is meant.
  askers.setLines({AskerLine{"c1", {}, "b1", "Dice", "roll", AskerLineState::waiting},
                   AskerLine{"c2", {}, "b1", "Dice", "roll", AskerLineState::offline}});
  // The delegate's required properties are filled from the model's roles of the same names, so
  // renaming a role breaks the row. Dismissing goes by clientCmdId and not by index, as both rows
  // have the same bot and command.
  ASSERT_NE(harness.loadInline(scene("  required property AskerLinesModel askers\n"
                                     "  Column { width: 520\n"
                                     "    Repeater { model: root.askers\n"
                                     "      AskerLineRow { required clientCmdId; required lineState; required botName\n"
                                     "        required command\n"
                                     "        width: 520; onDismissed: root.askers.dismiss(clientCmdId) } } }"),
                               {{"askers", QVariant::fromValue(&askers)}}, QSize(560, 120)),
            nullptr);
  QQuickItem* waiting = item("asker-line-c1");
  QQuickItem* offline = item("asker-line-c2");
  ASSERT_TRUE(waiting && offline);
  EXPECT_GT(offline->y(), waiting->y());  // the later nearer the composer
  // The button exists in the waiting row too and is merely hidden, so the check is on its
  // visibility and not on whether it is found.
  EXPECT_FALSE(waiting->findChild<QQuickItem*>("command-dismiss")->isVisible());
  QQuickItem* dismiss = offline->findChild<QQuickItem*>("command-dismiss");
  ASSERT_TRUE(dismiss->isVisible());
  QSignalSpy dismissed(&askers, &AskerLinesModel::dismissed);
  click(dismiss);
  ASSERT_EQ(dismissed.size(), 1);
  // The id in the signal is that of the clicked row, although the other row has a button of the
  // same name; that is why the button is searched for inside its row.
  EXPECT_EQ(dismissed[0][0].toString(), "c2");
  EXPECT_EQ(offline->findChild<QQuickItem*>("asker-line-text")->property("text").toString(),
            "Dice is offline. Try again later.");
}

TEST_F(BotsViews, APrivateAnswerAndACardFoot) {
  int n = 7;
  // The reader supplies seven commands without setting commandCount and finishes within its call,
  // so the foot has its lines before the scene loads.
  auto* holder = new BotCommandsCubit("b1", [&n](QString) -> QCoro::Task<network::ProfileDoor> {
    network::ProfileDoor profile;
    for (int i = 0; i < n; ++i) {
      profile.commands.append(QJsonObject{{"name", QString("c%1").arg(i)}, {"description", "Does <b>things</b>"}});
    }
    co_return profile;
  });
  BotCommandsFootModel foot(holder);
  // This test loads its scene into a harness of its own, declared after the foot, so the window is
  // destroyed before the foot that it shows.
  QmlHarness local;
  ASSERT_NE(local.loadInline(scene("  required property BotCommandsFootModel foot\n"
                                   "  Column { x: 16; y: 16; width: 420; spacing: 12\n"
                                   "    ChannelPrivateAnswer { width: 420; botId: 'b1'\n"
                                   "      botName: 'Dice'; askerName: 'Ada'; usedCommand: 'roll'; text: '<b>4</b>' }\n"
                                   "    BotCardLines { width: 420; readAll: true; switchedOff: true }\n"
                                   "    BotCommandsFoot { model: root.foot; width: 420 } }"),
                             {{"foot", QVariant::fromValue(&foot)}}, QSize(460, 480)),
            nullptr);
  QQuickItem* answer = local.find<QQuickItem>("channel-private-answer");
  ASSERT_NE(answer, nullptr);
  // The answer's text keeps its tags as plain characters: the view passes on what the bot wrote
  // without changing it.
  EXPECT_EQ(answer->findChild<QQuickItem*>("channel-private-answer-text")->property("text").toString(), "<b>4</b>");
  EXPECT_EQ(answer->findChild<QQuickItem*>("channel-private-answer-used")->property("text").toString(),
            "Ada used /roll");
  EXPECT_TRUE(answer->findChild<QQuickItem*>("command-dismiss")->isVisible());
  QQuickItem* all = local.find<QQuickItem>("user-card-all-commands");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->isVisible());
  // Seven commands are more than the five lines the foot shows, so the entry for the full list
  // appears and names the total.
  EXPECT_EQ(all->property("text").toString(), "All 7 commands");
  QSignalSpy opened(&foot, &BotCommandsFootModel::allRequested);
  // The click helper of the fixture aims at the other harness's window, so the click is sent to
  // this one directly, ten pixels in from the entry's corner.
  QTest::mouseClick(local.window(), Qt::LeftButton, {}, all->mapToScene(QPointF(10, 10)).toPoint());
  EXPECT_EQ(opened.size(), 1);
  // The cubit was made with new and the foot does not free it, so it is deleted by hand, after the
  // last check that needs it.
  delete holder;
}

TEST_F(BotsViews, Shots) {
  menu.setBots({dice(), mod()});
  menu.setText("/");
  // Moves the highlight to the second command, so the picture shows a highlight that is not in its
  // starting place.
  menu.handleKey(Qt::Key_Down, {});
  const CommandBot m = mod();
  // The with... calls each return a draft, so they can be chained before the model takes the
  // result. The optional "reason" is filled before the form is built, so the optional blanks are
  // on view without a click on "More".
  form = std::make_unique<CommandFormModel>(
      CommandDraft(m, m.commands.first()).withPick("user", "u1", "Ada Lovelace").withText("reason", "spam"),
      CommandFormModel::Setting{{}, 400, false, true});
  // Replaces the "spam" given with the draft, so the picture shows the later text.
  form->setText("reason", "spam links");
  askers.setLines({AskerLine{"c1", {}, "b1", "Dice Roller", "roll", AskerLineState::thinking},
                   AskerLine{"c2", {}, "b2", "Moderator", "kick", AskerLineState::switchedOff}});
  // All the views share one column and one window, so the picture also shows how their widths and
  // spacing fit together.
  ASSERT_NE(harness.loadInline(scene("  required property SlashMenuModel menu\n"
                                     "  required property CommandFormModel form\n"
                                     "  required property AskerLinesModel askers\n"
                                     "  Column { x: 16; y: 16; width: 560; spacing: 12\n"
                                     "    Repeater { model: root.askers\n"
                                     "      AskerLineRow { required clientCmdId; required lineState; required botName\n"
                                     "        required command; width: 560 } }\n"
                                     "    ChannelPrivateAnswer { width: 560; botId: 'b1'; botName: 'Dice Roller'\n"
                                     "      askerName: 'Ada'; usedCommand: 'roll'; text: 'You rolled 4 and 6.' }\n"
                                     "    SlashMenu { model: root.menu; width: 560 }\n"
                                     "    CommandForm { model: root.form; width: 560 } }"),
                               {{"menu", QVariant::fromValue(&menu)},
                                {"form", QVariant::fromValue(form.get())},
                                {"askers", QVariant::fromValue(&askers)}},
                               QSize(600, 900)),
            nullptr);
  // Rows and layout have to be finished before the picture is taken, or it could catch a
  // half-built scene.
  settle();
  stage.shoot(harness, "bots-menu-form");
}

}  // namespace
