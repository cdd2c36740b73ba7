/*
 * Checks the rules for picking several rows of a list and acting on them together. The controller
 * tests drive toggles, Shift ranges, select-all and clear, then compare the ids in insertion order
 * plus the anchor, and count the changed signals, one for a call that altered something and none
 * otherwise. Fixed tables cover known cases, and a seeded random run holds long mixed sequences to
 * the same rules. The last two parts check when a list-backed selection lets go of its item, and
 * that a bulk verb runs its script only after a confirmed answer.
 */
#include <gtest/gtest.h>
#include <QJSEngine>
#include <QRandomGenerator>
#include <QSignalSpy>

#include "shared/design/widgets/bulk_verb.h"
#include "shared/design/widgets/selection_controller.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"

using namespace ravok::design;

namespace {

const QStringList kItems = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

// The selection's state in one line: ids in insertion order, then the anchor.
std::string stateOf(const SelectionController& s) {
  // Nothing selected and no anchor reads " @-", with a leading space, because the separator is
  // added even when there is nothing to join. Order counts: "a,c" and "c,a" are different states.
  return (s.selected().join(',') + " @" + s.anchor().value_or("-")).toStdString();
}

TEST(SelectionController, OperationsInOrder) {
  struct Step {
    const char* what;
    std::function<void(SelectionController&)> run;
    const char* after;
    int notifications;
  };
  // One controller runs through all the steps, so each expected state builds on the step before,
  // and a step put in the middle changes what follows. Toggling c off leaves "a @c"; from there
  // Shift to e walks c, d, e and appends them after a.
  const Step steps[] = {
      {"toggle adds and anchors", [](auto& s) { s.toggle("c"); }, "c @c", 1},
      {"a second toggle keeps insertion order", [](auto& s) { s.toggle("a"); }, "c,a @a", 1},
      {"toggling a selected item removes it and still anchors it", [](auto& s) { s.toggle("c"); }, "a @c", 1},
      {"Shift extends from the anchor onwards", [](auto& s) { s.extendTo("e", kItems); }, "a,c,d,e @c", 1},
      {"a second Shift-click extends from the same anchor", [](auto& s) { s.extendTo("a", kItems); }, "a,c,d,e,b @c",
       1},
      {"a range already selected adds nothing and tells nobody", [](auto& s) { s.extendTo("d", kItems); },
       "a,c,d,e,b @c", 0},
      {"clear empties and forgets the anchor", [](auto& s) { s.clear(); }, " @-", 1},
      {"a second clear does nothing", [](auto& s) { s.clear(); }, " @-", 0},
      {"Shift without an anchor toggles and anchors", [](auto& s) { s.extendTo("b", kItems); }, "b @b", 1},
      {"Shift on an item outside the list toggles it", [](auto& s) { s.extendTo("zz", kItems); }, "b,zz @zz", 1},
      {"an anchor that left the list makes Shift toggle", [](auto& s) { s.extendTo("d", kItems); }, "b,zz,d @d", 1},
      {"select-all adds the rest in list order, anchor unchanged",
       [](auto& s) {
         s.selectAll({"a", "b", "c"});
       },
       "b,zz,d,a,c @d", 1},
      {"select-all of selected items tells nobody",
       [](auto& s) {
         s.selectAll({"a", "b"});
       },
       "b,zz,d,a,c @d", 0},
  };
  SelectionController selection;
  QSignalSpy changed(&selection, &SelectionController::changed);
  for (const Step& step : steps) {
    changed.clear();
    step.run(selection);
    EXPECT_EQ(stateOf(selection), step.after) << step.what;
    EXPECT_EQ(changed.size(), step.notifications) << step.what;
  }
}

TEST(SelectionController, LimitStopsEveryWayOfAdding) {
  struct Case {
    const char* what;
    std::function<void(SelectionController&)> setup;
    std::function<void(SelectionController&)> last;
    const char* after;
    int notifications;  // of the last call
  };
  const Case cases[] = {
      {"a sixth toggle at the limit changes nothing, not even the anchor",
       [](auto& s) {
         // Select-all sets no anchor, so a is toggled out and back in: the selection is full
         // again, a now stands last, and it is the anchor that the refused toggle must leave
         // alone.
         s.selectAll({"a", "b", "c", "d", "e"});
         s.toggle("a");
         s.toggle("a");
       },
       [](auto& s) { s.toggle("f"); }, "b,c,d,e,a @a", 0},
      {"removing at the limit still works and anchors",
       [](auto& s) {
         s.selectAll({"a", "b", "c", "d", "e"});
       },
       [](auto& s) { s.toggle("c"); }, "a,b,d,e @c", 1},
      {"Shift forward from the only selected anchor fills up to the limit", [](auto& s) { s.toggle("c"); },
       [](auto& s) { s.extendTo("h", kItems); }, "c,d,e,f,g @c", 1},
      {"Shift backward takes the items nearest the click first", [](auto& s) { s.toggle("h"); },
       [](auto& s) { s.extendTo("b", kItems); }, "h,b,c,d,e @h", 1},
      {"Shift at the limit adds nothing",
       [](auto& s) {
         // With no anchor, Shift falls back to toggling j, which a full selection refuses, so the
         // anchor stays empty too.
         s.selectAll({"a", "b", "c", "d", "e"});
       },
       [](auto& s) { s.extendTo("j", kItems); }, "a,b,c,d,e @-", 0},
      {"select-all stops at the limit", [](auto&) {}, [](auto& s) { s.selectAll(kItems); }, "a,b,c,d,e @-", 1},
  };
  for (const Case& c : cases) {
    SelectionController selection(5);
    c.setup(selection);
    // Attached after setup, so signals from preparing the case are not counted.
    QSignalSpy changed(&selection, &SelectionController::changed);
    c.last(selection);
    EXPECT_EQ(stateOf(selection), c.after) << c.what;
    EXPECT_EQ(changed.size(), c.notifications) << c.what;
  }
}

// handleClick takes Shift third and the primary modifier fourth, and returns whether it dealt with
// the click.
TEST(SelectionController, ClicksFollowTheirModifiers) {
  SelectionController selection;
  EXPECT_FALSE(selection.handleClick("b", kItems, false, false));  // a plain click is the row's own
  EXPECT_EQ(stateOf(selection), " @-");
  EXPECT_TRUE(selection.handleClick("b", kItems, false, true));  // the primary modifier toggles
  EXPECT_TRUE(selection.handleClick("d", kItems, true, true));   // Shift wins when both are held
  EXPECT_EQ(stateOf(selection), "b,c,d @b");
  EXPECT_TRUE(selection.handleClick("c", kItems, false, true));
  EXPECT_EQ(stateOf(selection), "b,d @c");

  // Only an anchor left: clear still tells once and forgets it.
  SelectionController anchored;
  // In and out again: nothing is selected but a is still the anchor, and that alone makes the
  // first clear a change.
  anchored.toggle("a");
  anchored.toggle("a");
  QSignalSpy changed(&anchored, &SelectionController::changed);
  anchored.clear();
  anchored.clear();
  EXPECT_EQ(changed.size(), 1);
  EXPECT_FALSE(anchored.anchor().has_value());
}

// Whatever the order of toggles, Shift-clicks, select-alls and clears, the selection never holds
// more than the limit, never holds an id twice, and reports every change it makes.
TEST(SelectionController, RandomOperationsNeverBreakTheLimit) {
  for (int limit : {1, 3, 5}) {
    // The seed is fixed for each limit, so a failing step number can be reproduced.
    QRandomGenerator random(20261217 + limit);
    SelectionController selection(limit);
    QSignalSpy changed(&selection, &SelectionController::changed);
    for (int step = 0; step < 4000; ++step) {
      // Eleven draws fold onto ten items: 0 and 10 both give a, which therefore comes up twice as
      // often as the others.
      const QString item = kItems[random.bounded(kItems.size() + 1) % kItems.size()];
      const QStringList before = selection.selected();
      const std::optional<QString> anchorBefore = selection.anchor();
      // The spy is not emptied in this loop, so the count before the call is kept and subtracted
      // afterwards.
      const qsizetype told = changed.size();
      switch (random.bounded(6)) {
        case 0:
          selection.toggle(item);
          break;
        case 1:
          selection.extendTo(item, kItems);
          break;
        case 2:
          // A draw of 4 makes the list start at e, so an anchor on a to d is missing from it.
          selection.extendTo(item, kItems.mid(random.bounded(5)));  // the anchor may have left the list
          break;
        case 3:
          selection.selectAll(kItems.mid(random.bounded(8)));
          break;
        case 4:
          selection.handleClick(item, kItems, random.bounded(2) == 1, random.bounded(2) == 1);
          break;
        default:
          // Clears in about one step of sixty, which leaves long stretches for the selection to
          // fill up and press on the limit.
          if (random.bounded(10) == 0) selection.clear();
      }
      ASSERT_LE(selection.count(), limit) << "step " << step;
      // A set drops repeats, so the two sizes agree only when no id is held twice.
      ASSERT_EQ(QSet<QString>(selection.selected().begin(), selection.selected().end()).size(), selection.count());
      const bool moved = selection.selected() != before || selection.anchor() != anchorBefore;
      ASSERT_EQ(changed.size() - told, moved ? 1 : 0) << "step " << step;
    }
  }
}

// The argument says whether the item is in the list now. Once it has been seen, its absence keeps
// answering true until restart wipes that memory.
TEST(ListBackedSelection, ForgetsOnlyAnItemThatWasSeenAndLeft) {
  ListBackedSelection selection;
  EXPECT_FALSE(selection.forgets(false));  // not in the list yet (just created, still loading)
  EXPECT_FALSE(selection.forgets(true));
  EXPECT_TRUE(selection.forgets(false));  // it was there and left
  EXPECT_TRUE(selection.forgets(false));
  selection.restart();
  EXPECT_FALSE(selection.forgets(false));  // another item: not seen yet
}

// Gives a verb its texts and action as script functions. The objectName of counter is the flag:
// "0" until run is called, "1" after. js is declared before verb and so destroyed after it, which
// matters because the functions belong to that engine.
struct BulkVerbs : ::testing::Test {
  QJSEngine js;
  BulkVerb verb;
  ravok::test::FakeOverlayPresenter presenter;
  int runs = 0;
  QObject counter;

