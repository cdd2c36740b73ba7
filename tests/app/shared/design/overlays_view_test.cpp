/*
 * Opens real overlays in a window and works them with keys, typing and clicks, then checks what
 * the awaited calls answered and where the focus went. A scene's trigger calls the driver, whose
 * open hook shows an overlay through the presenter; record waits for the answer and stores it in
 * the driver, where done marks its arrival. Tests that run a table of cases drop the window and
 * build another for each case, while presenter, driver and clock stay. The reopening limit runs on
 * the fake clock; waits for closing and for hover labels take real time.
 */
#include <gtest/gtest.h>

#include <variant>

#include "overlay_fixture.h"
#include "shared/design/widgets/focus_rules.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::Millis;

namespace {

// Both components are made with the current harness's engine and root, so they are good for one
// scene and must be made again after the harness is replaced.
struct OverlayViews : OverlayFixture {
  QQmlComponent* popoverContent = nullptr;
  QQmlComponent* sheetContent = nullptr;

  // The column's order is the Tab order: trigger, row, after. The trigger handles Return itself,
  // so that the cases can open an overlay with Space or Enter. The region around the row hands out
  // the driver's actions as its menu.
  QObject* keyScene() {
    QObject* root = scene(
        "  Column {\n"
        "    x: 20; y: 20; spacing: 10\n"
        "    OutlinedButton { id: trigger; objectName: 'trigger'; text: 'Open'; focus: true\n"
        "      onClicked: driver.open(trigger); Keys.onReturnPressed: driver.open(trigger) }\n"
        "    ContextMenuRegion { objectName: 'region'; width: 300; height: 44\n"
        "      rowActions: (region) => driver.actions\n"
        "      OutlinedButton { objectName: 'row'; text: 'Row'; anchors.fill: parent } }\n"
        "    OutlinedButton { objectName: 'after'; text: 'After' }\n"
        "  }\n");
    // Comes after the scene because the components need the engine and the root of the harness
    // that loaded it.
    makeContents();
    return root;
  }
  // The second argument of closePopover and close becomes the answer of the awaited call, so
  // choosing "Nothing" ends up as "none" in the driver and the second sheet button as "2".
  // "Mentions" is the selected row and asks for the focus, which puts the start of the keyboard
  // cases in the middle of the list.
  void makeContents() {
    popoverContent = component(
        "PopoverPadding {\n"
        "  implicitWidth: 240\n"
        "  PopoverHeading { text: 'LEVEL' }\n"
        "  PopoverRow { objectName: 'level-all'; width: parent.width; title: 'All messages'\n"
        "    onClicked: OverlayPresenter.closePopover(this, 'all') }\n"
        "  PopoverRow { objectName: 'level-mentions'; width: parent.width; title: 'Mentions'; selected: true\n"
        "    autofocus: true; onClicked: OverlayPresenter.closePopover(this, 'mentions') }\n"
        "  PopoverRow { objectName: 'level-none'; width: parent.width; title: 'Nothing'\n"
        "    onClicked: OverlayPresenter.closePopover(this, 'none') }\n"
        "}\n");
    sheetContent = component(
        "Column {\n"
        "  OutlinedButton { objectName: 'sheet-first'; text: 'First'; focus: true\n"
        "    onClicked: OverlayPresenter.close(this, 1) }\n"
        "  OutlinedButton { objectName: 'sheet-second'; text: 'Second'; onClicked: OverlayPresenter.close(this, 2) }\n"
        "}\n");
  }
};

// The kinds of step a case is made of: a key click, typed text, a check that no answer has come
// yet, and a check of the focused item's object name.
struct Key {
  int key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
struct Type {
  QString text;
};
// Looks at the driver's done flag and not at the overlay itself.
struct StillOpen {};
struct FocusOn {
  const char* name;
};
using Step = std::variant<Key, Type, StillOpen, FocusOn>;

TEST_F(OverlayViews, EveryOverlayWorksFromTheKeyboard) {
  using Start = std::function<void(OverlayViews&, QQuickItem*)>;
  // Nothing keeps the task that record returns; the answer arrives through the driver, which
  // outlives the window.
  const Start confirm = [](OverlayViews& f, QQuickItem*) {
    ConfirmSpec setup;
    setup.message = "<b>Everyone</b> loses it.";
    setup.confirmLabel = "Delete";
    setup.title = "Delete the server?";
    record(f.presenter.showConfirm(std::move(setup)), &f.driver);
  };
  const Start plainConfirm = [](OverlayViews& f, QQuickItem*) {
    ConfirmSpec setup;
    setup.message = "Open this link?";
    setup.confirmLabel = "Open";
    setup.title = "Leaving Ravok";
    // A confirm is destructive unless told otherwise. Turning that off lets Enter press the
    // focused button, where the destructive dialog ignores Enter and takes Space.
    setup.destructive = false;
    record(f.presenter.showConfirm(std::move(setup)), &f.driver);
  };
  // Until the name matches, Tab skips the confirm button: from the field it goes to cancel and
  // then back to the field. After "  Lounge " has replaced "lounge", the same two Tabs go from the
  // field past cancel to confirm, which shows that the button is armed.
  const Start typedConfirm = [](OverlayViews& f, QQuickItem*) {
    ConfirmSpec setup;
    setup.message = "Type the name to delete it.";
    setup.confirmLabel = "Delete";
    setup.title = "Delete Lounge";
    setup.typedName = "Lounge";
    record(f.presenter.showConfirm(std::move(setup)), &f.driver);
  };
  // The button answers true, while Escape gives no value at all, so the caller can tell the two
  // apart.
  const Start notice = [](OverlayViews& f, QQuickItem*) {
    NoticeSpec setup{"The file was removed.", "Got it", "Why?"};
    record(f.presenter.showNotice(std::move(setup)), &f.driver);
  };
  // Starts with the old name, which the steps select and type over. Three spaces and Enter leave
  // the form open, since there is nothing to save; the next text is saved without its outer
  // spaces.
  const Start nameForm = [](OverlayViews& f, QQuickItem*) {
    NameFormSpec setup{"Old name", "Save", "Rename group", "Name"};
    record(f.presenter.showNameForm(std::move(setup)), &f.driver);
  };
  const Start sheet = [](OverlayViews& f, QQuickItem*) {
    SheetSpec setup;
    // Read when the trigger fires, so it is the component made for the current case's window.
    setup.content.component = f.sheetContent;
    record(f.presenter.showAdaptiveSheet(std::move(setup)), &f.driver);
  };
  // The focus starts on "level-mentions". One Tab reaches "level-none"; a second one runs past the
  // end, closes the popover and goes on to "row", the control after the trigger. Backwards, one
  // step reaches "level-all" and the next closes the popover with the focus on the trigger.
  const Start popover = [](OverlayViews& f, QQuickItem* trigger) {
    PopoverSpec setup;
    setup.trigger = trigger;
    setup.content.component = f.popoverContent;
    setup.label = "Notification level";
    setup.width = 240;
    record(f.presenter.showAnchoredPopover(std::move(setup)), &f.driver);
  };
  // A toast is not awaited and leaves the driver untouched, so its case checks the presenter's
  // queue instead.
  const Start toast = [](OverlayViews& f, QQuickItem*) { f.presenter.showToast("Saved.", false, {}); };
  // For the menu cases: the region opens the menu from its keys, so the driver's hook has nothing
  // to do. In the submenu case three Downs pass reply and copy to reach level, Right enters at
  // level-all, Left returns to level, and after a second Right two Downs reach level-none.
  const Start none = [](OverlayViews&, QQuickItem*) {};

  struct Case {
    const char* what;
    Start start;
    const char* from;  // the focused control the keys start on
    std::vector<Step> steps;
    const char* result;  // what the call answered; "-" nothing chosen; "" no answer at all (a toast)
    const char* focusAfter;
  };
  const Key space{Qt::Key_Space};
  const Key enter{Qt::Key_Return};
  const Key tab{Qt::Key_Tab};
  const Key backtab{Qt::Key_Backtab, Qt::ShiftModifier};
  const Key escape{Qt::Key_Escape};
  const Key down{Qt::Key_Down};
  const Key up{Qt::Key_Up};
  const Key menuKey{Qt::Key_Menu};
  const Key shiftF10{Qt::Key_F10, Qt::ShiftModifier};
  const Key selectAll{Qt::Key_A, Qt::ControlModifier};
  // The focus checks between the keys pin down the path, so that a case cannot reach the right
  // answer by way of a wrong control.
  const Case cases[] = {
      {"destructive confirm: Enter does nothing, Tab and Space confirm",
       confirm,
       "trigger",
       {space, FocusOn{"confirm-dialog-cancel"}, enter, StillOpen{}, tab, enter, StillOpen{}, space},
       "true",
       "trigger"},
      {"destructive confirm: Escape answers false", confirm, "trigger", {space, escape}, "false", "trigger"},
      {"plain confirm: Enter presses the focused cancel", plainConfirm, "trigger", {enter, enter}, "false", "trigger"},
      {"plain confirm: Enter presses the focused confirm",
       plainConfirm,
       "trigger",
       {enter, tab, enter},
       "true",
       "trigger"},
      {"typed name arms on the exact trimmed name only",
       typedConfirm,
       "trigger",
       {space, FocusOn{"input-field-text"}, Type{"lounge"}, tab, FocusOn{"confirm-dialog-cancel"}, tab,
        FocusOn{"input-field-text"}, selectAll, Type{"  Lounge "}, tab, tab, FocusOn{"confirm-dialog-confirm"}, space},
       "true",
       "trigger"},
      {"notice: its one button has the focus",
       notice,
       "trigger",
       {space, FocusOn{"confirm-dialog-confirm"}, enter},
       "true",
       "trigger"},
      {"notice: Escape answers nothing", notice, "trigger", {space, escape}, "nothing", "trigger"},
      {"name form saves the trimmed text on Enter",
       nameForm,
       "trigger",
       {space, FocusOn{"input-field-text"}, selectAll, Type{"   "}, enter, StillOpen{}, selectAll,
        Type{"  Weekend  plans "}, enter},
       "Weekend  plans",
       "trigger"},
      {"name form: Escape answers nothing", nameForm, "trigger", {space, escape}, "nothing", "trigger"},
      {"adaptive sheet: Tab to the second button, Space",
       sheet,
       "trigger",
       {space, FocusOn{"sheet-first"}, tab, space},
       "2",
       "trigger"},
      {"popover: the selected row has the focus, Tab and Enter",
       popover,
       "trigger",
       {enter, FocusOn{"level-mentions"}, tab, enter},
       "none",
       "trigger"},
      {"popover: Escape gives the focus back", popover, "trigger", {space, escape}, "nothing", "trigger"},
      {"popover: Tab past the last row closes it and goes on", popover, "trigger", {space, tab, tab}, "nothing", "row"},
      {"popover: Shift+Tab before the first row closes it",
       popover,
       "trigger",
       {space, backtab, backtab},
       "nothing",
       "trigger"},
      {"menu: Shift+F10, Down to the first, Down, Enter",
       none,
       "row",
       {shiftF10, FocusOn{"row-actions-menu"}, down, FocusOn{"reply"}, down, enter},
       "chosen:copy",
       "row"},
      {"menu: the menu key, Up to the last, Space",
       none,
       "row",
       {menuKey, up, FocusOn{"delete"}, space},
       "chosen:delete",
       "row"},
      {"menu: Right opens the submenu, Left closes it",
       none,
       "row",
       {shiftF10, down, down, down, FocusOn{"level"}, Key{Qt::Key_Right}, FocusOn{"level-all"}, Key{Qt::Key_Left},
        FocusOn{"level"}, Key{Qt::Key_Right}, down, down, enter},
       "chosen:level-none",
       "row"},
      {"menu: Escape closes it, choosing nothing", none, "row", {shiftF10, down, escape}, "-", "row"},
      {"toast: never takes the focus", toast, "trigger", {space}, "", "trigger"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand between the cases: it drops the old window and runs the events that were
    // posted, so calls still open from the last case resume now and not in the middle of this one.
    TearDown();
    harness = std::make_unique<QmlHarness>();
    // Cleared after the teardown, because a call that resumes there can still write its answer.
    driver.done = false;
    driver.result.clear();
    ASSERT_NE(keyScene(), nullptr);
    // The prefix tells a menu choice apart from the answer of an awaited overlay, as both end up
    // in the same result.
    fillActions([this](const QString& key) { driver.answer("chosen:" + key); });
    driver.onOpen = [this, &c](QQuickItem* trigger) { c.start(*this, trigger); };
    // Focused with the reason a Tab press would give, to match a user on the keyboard.
    item(c.from)->forceActiveFocus(Qt::TabFocusReason);
    for (const Step& step : c.steps) {
      if (const auto* key = std::get_if<Key>(&step)) {
        QTest::keyClick(harness->window(), Qt::Key(key->key), key->modifiers);
      } else if (const auto* type = std::get_if<Type>(&step)) {
        typeText(type->text);
      } else if (std::holds_alternative<StillOpen>(step)) {
        // Gives a wrong answer time to arrive; checked straight after the key, the flag could
        // still be false.
        settle();
        EXPECT_FALSE(driver.done) << "answered " << driver.result.toStdString();
      } else if (const auto* focus = std::get_if<FocusOn>(&step)) {
        settle();
        EXPECT_EQ(focused().toStdString(), focus->name);
      }
      settle();
    }
    if (QString(c.result).isEmpty()) {
      settle();
      EXPECT_TRUE(presenter.toasts()->showing());
      EXPECT_FALSE(driver.done);
    } else if (QString(c.result) == "-") {
      // Closing a menu without a choice reports nothing, so the wait is for the menu itself to
      // disappear.
      EXPECT_TRUE(ravok::test::sleepUntil([&] { return !harness->find("row-actions-menu"); }, 2000));
      EXPECT_FALSE(driver.done);
    } else {
      EXPECT_TRUE(ravok::test::sleepUntil([&] { return driver.done; }, 2000));
      EXPECT_EQ(driver.result.toStdString(), c.result);
    }
    // The answer may come before the focus has moved back, so pending events run before the focus
    // is read.
    settle();
    EXPECT_EQ(focused().toStdString(), c.focusAfter);
    // The presenter is shared by all cases, and a toast left showing would still be there in the
    // next one.
    presenter.toasts()->dismiss();
  }
}

// A form in a dialog or a sheet takes typing at once: its first text field has the focus on
// opening, even inside a plain column of fields (each a focus scope of its own), unless the content
// focused a control itself. Typed with the keyboard's own events, without a click.
TEST_F(OverlayViews, TheFirstTextFieldOfADialogOrSheetTakesTheTyping) {
  // Which call opens the form. For the sheet, the window's width then decides the shape: 600 gives
  // a bottom sheet, 1000 a dialog.
  enum class Kind { dialog, sheet };
  struct Case {
    const char* what;
    Kind kind;
    QSize window;
    bool buttonFocused;  // the content gives its button the focus itself
  };
  const Case cases[] = {
      {"dialog", Kind::dialog, QSize(1000, 700), false},
      {"adaptive sheet as a dialog", Kind::sheet, QSize(1000, 700), false},
      {"adaptive sheet as a bottom sheet", Kind::sheet, QSize(600, 700), false},
      {"a control the content focused keeps it", Kind::sheet, QSize(1000, 700), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    harness = std::make_unique<QmlHarness>();
    driver.done = false;
    // The page has nothing to focus, so the focus can come from the overlay alone.
    ASSERT_NE(scene("  Item {}\n", c.window), nullptr);
    // The button stands before the first field, so the cases without a focused button also show
    // that the search for a text field passes over other controls.
    QQmlComponent* form = component(QByteArray("Column {\n"
                                               "  width: 400\n"
                                               "  StyledText { text: 'New chat' }\n"
                                               "  OutlinedButton { objectName: 'form-button'; text: 'Paste'; focus: ") +
                                    (c.buttonFocused ? "true" : "false") +
                                    " }\n"
                                    "  InputField { objectName: 'form-first'; width: 400; label: 'Username' }\n"
                                    "  InputField { objectName: 'form-second'; width: 400; label: 'Note' }\n"
                                    "}\n");
    if (c.kind == Kind::dialog) {
      DialogSpec setup;
      setup.content.component = form;
      record(presenter.showDesignDialog(std::move(setup)), &driver);
    } else {
      SheetSpec setup;
      setup.content.component = form;
      record(presenter.showAdaptiveSheet(std::move(setup)), &driver);
    }
    settle();
    // Sent to the window and not to a field, so the text lands wherever the focus is. With the
    // button focused, both fields must stay empty.
    ravok::test::typeKeys(harness->window(), u"ada");
    settle();
    const auto textOf = [this](const char* name) { return item(name)->property("text").toString().toStdString(); };
    EXPECT_EQ(textOf("form-first"), c.buttonFocused ? "" : "ada");
    EXPECT_EQ(textOf("form-second"), "");
    EXPECT_EQ(focused().toStdString(), c.buttonFocused ? "form-button" : "input-field-text");
    // Closes the form so that the call is answered while its window still exists, before the next
    // case replaces it.
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    EXPECT_TRUE(ravok::test::sleepUntil([&] { return driver.done; }, 2000));
  }
}

// What asks for the focus a moment after the user's act (a chat's composer) leaves it to a text
// field that holds it elsewhere on view and to an open overlay; otherwise it takes it.
TEST_F(OverlayViews, AnAskedForFocusLeavesItToAnotherFieldAndToAnOpenOverlay) {
  ASSERT_NE(scene("  Column {\n"
                  "    InputField { objectName: 'search'; width: 300 }\n"
                  "    OutlinedButton { objectName: 'button'; text: 'Button' }\n"
                  "    InputField { objectName: 'composer'; width: 300 }\n"
                  "  }\n"),
            nullptr);
  // The item that takes the focus is the inner one that InputField exposes as its field property;
  // the named item is the frame around it, and hiding the frame below hides both.
  const auto fieldOf = [this](const char* name) { return item(name)->property("field").value<QQuickItem*>(); };
  fieldOf("search")->forceActiveFocus();
  EXPECT_FALSE(takeFocus(fieldOf("composer")));
  EXPECT_TRUE(fieldOf("search")->hasActiveFocus());
  // A focused button is no reason to hold back; a text field on view is.
  item("button")->forceActiveFocus();
  EXPECT_TRUE(takeFocus(fieldOf("composer")));
  EXPECT_TRUE(fieldOf("composer")->hasActiveFocus());

  // A field hidden since it took the focus (on a branch the shell hid) keeps nothing, and one that
  // comes on view again takes the focus left there; one on view keeps it.
  fieldOf("search")->forceActiveFocus();
  // This one takes the focus only from an item that is off view, so the visible search field keeps
  // it.
  EXPECT_FALSE(takeFocusLeftOffScreen(fieldOf("composer")));
  item("search")->setVisible(false);
  // Hiding the field leaves the active focus on it. The next check rests on that state, so the
  // test stops here if it does not hold.
  ASSERT_TRUE(fieldOf("search")->hasActiveFocus());
  EXPECT_TRUE(takeFocusLeftOffScreen(fieldOf("composer")));
  EXPECT_TRUE(fieldOf("composer")->hasActiveFocus());
  item("search")->setVisible(true);
  // Sets up the same state again for takeFocus, which must also treat a hidden field as no
  // competitor.
  fieldOf("search")->forceActiveFocus();
  item("search")->setVisible(false);
  EXPECT_TRUE(takeFocus(fieldOf("composer")));
  EXPECT_TRUE(fieldOf("composer")->hasActiveFocus());
  item("search")->setVisible(true);

  // With a button focused first, the refusals below come from the open notice and not from another
  // text field.
  item("button")->forceActiveFocus();
  NoticeSpec notice{"The file was removed.", "Got it", "Why?"};
  record(presenter.showNotice(std::move(notice)), &driver);
  settle();
  EXPECT_EQ(focused().toStdString(), "confirm-dialog-confirm");
  EXPECT_FALSE(takeFocus(fieldOf("composer")));
  // The page under the notice has two text fields, and asking for the first one from the window's
  // root must not pull the focus out of the notice.
  EXPECT_FALSE(focusFirstField(harness->window()->contentItem()));
  EXPECT_EQ(focused().toStdString(), "confirm-dialog-confirm");
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return driver.done; }, 2000));
}

struct PopoverViews : OverlayViews {
  QQuickItem* trigger = nullptr;
  int answers = 0;

