/*
 * Checks the rules behind popovers, menus, sheets, dialogs and toasts as plain functions and
 * objects, without opening a window. The first tests feed sizes, texts and actions to pure
 * functions and compare the value that comes back, often from a table whose text names the failing
 * case. The timed objects (reopen guard, toast queue, skeleton pulse) run on a fake clock that the
 * test moves by hand, so their limits are checked to the millisecond. The last tests run an
 * awaiting flow against a fake presenter and a list model over a live action list.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>

#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/theme/app_theme.h"
#include "shared/design/widgets/context_menu_region.h"
#include "shared/design/widgets/overlay_rules.h"
#include "shared/design/widgets/reopen_guard.h"
#include "shared/design/widgets/row_actions.h"
#include "shared/design/widgets/row_actions_model.h"
#include "shared/design/widgets/skeleton_pulse.h"
#include "shared/design/widgets/toast_queue.h"
#include "support/fake_clock.h"
#include "support/fake_overlay_presenter.h"
#include "support/model_checker.h"

using namespace ravok::design;
using ravok::Millis;
using ravok::test::FakeClock;

namespace {

const QSizeF kWindow(1000, 800);

// The height limit is the room on the chosen side less 12, but at least 32: 300 below gives 288,
// 600 above gives 588, and 30 below would give 18 and so becomes 32. Below wins with 240 of room
// or when it has at least as much room as above.
TEST(PopoverPlacement, SideAndHeightFollowTheRoomAboveAndBelow) {
  struct Case {
    const char* what;
    qreal roomBelow;  // window bottom - trigger bottom
    qreal roomAbove;  // trigger top
    bool below;
    qreal maxHeight;
  };
  const Case cases[] = {
      {"240 of space below is enough, however much lies above", 300, 600, true, 288},
      {"less below than 240 and than above: above", 200, 600, false, 588},
      {"more below than above: below", 100, 50, true, 88},
      {"never less than 32", 30, 20, true, 32},
      {"equal space goes below", 150, 150, true, 138},
  };
  for (const Case& c : cases) {
    // The window is built around a trigger 40 high so that the case's rooms come out exactly: 600
    // above and 300 below make a height of 940, with the trigger's bottom at 640.
    const QSizeF window(1000, c.roomAbove + 40 + c.roomBelow);
    const QRectF trigger(100, c.roomAbove, 80, 40);
    const PopoverPlacement p = placePopover(trigger, window, 240, PopoverAlignment::start);
    EXPECT_EQ(p.below, c.below) << c.what;
    EXPECT_EQ(p.maxHeight, c.maxHeight) << c.what;
    // The top is asked for a panel 100 high, with a gap of 4 to the trigger. In the second case
    // the trigger starts at 600, so the panel starts at 496 and ends at 596.
    EXPECT_EQ(p.top(100), c.below ? trigger.bottom() + 4 : trigger.top() - 4 - 100) << c.what;
  }
}

// The alignment gives a first left edge, which is then kept between 8 and the window's width less
// 8 less the panel's width. End alignment at 20 with width 352 gives 20 + 40 - 352 = -292, which
// becomes 8; start at 900 with width 240 becomes 752. At width 990 the upper limit would be 2,
// below the lower one, and the lower one wins.
TEST(PopoverPlacement, LeftEdgeByAlignmentKeptEightFromTheEdges) {
  struct Case {
    const char* what;
    qreal triggerLeft;
    qreal width;
    PopoverAlignment alignment;
    qreal left;
  };
  const Case cases[] = {
      {"start lines up the left edges", 300, 240, PopoverAlignment::start, 300},
      {"end lines up the right edges", 300, 240, PopoverAlignment::end, 300 + 40 - 240},
      {"end near the left edge moves right to 8", 20, 352, PopoverAlignment::end, 8},
      {"start near the right edge moves left", 900, 240, PopoverAlignment::start, 1000 - 8 - 240},
      // Wider than the window less 16: the left edge pins at 8 instead of an unordered clamp.
      {"too wide pins at 8", 300, 990, PopoverAlignment::start, 8},
      {"wider than the window pins at 8", 300, 1400, PopoverAlignment::end, 8},
  };
  for (const Case& c : cases) {
    const PopoverPlacement p = placePopover(QRectF(c.triggerLeft, 100, 40, 30), kWindow, c.width, c.alignment);
    EXPECT_EQ(p.left, c.left) << c.what;
  }
  // A window lower than the minimum height keeps the lower bound too.
  EXPECT_EQ(placePopover(QRectF(0, 0, 10, 10), QSizeF(100, 20), 50, PopoverAlignment::start).maxHeight, 32);
}

// A menu 220 wide starts at the anchor's left edge if it fits: 700 + 220 = 920 stays inside 1000.
// From 900 it would end at 1120, so its right edge goes to the anchor's right edge instead, which
// for a point is the point itself.
TEST(MenuPlacement, OpensRightOfThePointerUnlessItWouldLeaveTheWindow) {
  struct Case {
    const char* what;
    QRectF anchor;
    qreal left;
  };
  const Case cases[] = {
      {"300 from the right edge: rightwards", QRectF(700, 50, 0, 0), 700},
      {"100 from the right edge: leftwards, right edge at the pointer", QRectF(900, 50, 0, 0), 900 - 220},
      {"a row's box: right edges line up", QRectF(850, 50, 120, 30), 970 - 220},
      {"no room on the left either: stays", QRectF(150, 50, 0, 0), 150},
  };
  for (const Case& c : cases) EXPECT_EQ(menuLeft(c.anchor, 1000, 220), c.left) << c.what;
  EXPECT_EQ(menuLeft(QRectF(150, 50, 0, 0), 300, 220), 150);  // overflows, yet 150 < 220 from the left
}

// In a wide window the box is 360 wide, and 384 is that width plus the margin of 24 at the right.
// A window of 720 by 480 still gets this corner box. At 400 the box fills the window between
// margins of 15: 400 - 30 = 370.
TEST(ToastBox, DesktopCornerAndCompactMargins) {
  EXPECT_EQ(toastBoxOf(QSizeF(1280, 800)), (ToastBox{24, 1280 - 384, 24, 360}));
  EXPECT_EQ(toastBoxOf(QSizeF(720, 480)), (ToastBox{24, 720 - 384, 24, 360}));
  EXPECT_EQ(toastBoxOf(QSizeF(400, 700)), (ToastBox{15, 15, 10, 370}));
  // Narrower than the margins: never a negative width.
  EXPECT_EQ(toastBoxOf(QSizeF(20, 700)).width, 0);
}

// A confirm dialog is 440 wide, or the window less 48 where that is smaller: 480 gives 432, and 30
// gives 0 and not -18. The sheet takes the width it is asked for, or the window less 80: 480 gives
// 400.
TEST(DialogWidths, ConfirmAndAdaptiveSheet) {
  EXPECT_EQ(confirmDialogWidth(1000), 440);
  EXPECT_EQ(confirmDialogWidth(480), 432);
  EXPECT_EQ(confirmDialogWidth(30), 0);
  EXPECT_EQ(adaptiveSheetWidth(1000, 420), 420);
  EXPECT_EQ(adaptiveSheetWidth(480, 420), 400);
}

// Trimming touches the ends alone: case, accents and the number of inner spaces must all match.
// Without a name to type, the confirm is armed from the start.
TEST(ConfirmArming, OnlyTheExactTrimmedName) {
  const std::optional<QString> name = QStringLiteral("Kahve Dünyası");
  struct Case {
    QString typed;
    bool armed;
  };
  const Case cases[] = {
      {"Kahve Dünyası", true},   {"  Kahve Dünyası \t", true}, {"kahve dünyası", false},
      {"Kahve Dünyas", false},   {"Kahve Dunyasi", false},     {"", false},
      {"Kahve  Dünyası", false},
  };
  for (const Case& c : cases) EXPECT_EQ(confirmArmed(name, c.typed), c.armed) << c.typed.toStdString();
  EXPECT_TRUE(confirmArmed(std::nullopt, QString()));
}

// The double space inside the name is kept. Text that is blank after trimming gives no value,
// which is different from an empty string, so a caller can tell that there is nothing to save.
TEST(NameForm, SavesTheTrimmedTextOrNothing) {
  EXPECT_EQ(nameFormValue("  Weekend  plans "), QString("Weekend  plans"));
  EXPECT_EQ(nameFormValue(" \t "), std::nullopt);
  EXPECT_EQ(nameFormValue(""), std::nullopt);
}

RowAction plain(const char* key) {
  RowAction action;
  action.label = key;
  action.key = key;
  return action;
}
RowAction destructive(const char* key) {
  RowAction action = plain(key);
  action.destructive = true;
  return action;
}

// Reduces the entries to their kinds, so that a whole layout with its dividers compares as one
// list.
std::vector<OverlayEntry::Kind> kinds(const std::vector<OverlayEntry>& entries) {
  std::vector<OverlayEntry::Kind> out;
  for (const OverlayEntry& entry : entries) out.push_back(entry.kind);
  return out;
}

TEST(RowActionEntries, DividersSetOffDestructiveEntriesAndFollowDividerAfter) {
  using K = OverlayEntry::Kind;
  // One divider falls between "c" and "d", where plain entries turn destructive; none falls
  // between "d" and "e".
  const QList<RowAction> mixed = {plain("a"), plain("b"), plain("c"), destructive("d"), destructive("e")};
  EXPECT_EQ(kinds(menuEntries(mixed, {}, false)),
            (std::vector{K::item, K::item, K::item, K::divider, K::item, K::item}));
  EXPECT_EQ(kinds(sheetRows(mixed)), (std::vector{K::item, K::item, K::item, K::divider, K::item, K::item}));

  QList<RowAction> grouped = {plain("a"), plain("b"), plain("c")};
  grouped[0].dividerAfter = true;
  grouped[2].dividerAfter = true;  // the last: no divider follows
  EXPECT_EQ(kinds(menuEntries(grouped, {}, false)), (std::vector{K::item, K::divider, K::item, K::item}));

  // A destructive entry first, then a plain one: nothing to set apart.
  EXPECT_EQ(kinds(menuEntries({destructive("x"), plain("y")}, {}, false)), (std::vector{K::item, K::item}));
}

TEST(RowActionEntries, PartsSubmenusAndBuilders) {
  using K = OverlayEntry::Kind;
  RowAction withSubmenu = plain("level");
  // Setting the function is enough to make this a submenu entry. It returns null here, and the
  // entries still come out right, so the kind does not depend on the list behind it.
  withSubmenu.submenu = [] { return static_cast<RowActionList*>(nullptr); };
  RowAction drawn = plain("strip");
  drawn.builder.url = QUrl("qrc:/x.qml");
  RowActionParts parts;
  parts.caption.url = QUrl("qrc:/caption.qml");
  parts.slot.url = QUrl("qrc:/slot.qml");
  parts.footer.url = QUrl("qrc:/footer.qml");
  // The drawn action comes first, so the submenu action has index 1. With all parts given, caption
  // and slot each get a divider below them, while the footer follows the last action without one.
  const QList<RowAction> actions = {drawn, withSubmenu};
  EXPECT_EQ(kinds(menuEntries(actions, parts, false)),
            (std::vector{K::caption, K::divider, K::slot, K::divider, K::builder, K::submenu, K::footer}));
  // Touch menus show the submenu entry plainly; choosing it opens a sheet.
  EXPECT_EQ(kinds(menuEntries(actions, {}, true)), (std::vector{K::builder, K::item}));
  // An entry refers to its action by the index in the list passed in, here 1 for the submenu
  // action.
  EXPECT_EQ(menuEntries(actions, {}, false)[1].action, 1);
}

// An empty list shows a "no actions" entry below a header or on its own, but a caption takes its
// place and then stands without a divider. As soon as there is an action, the caption gets its
// divider back.
TEST(RowActionEntries, ActionsSheetBodies) {
  using K = OverlayEntry::Kind;
  RowActionParts header;
  header.header.url = QUrl("qrc:/header.qml");
  EXPECT_EQ(kinds(actionsSheetEntries({}, header)), (std::vector{K::header, K::divider, K::noActions}));
  EXPECT_TRUE(actionsSheetEntries({}, {}).size() == 1 && actionsSheetEntries({}, {})[0].kind == K::noActions);

  RowActionParts caption;
  caption.caption.url = QUrl("qrc:/caption.qml");
  EXPECT_EQ(kinds(actionsSheetEntries({}, caption)), (std::vector{K::caption}));  // the caption alone
  EXPECT_EQ(kinds(actionsSheetEntries({plain("a")}, caption)), (std::vector{K::caption, K::divider, K::item}));

  // With everything present, header and caption share one divider, the slot has its own, and the
  // destructive "b" is set apart from "a".
  RowActionParts all = header;
  all.caption = caption.caption;
  all.slot.url = QUrl("qrc:/slot.qml");
  all.footer.url = QUrl("qrc:/footer.qml");
  EXPECT_EQ(
      kinds(actionsSheetEntries({plain("a"), destructive("b")}, all)),
      (std::vector{K::header, K::caption, K::divider, K::slot, K::divider, K::item, K::divider, K::item, K::footer}));
}

// A point to open at rules the sheet out even in a compact window. A tap's point is therefore kept
// in a wide window and dropped in a compact one, where 719 is already compact and 720 is not.
TEST(RowActionSurface, SheetOnlyForCompactWindowsWithoutAPoint) {
  EXPECT_TRUE(rowActionsOpenAsSheet(std::nullopt, QSizeF(400, 800)));
  EXPECT_FALSE(rowActionsOpenAsSheet(QPointF(10, 10), QSizeF(400, 800)));
  EXPECT_FALSE(rowActionsOpenAsSheet(std::nullopt, QSizeF(720, 480)));
  EXPECT_EQ(tapAnchor(QPointF(5, 6), QSizeF(1000, 700)), QPointF(5, 6));
  EXPECT_EQ(tapAnchor(QPointF(5, 6), QSizeF(719, 700)), std::nullopt);
}

// The modifiers must match exactly, apart from the keypad flag, which is ignored: Control added to
// Shift+F10 makes it another key.
TEST(ContextMenuGestures, MenuKeysAndTheSecondaryPressSlop) {
  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool menu;
  };
  const Key keys[] = {
      {Qt::Key_F10, Qt::ShiftModifier, true}, {Qt::Key_Menu, Qt::NoModifier, true},
      {Qt::Key_F10, Qt::NoModifier, false},   {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
      {Qt::Key_Menu, Qt::AltModifier, false}, {Qt::Key_F10, Qt::ShiftModifier | Qt::KeypadModifier, true},
  };
  for (const Key& k : keys) EXPECT_EQ(isMenuKey(k.key, k.modifiers), k.menu) << k.key << " " << k.modifiers;

  MenuPress press;
  EXPECT_FALSE(press.press(QPointF(50, 50), Qt::LeftButton));
  // A drag of exactly 18 pixels still opens the menu and 19 does not. Release ends the tracking in
  // both cases, so each round needs a press of its own.
  for (const auto& [drag, opens] : {std::pair{17.0, true}, std::pair{18.0, true}, std::pair{19.0, false}}) {
    ASSERT_TRUE(press.press(QPointF(50, 50), Qt::RightButton));
    press.move(QPointF(50 + drag, 50));
    EXPECT_EQ(press.release(QPointF(50 + drag, 50)).has_value(), opens) << drag;
    EXPECT_FALSE(press.tracking());
  }
  // The secondary button counts even while the primary one is held. The distance is the straight
  // line: 12 and 12 added up would be 24 and too far, but the diagonal is within 18. The answer is
  // the point of release.
  ASSERT_TRUE(press.press(QPointF(0, 0), Qt::LeftButton | Qt::RightButton));
  press.move(QPointF(12, 12));  // 16.97 pixels
  EXPECT_EQ(press.release(QPointF(12, 12)), QPointF(12, 12));
}

// The guard holds one mark: the trigger and the time it was recorded. Any read clears it, also one
// for another trigger, so a mark can swallow at most one opening. It counts at 399 ms and has run
// out at 400.
TEST(ReopenGuard, SwallowsOneOpeningOfTheSameTriggerWithin400Ms) {
  FakeClock clock;
  ReopenGuard guard(clock);
  QObject trigger;
  QObject other;
  guard.record(&trigger);
  EXPECT_TRUE(guard.consume(&trigger));   // the click that closed it
  EXPECT_FALSE(guard.consume(&trigger));  // read and cleared: the next click opens
  guard.record(&trigger);
  EXPECT_FALSE(guard.consume(&other));
  EXPECT_FALSE(guard.consume(&trigger));  // the other trigger's read cleared it
  guard.record(&trigger);
  clock.advance(Millis(399));
  EXPECT_TRUE(guard.consume(&trigger));
  guard.record(&trigger);
  clock.advance(Millis(400));
  EXPECT_FALSE(guard.consume(&trigger));
}

TEST(ToastQueue, OneAtATimeFourSecondsOrSixForFailures) {
  FakeClock clock;
  ToastQueue toasts(clock);
  // A toast holds its message, whether it reports a failure, and its key; the empty key of this
  // one reads as "toast".
  toasts.show({"Couldn't save. Try again.", true, {}});
  toasts.show({"Password changed.", false, "password-changed"});
  EXPECT_TRUE(toasts.showing());
  EXPECT_EQ(toasts.message(), "Couldn't save. Try again.");
  EXPECT_EQ(toasts.key(), "toast");
  // The toast on show is not counted among the waiting ones.
  EXPECT_EQ(toasts.waiting(), 1);
  clock.advance(Millis(5999));
  EXPECT_EQ(toasts.message(), "Couldn't save. Try again.");
  clock.advance(Millis(1));
  EXPECT_EQ(toasts.message(), "Password changed.");
  EXPECT_EQ(toasts.key(), "password-changed");
  // The second toast's four seconds start when it appears, not when it was queued six seconds
  // earlier.
  clock.advance(Millis(3999));
  EXPECT_TRUE(toasts.showing());
  clock.advance(Millis(1));
  EXPECT_FALSE(toasts.showing());
  EXPECT_EQ(clock.pendingTimers(), 0);

  // Swiped away: the next one shows at once, with its own full time.
  toasts.show({"one", false, {}});
  toasts.show({"two", false, {}});
  // "one" still has 3000 ms to go when it is dismissed. That "two" is showing 3999 ms later proves
  // that the old timer did not carry over to it.
  clock.advance(Millis(1000));
  toasts.dismiss();
  EXPECT_EQ(toasts.message(), "two");
  clock.advance(Millis(3999));
  EXPECT_TRUE(toasts.showing());
}

TEST(SkeletonPulse, DelayPulseAndStillnessOnTheClock) {
  FakeClock clock;
  {
    // Destroyed at the end of this block with 50 ms of its delay still to run, so that a timer
    // left behind would be counted below.
    SkeletonPulse removedEarly(clock, nullptr);
    removedEarly.setDelay(250);
    removedEarly.componentComplete();
    clock.advance(Millis(200));
    EXPECT_FALSE(removedEarly.shown());
  }
  EXPECT_EQ(clock.pendingTimers(), 0);  // removed before its delay: nothing left running

  SkeletonPulse rows(clock, nullptr);
  rows.setDelay(250);
  // Called by hand, since no QML engine creates the object here; the delay counts from this call.
  rows.componentComplete();
  clock.advance(Millis(249));
  EXPECT_FALSE(rows.shown());
  clock.advance(Millis(1));
  EXPECT_TRUE(rows.shown());
  EXPECT_DOUBLE_EQ(rows.pulseOpacity(), SkeletonPulse::kLow);
  // The rise takes 1600 ms and its curve is symmetric, so half the time gives the middle of the
  // range. The fall takes another 1600 ms, which makes a full pulse 3200 ms.
  clock.advance(Millis(800));  // half way up the ease-in-out
  EXPECT_NEAR(rows.pulseOpacity(), (SkeletonPulse::kLow + SkeletonPulse::kHigh) / 2, 0.02);
  clock.advance(Millis(800));
  EXPECT_NEAR(rows.pulseOpacity(), SkeletonPulse::kHigh, 0.01);
  clock.advance(Millis(1600));
  EXPECT_NEAR(rows.pulseOpacity(), SkeletonPulse::kLow, 0.01);

  // Hidden, it stands still and asks for no frames; shown again, it pulses from the low end.
  rows.setRunning(false);
  EXPECT_EQ(clock.pendingTimers(), 0);
  const qreal held = rows.pulseOpacity();
  clock.advance(Millis(800));
  EXPECT_EQ(rows.pulseOpacity(), held);
  rows.setRunning(true);
  EXPECT_DOUBLE_EQ(rows.pulseOpacity(), SkeletonPulse::kLow);
  clock.advance(Millis(800));
  EXPECT_GT(rows.pulseOpacity(), SkeletonPulse::kLow);

  SkeletonPulse atOnce(clock, nullptr);
  // Without a delay the rows show as soon as the component is complete.
  atOnce.componentComplete();
  EXPECT_TRUE(atOnce.shown());
}

// The theme's setting is followed while the pulse lives, in both directions. Standing still means
// a fixed opacity and no pending timer, also when the motion is reduced in the middle of a rise.
TEST(SkeletonPulse, ReducedMotionStandsStillAndResumes) {
  FakeClock clock;
  AppTheme theme(clock);
  theme.setReducedMotion(true);
  SkeletonPulse rows(clock, &theme);
  rows.componentComplete();
  EXPECT_EQ(rows.pulseOpacity(), SkeletonPulse::kStill);
  EXPECT_EQ(clock.pendingTimers(), 0);
  theme.setReducedMotion(false);
  clock.advance(Millis(800));
  EXPECT_GT(rows.pulseOpacity(), SkeletonPulse::kLow);
  EXPECT_LT(rows.pulseOpacity(), SkeletonPulse::kHigh);
  theme.setReducedMotion(true);
  EXPECT_EQ(rows.pulseOpacity(), SkeletonPulse::kStill);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace

namespace {

// A flow as screens write them: ask, then act on the answer.
QCoro::Task<QString> deleteServer(OverlayPresenter& overlays) {
  ConfirmSpec setup;
  setup.title = "Delete Lounge?";
  setup.message = "Everyone loses it.";
  setup.confirmLabel = "Delete";
  setup.typedName = "Lounge";
  const bool confirmed = co_await overlays.showConfirm(std::move(setup));
  if (!confirmed) co_return QString("kept");
  overlays.showToast("Deleted.", false, {});
  co_return QString("deleted");
}

// The fake's answers are ready at once, so deleteServer has run to its end by the time it returns,
// with no event loop. Its first answer is false, which leaves just the confirm in the list of
// calls; the second run adds a confirm and the toast.
TEST(FakeOverlayPresenter, AnswersAtOnceWithoutQml) {
  ravok::test::FakeOverlayPresenter overlays;
  auto kept = deleteServer(overlays);
  ASSERT_TRUE(kept.isReady());
  overlays.confirmAnswer = true;
  auto deleted = deleteServer(overlays);
  ASSERT_TRUE(deleted.isReady());
  EXPECT_EQ(overlays.calls, (QStringList{"confirm Delete Lounge?", "confirm Delete Lounge?", "toast Deleted."}));
  EXPECT_EQ(overlays.lastConfirm.typedName, QString("Lounge"));

  int ran = 0;
  RowActionList levels;
  RowAction none;
  none.key = "level-none";
  none.onSelected = [&ran] { ++ran; };
  levels.setActions({none});
  RowAction level;
  level.key = "level";
  level.submenu = [&levels] { return &levels; };
  RowActionsSpec setup;
  setup.actions = {level};
  // The key belongs to an entry inside the submenu, so the fake has to go through "level" to reach
  // it and run its handler.
  overlays.chooseKey = "level-none";
  auto shown = overlays.showRowActions(std::move(setup));
  EXPECT_TRUE(shown.isReady());
  EXPECT_EQ(ran, 1);
}

}  // namespace

namespace {

TEST(RowActionsModel, FollowsALiveListInPlaceOrRebuilt) {
  RowActionList levels;
  levels.add({{"label", "All"}, {"key", "level-all"}, {"checked", true}});
  levels.add({{"label", "Nothing"}, {"key", "level-none"}, {"checked", false}});
  RowActionsModel model(&levels, RowActionsModel::SheetRows);
  ravok::test::ModelChecker checker(&model);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  const auto checkedAt = [&model](int row) {
    return model.data(model.index(row), RowActionsModel::CheckedRole).toBool();
  };
  // Two rows change their mark, yet the model reports them in a single signal.
  levels.checkOnly("level-none");  // same lines: updated in place
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(checkedAt(0));
  EXPECT_TRUE(checkedAt(1));
  levels.add({{"label", "Delete"}, {"key", "delete"}, {"destructive", true}});  // a divider too: rebuilt
  EXPECT_EQ(reset.count(), 1);
  // Three actions and the divider before the destructive one make four rows.
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.data(model.index(2), RowActionsModel::KindRole).toInt(), RowActionsModel::Divider);
  EXPECT_EQ(model.data(model.index(3), RowActionsModel::KeyRole).toString(), "delete");
  // A divider has no action behind it. Row 3 leads to the third action, so rows and action indexes
  // differ from here on.
  EXPECT_EQ(model.actionAt(2), nullptr);
  EXPECT_EQ(model.actionAt(3)->key, "delete");
}

}  // namespace
