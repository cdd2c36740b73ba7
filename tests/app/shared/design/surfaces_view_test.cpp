/*
 * Opens the sheets, dialogs, forms and toasts of the overlay presenter in a real window and checks
 * their size, position, text and result. A test loads a page, asks the presenter for a surface,
 * lets the scene settle, then acts on it by mouse, key or object name. The request returns a task
 * that stays pending while the surface is open, so the tests inspect the items first and await the
 * answer last. Toasts return nothing and are moved along by the fixture's clock instead.
 */
#include <gtest/gtest.h>

#include "overlay_fixture.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::Millis;

namespace {

struct SurfaceViews : OverlayFixture {
  // The default size is above 720 by 480, so tests that name no size get the desktop forms.
  QObject* page(QSize size = QSize(1000, 700)) {
    return scene("  Rectangle { objectName: 'page'; anchors.fill: parent; color: 'white' }\n", size);
  }
  QQmlComponent* tallContent() {
    return component("Item { implicitHeight: 2000; OutlinedButton { objectName: 'tall-button'; text: 'Top' } }");
  }
  // Closed items may still be waiting for their deferred deletion, so that is carried out first;
  // otherwise the lookup could find a surface that is on its way out. A missing item and a hidden
  // one both answer false.
  bool shown(const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem* at = item(name);
    return at && at->isVisible();
  }
  void pressScrim() {
    // A point this close to the corner lies outside the dialogs and sheets opened here, so only
    // the scrim gets the click.
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
  }
};

TEST_F(SurfaceViews, AdaptiveSheetIsADialogOnDesktopWindowsAndABottomSheetOnCompactOnes) {
  struct Case {
    QSize window;
    bool dialog;
  };
  // The dialog needs both 720 of width and 480 of height: the first window is one pixel too
  // narrow, the second one pixel too low, and the third just meets both.
  for (const Case& c : {Case{{719, 900}, false}, Case{{900, 479}, false}, Case{{720, 480}, true}}) {
    // Packs the size into one number for the failure message: 719 by 900 shows as 7190900.
    SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
    // Every window size starts from a torn down fixture and a new harness. The test framework
    // calls TearDown once more at the end, so it has to bear repeated calls.
    TearDown();
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(page(c.window), nullptr);
    SheetSpec setup;
    setup.content.component = component("Column { OutlinedButton { objectName: 'inside'; text: 'Inside' } }");
    auto sheet = presenter.showAdaptiveSheet(std::move(setup));
    settle();
    EXPECT_TRUE(shown("inside"));
    EXPECT_EQ(shown("adaptive-sheet-dialog"), c.dialog);
    EXPECT_EQ(shown("sheet-drag-handle"), !c.dialog);
    if (c.dialog) {
      EXPECT_EQ(item("adaptive-sheet-dialog")->width(), 420);
    }
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    EXPECT_EQ(ravok::test::await(std::move(sheet)), std::nullopt);
  }
}

TEST_F(SurfaceViews, TheScrimDismissesUnlessTheDesktopCallerSaysOtherwise) {
  for (const QSize window : {QSize(1000, 700), QSize(600, 800)}) {
    TearDown();
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(page(window), nullptr);
    SheetSpec setup;
    setup.content.component = component("Column { OutlinedButton { objectName: 'inside'; text: 'Inside' } }");
    setup.barrierDismissible = false;
    auto sheet = presenter.showAdaptiveSheet(std::move(setup));
    settle();
    pressScrim();
    // Width alone decides here because both windows are taller than 480.
    const bool compact = window.width() < 720;
    // A bottom sheet is always dismissed by its scrim; a dialog that asked not to be stays.
    EXPECT_EQ(sheet.isReady(), compact);
    if (!compact) {
      EXPECT_TRUE(shown("inside"));
      // The dialog ignored the scrim, so its task is still pending and has to be ended by hand
      // before the await below.
      presenter.close(item("inside"));
    }
    EXPECT_EQ(ravok::test::await(std::move(sheet)), std::nullopt);
  }
}

TEST_F(SurfaceViews, TheDialogScrollsContentUnlessItScrollsItself) {
  ASSERT_NE(page(QSize(1000, 600)), nullptr);
  for (const bool scrollable : {true, false}) {
    SheetSpec setup;
    setup.content.component = tallContent();
    setup.scrollable = scrollable;
    auto sheet = presenter.showAdaptiveSheet(std::move(setup));
    settle();
    QQuickItem* box = item("adaptive-sheet-dialog");
    ASSERT_NE(box, nullptr);
    // The content asks for 2000, but the dialog stops at the window's height less 48, here 552,
    // whether or not it does the scrolling.
    EXPECT_EQ(box->height(), 600 - 48);
    EXPECT_EQ(item("adaptive-sheet-scroll")->property("interactive").toBool(), scrollable);
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    ravok::test::await(std::move(sheet));
    settle();
  }
}

TEST_F(SurfaceViews, ConfirmWidthKeysPlainTextAndDismissal) {
  // 440 is the full width; in a window of 460 the dialog shrinks to 460 - 48 = 412.
  for (const auto& [window, width] : {std::pair{QSize(1000, 700), 440}, std::pair{QSize(460, 700), 412}}) {
    TearDown();
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(page(window), nullptr);
    ConfirmSpec setup;
    setup.title = "<i>Open</i> link?";
    setup.message = "<b>https://example.com/?a=1&b=2</b>";
    setup.confirmLabel = "Open anyway";
    setup.confirmKey = "attachment-open-anyway";
    setup.cancelKey = "attachment-open-cancel";
    setup.typedName = "<b>Lounge</b>";
    auto asked = presenter.showConfirm(std::move(setup));
    settle();
    QQuickItem* dialog = item("confirm-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), width);
    EXPECT_NE(item("attachment-open-anyway"), nullptr);
    EXPECT_NE(item("attachment-open-cancel"), nullptr);
    // The caller's keys became the buttons' object names, so nothing answers to this name any
    // more.
    EXPECT_EQ(item("confirm-dialog-confirm"), nullptr);
    QQuickItem* prompt = item("confirm-dialog-prompt");
    EXPECT_EQ(prompt->property("text").toString(), "Type <b>Lounge</b> to confirm");
    EXPECT_EQ(prompt->property("textFormat").toInt(), Qt::PlainText);
    pressScrim();
    EXPECT_FALSE(ravok::test::await(std::move(asked)));  // dismissed: false, never nothing
  }
}

TEST_F(SurfaceViews, TheNameFormClosesWithNothingOrATrimmedName) {
  ASSERT_NE(page(), nullptr);
  for (const char* closer : {"form-dialog-close", "form-dialog-cancel"}) {
    NameFormSpec setup{"Weekend", "Save", "Rename group", "Name"};
    auto form = presenter.showNameForm(std::move(setup));
    settle();
    click(closer);
    EXPECT_EQ(ravok::test::await(std::move(form)), std::nullopt) << closer;
    settle();
  }
  NameFormSpec setup{"  Weekend ", "Save", "Rename group", "Name"};
  auto form = presenter.showNameForm(std::move(setup));
  settle();
  EXPECT_TRUE(item("name-form-save")->isEnabled());
  click("name-form-save");  // unchanged: the initial text, trimmed
  EXPECT_EQ(ravok::test::await(std::move(form)), QString("Weekend"));
}

TEST_F(SurfaceViews, ToastsStandInTheCornerOneAfterAnother) {
  // box is not a plain rectangle: x and width are the toast's own, height holds the gap between
  // the toast and the window's bottom edge, and y is not compared.
  struct Case {
    QSize window;
    QRectF box;
  };
  // In the narrow window the toast spans the width less 15 on each side: 400 - 30 = 370.
  const Case cases[] = {{{1280, 800}, {24, 0, 360, 24}}, {{400, 700}, {15, 0, 370, 10}}};
  for (const Case& c : cases) {
    TearDown();
    harness = std::make_unique<QmlHarness>();
    ASSERT_NE(page(c.window), nullptr);
    presenter.showToast("Couldn't save. <b>Try again.</b>", true, {});
    presenter.showToast("Password changed.", false, "password-changed");
    settle();
    QQuickItem* toast = item("toast");
    ASSERT_NE(toast, nullptr);
    const QRectF at = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
    EXPECT_EQ(at.x(), c.box.x());
    EXPECT_EQ(at.width(), c.box.width());
    EXPECT_EQ(c.window.height() - at.bottom(), c.box.height());
    EXPECT_EQ(item("password-changed"), nullptr);  // waits for the first
    clock.advance(Millis(6000));
    settle();
    EXPECT_TRUE(shown("password-changed"));
    // Passes when the item is hidden or when it now carries another toast's name.
    EXPECT_FALSE(toast->isVisible() && toast->objectName() == "toast");
    // Lets the second toast run out, so that the one shown after the loop does not have to queue
    // behind it.
    clock.advance(Millis(4000));
  }
  // The text is shown as it is.
  presenter.showToast("<b>bold</b>", false, {});
  settle();
  bool plain = false;
  for (QQuickItem* child : item("toast")->childItems()) {
    if (child->property("text").toString() == "<b>bold</b>") {
      plain = child->property("textFormat").toInt() == Qt::PlainText;
    }
  }
  EXPECT_TRUE(plain);
}

// No page is loaded here, so there is no layer to show the toast, and it must not be queued or
// start a timer either.
TEST_F(SurfaceViews, AToastWithoutALayerChangesNothing) {
  presenter.showToast("Saved.", false, {});
  EXPECT_FALSE(presenter.toasts()->showing());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SurfaceViews, ToastsAboveASheetLetTapsThrough) {
  ASSERT_NE(page(QSize(600, 800)), nullptr);
  SheetSpec setup;
  setup.content.component = component(
      "ToastsAbove { implicitHeight: 300\n"
      "  OutlinedButton { objectName: 'under-toast'; y: 240; width: 600; height: 60; text: 'Under'\n"
      "    onClicked: OverlayPresenter.close(this, 'tapped') } }");
  auto sheet = presenter.showAdaptiveSheet(std::move(setup));
  settle();
  presenter.showToast("Copied.", false, "copied");
  settle();
  QQuickItem* above = item("toasts-above");
  ASSERT_NE(above, nullptr);
  QQuickItem* toast = above->findChild<QQuickItem*>("copied");
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  const QRectF toastBox = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
  const QPoint under = toastBox.center().toPoint();
  QQuickItem* button = item("under-toast");
  // Makes sure the toast's centre really lies over the button; without this the click would prove
  // nothing about passing through.
  ASSERT_TRUE(button->contains(button->mapFromScene(under)));
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, under);
  // Only the button's handler closes with this value, so receiving it shows that the toast did not
  // swallow the click.
  EXPECT_EQ(ravok::test::await(std::move(sheet)), QVariant("tapped"));
}

}  // namespace