  // A trigger at (x, y) that opens the notification-level popover when clicked.
  void popoverScene(const QByteArray& triggerPlacement, QSize size = QSize(1000, 700), qreal width = 240,
                    bool alignEnd = false) {
    ASSERT_NE(scene("  OutlinedButton { id: trigger; objectName: 'trigger'; text: 'Level'; " + triggerPlacement +
                        "\n    onClicked: driver.open(trigger) }\n"
                        "  OutlinedButton { objectName: 'elsewhere'; x: 600; y: 300; text: 'Elsewhere' }\n",
                    size),
              nullptr);
    // The open hook below hands over popoverContent, which has to belong to this scene's window.
    makeContents();
    trigger = item("trigger");
    driver.onOpen = [this, width, alignEnd](QQuickItem* at) {
      PopoverSpec setup;
      setup.trigger = at;
      setup.content.component = popoverContent;
      setup.label = "Notification level";
      setup.width = width;
      setup.alignment = alignEnd ? PopoverAlignment::end : PopoverAlignment::start;
      // One scene may open the popover several times; without this, a wait for done could be met
      // by the answer of an earlier opening.
      driver.done = false;
      record(presenter.showAnchoredPopover(std::move(setup)), &driver);
      ++answers;
    };
  }
  // A closed panel that is only waiting for its deletion would still be found by name, so pending
  // deletions run first. Null then means that no popover is open.
  QObject* panel() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return harness->find("anchored-popover");
  }
};