  BulkVerbs() {
    js.globalObject().setProperty("counter", js.newQObject(&counter));
    counter.setObjectName("0");
    verb.setProperty("label", "Kick");
    verb.setProperty("titleFor", QVariant::fromValue(js.evaluate("(n) => 'Kick ' + n + ' members?'")));
    verb.setProperty("messageFor", QVariant::fromValue(js.evaluate("(n) => n + ' will leave'")));
    verb.setProperty("run", QVariant::fromValue(js.evaluate("() => { counter.objectName = '1' }")));
  }
};

// Both halves share one verb and one counter, so the "0" after the refusal is what lets the later
// "1" prove that the second answer ran it.
TEST_F(BulkVerbs, OnlyAConfirmedAnswerRunsTheVerb) {
  presenter.confirmAnswer = false;  // cancelled or dismissed
  EXPECT_FALSE(ravok::test::await(verb.confirmAndRun(presenter, 3)));
  EXPECT_EQ(counter.objectName().toStdString(), "0");
  EXPECT_EQ(presenter.calls.join('|').toStdString(), "confirm Kick 3 members?");
  EXPECT_EQ(presenter.lastConfirm.message.toStdString(), "3 will leave");
  EXPECT_EQ(presenter.lastConfirm.confirmLabel.toStdString(), "Kick");
  EXPECT_TRUE(presenter.lastConfirm.destructive);

  presenter.confirmAnswer = true;
  EXPECT_TRUE(ravok::test::await(verb.confirmAndRun(presenter, 3)));
  EXPECT_EQ(counter.objectName().toStdString(), "1");
}

}  // namespace