// Checks the placement rules on a real panel. A trigger at 620 in a window 700 high has less than
// 80 of room below it, so the panel goes above. End alignment with width 352 would put the left
// edge far outside for a trigger at 20, so it stops at 8.
TEST_F(PopoverViews, PlacedBelowAboveAndPinnedNearTheLeftEdge) {
  struct Case {
    const char* what;
    QByteArray placement;
    bool alignEnd;
    qreal width;
    bool below;
    qreal left;
  };
  const Case cases[] = {
      {"room below", "x: 300; y: 100", false, 240, true, 300},
      {"near the bottom: above", "x: 300; y: 620", false, 240, false, 300},
      {"end near the left edge: 8 from it", "x: 20; y: 100", true, 352, true, 8},
      {"wider than the window: pinned at 8", "x: 300; y: 100", false, 1200, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    harness = std::make_unique<QmlHarness>();
    popoverScene(c.placement, QSize(1000, 700), c.width, c.alignEnd);
    click("trigger");
    QObject* popover = panel();
    ASSERT_NE(popover, nullptr);
    // Measured on the live item, since the button's size follows from its label and style.
    const QRectF at = trigger->mapRectToScene(QRectF(0, 0, trigger->width(), trigger->height()));
    const qreal x = popover->property("x").toReal();
    const qreal y = popover->property("y").toReal();
    const qreal height = popover->property("height").toReal();
    EXPECT_EQ(x, c.left);
    // A panel asked to be wider than the window gets the window's width, here 1000 in place of
    // 1200, though its left edge is at 8.
    EXPECT_EQ(popover->property("width").toReal(), std::min<qreal>(c.width, 1000));
    if (c.below) {
      EXPECT_EQ(y, at.bottom() + 4);
    } else {
      // Above the trigger it is the bottom edge that keeps the gap of 4, so the panel's own height
      // goes into the sum.
      EXPECT_EQ(y + height, at.top() - 4);
    }
  }
}

// The press closes the popover and leaves a mark for its trigger; the click completed by the
// release finds the mark and is swallowed. Without it, a click on the trigger could not close the
// popover, as it would open again at once.
TEST_F(PopoverViews, TheClickThatClosesItDoesNotReopenIt) {
  popoverScene("x: 40; y: 40");
  click("trigger");
  ASSERT_NE(panel(), nullptr);
  click("trigger");  // the press closes it; its click is swallowed
  EXPECT_EQ(panel(), nullptr);
  EXPECT_TRUE(driver.done);
  EXPECT_EQ(driver.result.toStdString(), "nothing");
  click("trigger");  // the next click opens it again
  EXPECT_NE(panel(), nullptr);

  // A press on the trigger released elsewhere: a click within 400 ms opens nothing, a later one does.
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, centre("trigger"));
  // The panel is gone on the press alone, before any release.
  settle();
  EXPECT_EQ(panel(), nullptr);
  // Released away from the trigger, the press makes no click there, so the mark stays unread until
  // the next click or until it runs out.
  QTest::mouseMove(harness->window(), centre("elsewhere"));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, centre("elsewhere"));
  // At 300 ms the mark still holds and swallows the next click. That click uses it up, so the one
  // after it opens the popover without any more time passing.
  clock.advance(Millis(300));
  click("trigger");
  EXPECT_EQ(panel(), nullptr);
  click("trigger");
  EXPECT_NE(panel(), nullptr);
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, centre("trigger"));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, centre("elsewhere"));
  settle();
  // The same press and release again, but now the full 400 ms pass and the first click opens it.
  clock.advance(Millis(400));
  click("trigger");
  EXPECT_NE(panel(), nullptr);
}

// A glyph button's hover label goes with the press that opens a popover from it, and with a key
// pressed, whether it showed already or was still waiting to: it is not left over what opened. It
// shows again once the pointer has left the button and come back.
TEST_F(PopoverViews, AHoverLabelGoesWithAPressAndComesBackWithTheNextHover) {
  ASSERT_NE(scene("  IconButton { id: trigger; objectName: 'trigger'; x: 300; y: 40; glyph: 'add'\n"
                  "    label: 'New role'; onClicked: driver.open(trigger) }\n"
                  "  OutlinedButton { objectName: 'elsewhere'; x: 600; y: 300; text: 'Elsewhere' }\n"),
            nullptr);
  makeContents();
  trigger = item("trigger");
  // Replaces the hook that popoverScene would set, because this scene has a glyph button as its
  // trigger.
  driver.onOpen = [this](QQuickItem* at) {
    PopoverSpec setup;
    setup.trigger = at;
    setup.content.component = popoverContent;
    setup.label = "Notification level";
    setup.width = 240;
    driver.done = false;
    record(presenter.showAnchoredPopover(std::move(setup)), &driver);
  };
  // The label may be absent or present but hidden; both count as not shown.
  const auto labelShown = [this] {
    QObject* label = harness->find("hover-label");
    return label && label->property("visible").toBool();
  };
  // The pointer's leaving is settled before it returns, so the button sees two events and a new
  // hover begins.
  const auto hoverAgain = [&] {
    QTest::mouseMove(harness->window(), centre("elsewhere"));
    settle();
    QTest::mouseMove(harness->window(), centre("trigger"));
  };
  QTest::mouseMove(harness->window(), centre("trigger"));
  ASSERT_TRUE(ravok::test::sleepUntil(labelShown, 3000)) << "the label shows as the pointer rests";
  click("trigger");
  ASSERT_NE(panel(), nullptr);
  EXPECT_FALSE(labelShown()) << "the press took the shown label down";
  // An expected false waits out the whole 900 ms, giving a label that restarts its wait the time
  // to show itself. The pointer has not moved since the click.
  EXPECT_FALSE(ravok::test::sleepUntil(labelShown, 900)) << "the pointer still rests there";
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return panel() == nullptr; }, 2000));
  EXPECT_FALSE(ravok::test::sleepUntil(labelShown, 900)) << "nor after the popover closed";

  hoverAgain();
  EXPECT_TRUE(ravok::test::sleepUntil(labelShown, 3000)) << "a new hover shows it again";
  // Shift alone activates nothing, so it is the key press itself that takes the label down.
  QTest::keyClick(harness->window(), Qt::Key_Shift);
  EXPECT_FALSE(labelShown()) << "a key took it down";

  // Clicked before the label's wait is over: it does not come after the popover opened.
  hoverAgain();
  // No wait comes between the hover and this click, so the label is still due when the press
  // arrives and has to be called off.
  click("trigger");
  ASSERT_NE(panel(), nullptr);
  EXPECT_FALSE(ravok::test::sleepUntil(labelShown, 1200));
}

TEST_F(PopoverViews, AResizeThatMovesNothingKeepsItOpen) {
  // Anchored to the right edge so that the later resize from 1000 to 900 moves the trigger 100 to
  // the left.
  popoverScene("anchors.right: parent.right; anchors.rightMargin: 40; y: 40");
  click("trigger");
  ASSERT_NE(panel(), nullptr);
  // A change of the window's metrics that leaves its size and the trigger where they were.
  QResizeEvent same(harness->window()->size(), harness->window()->size());
  QCoreApplication::sendEvent(harness->window(), &same);
  // Watched for 200 ms and not read once, so that a closing that comes late would be noticed.
  EXPECT_FALSE(ravok::test::sleepUntil([&] { return panel() == nullptr; }, 200));
  EXPECT_NE(panel(), nullptr);
  // A real resize moves the trigger, anchored to the right edge: the panel closes.
  harness->window()->resize(900, 700);
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return panel() == nullptr; }, 2000));
  EXPECT_EQ(driver.result.toStdString(), "nothing");
}

TEST_F(PopoverViews, ACoveringRouteClosesIt) {
  popoverScene("x: 40; y: 40");
  click("trigger");
  ASSERT_NE(panel(), nullptr);
  // Tells the presenter that another route covers the page, without loading one; the popover must
  // close and its call must be answered.
  presenter.routeCovered();
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return driver.done; }, 2000));
  settle();
  EXPECT_EQ(panel(), nullptr);

  click("trigger");
  ASSERT_NE(panel(), nullptr);
  NoticeSpec notice{"The file was removed.", "Got it", "Why?"};
  // Kept here and not passed to record, so the driver goes on speaking for the popover. The
  // notice's own answer is awaited at the end, where Escape gives no value.
  auto shown = presenter.showNotice(std::move(notice));  // a dialog over the page
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return panel() == nullptr; }, 2000));
  EXPECT_NE(item("attachment-why-explainer"), nullptr);
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  EXPECT_EQ(ravok::test::await(std::move(shown)), std::nullopt);
}

// A window 600 wide turns the same popover call into a sheet with the same content. The rows still
// call closePopover, which has to close the sheet and pass on the chosen value just as it does for
// a panel.
TEST_F(PopoverViews, OnACompactWindowItIsASheetThatClosePopoverPops) {
  popoverScene("x: 40; y: 40", QSize(600, 700));
  click("trigger");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_NE(item("sheet-drag-handle"), nullptr);
  click("level-none");
  EXPECT_TRUE(ravok::test::sleepUntil([&] { return driver.done; }, 2000));
  EXPECT_EQ(driver.result.toStdString(), "none");
  EXPECT_EQ(item("sheet-drag-handle"), nullptr);
}

}  // namespace
