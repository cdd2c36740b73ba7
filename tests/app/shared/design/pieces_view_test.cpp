/*
 * Checks the smaller pieces of the design library, from notices and input fields to buttons,
 * placeholders and the app mark, by stacking them in a column and reading back their geometry,
 * colours and visibility. Handlers in the scenes pass a string to driver.answer, and the tests
 * read it from driver.result to learn which one ran. Delays are passed by advancing the fixture's
 * clock, not by waiting. Many expected values are exact pixels, so a change to a piece's spacing
 * has to be matched here.
 */
#include <gtest/gtest.h>
#include <QAccessible>

#include "overlay_fixture.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::Millis;

namespace {

struct PieceViews : OverlayFixture {
  // Wraps the body in a column as wide as its parent, so the pieces stack in order and one that
  // grows pushes down those after it. The body must hold complete QML objects.
  QObject* view(const QByteArray& body, QSize size = QSize(600, 400)) {
    return scene("  Column { width: parent.width\n" + body + "\n  }\n", size);
  }
  // A missing item counts as not visible. For an existing one, isVisible also takes hidden
  // ancestors into account.
  bool visible(const char* name) {
    QQuickItem* at = item(name);
    return at && at->isVisible();
  }
};

TEST_F(PieceViews, NoticesShowTheirActionAndDismissButtonOnlyWhenGiven) {
  ASSERT_NE(view("    NoticeStrip { objectName: 'bare'; width: parent.width; text: 'Just a note.' }\n"
                 "    NoticeStrip { objectName: 'full'; width: 300; accented: true; actionLabel: 'Review devices'\n"
                 "      dismissible: true; onDismissed: driver.answer('dismissed')\n"
                 "      text: 'Another device joined this account. If it was not you, review your devices now.' }\n"
                 "    NoticeBar { objectName: 'failed'; width: 300\n"
                 "      text: 'Could not refresh the conversation list because the network went away.' }\n"),
            nullptr);
  QQuickItem* bare = item("bare");
  // The buttons exist in a bare strip too and are merely hidden, so the check is for visibility
  // and not for presence.
  EXPECT_FALSE(bare->findChild<QQuickItem*>("notice-strip-dismiss")->isVisible());
  EXPECT_FALSE(bare->findChild<QQuickItem*>("notice-strip-action")->isVisible());
  QQuickItem* full = item("full");
  QQuickItem* dismiss = full->findChild<QQuickItem*>("notice-strip-dismiss");
  ASSERT_TRUE(dismiss->isVisible());
  EXPECT_GT(full->height(), bare->height() + 30);  // the text wraps over several lines...
  EXPECT_EQ(dismiss->y(), 12);                     // ...and the close button stays at the top right
  // The strip is 300 wide, so the 28-pixel button spans 264 to 292 and leaves 8 pixels at the
  // right.
  EXPECT_EQ(dismiss->x() + dismiss->width(), full->width() - 8);
  EXPECT_EQ(dismiss->width(), 28);
  // Half of 28 is 14, so this presses the middle of the button.
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, dismiss->mapToScene(QPointF(14, 14)).toPoint());
  EXPECT_EQ(driver.result.toStdString(), "dismissed");

  QQuickItem* failed = item("failed");
  EXPECT_FALSE(failed->findChild<QQuickItem*>("notice-bar-action")->isVisible());
  EXPECT_GT(failed->height(), 30);  // wrapped, not cut
}

// A labelled field keeps its height as it takes the focus and its label floats, and as it is
// filled, so nothing below it moves; a press on its box beside the text line puts the caret in
// it. A field without a label is 48 pixels tall.
TEST_F(PieceViews, AFieldKeepsItsHeightAsItsLabelFloatsAndTakesAPressOnItsBox) {
  ASSERT_NE(view("    InputField { objectName: 'name'; width: 300; label: 'Display name' }\n"
                 "    InputField { objectName: 'bio'; width: 300; label: 'Bio'; helperText: 'Shown on your card' }\n"
                 "    InputField { objectName: 'search'; width: 300; hint: 'Search' }\n"),
            nullptr);
  QQuickItem* name = item("name");
  QQuickItem* bio = item("bio");
  // The inner text item takes the focus and holds the text, while the outer input is the one whose
  // height and position are measured.
  const auto fieldOf = [](QQuickItem* input) { return input->property("field").value<QQuickItem*>(); };
  // Measured while the field is empty and unfocused, with its label at rest, as the baseline for
  // the later states.
  const qreal height = name->height();
  const qreal bioY = bio->y();
  fieldOf(name)->forceActiveFocus();
  settle();
  EXPECT_EQ(name->height(), height);
  EXPECT_EQ(bio->y(), bioY);
  typeText("Ada");
  // Without focus, only the typed text can still hold the label up, which makes this a different
  // state from the focused one above.
  fieldOf(name)->setFocus(false);
  settle();
  EXPECT_EQ(name->height(), height) << "filled, its label stays up";
  EXPECT_EQ(bio->y(), bioY);

  // Below the text line, on the box's padding.
  const QPointF padding = fieldOf(bio)->mapToScene(QPointF(fieldOf(bio)->width() / 2, fieldOf(bio)->height() + 8));
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, padding.toPoint());
  settle();
  EXPECT_TRUE(fieldOf(bio)->hasActiveFocus());
  EXPECT_EQ(bio->y(), bioY);
  // Typing proves that the press really moved the keyboard: the letter lands in the second field
  // and the first keeps its text.
  typeText("x");
  EXPECT_EQ(fieldOf(bio)->property("text").toString(), "x");
  EXPECT_EQ(fieldOf(name)->property("text").toString(), "Ada");
  EXPECT_EQ(item("search")->height(), 48);
}

TEST_F(PieceViews, EmptyStateSpacingAndSize) {
  ASSERT_NE(view("    EmptyState { objectName: 'plain'; width: parent.width; title: 'No chats yet' }\n"
                 "    EmptyState { objectName: 'small'; width: parent.width; small: true; title: 'No chats yet' }\n"
                 "    EmptyState { objectName: 'acting'; width: parent.width; title: 'No chats yet'\n"
                 "      OutlinedButton { text: 'Start a chat' } }\n"),
            nullptr);
  const qreal plain = item("plain")->height();
  EXPECT_EQ(plain, 80 + 24);  // the 20-pixel title's line, and no space below it
  EXPECT_LT(item("small")->height(), plain);
  // The button adds a 16-pixel gap and its own 44 pixels: 104 + 16 + 44 = 164. Without an action
  // the gap is absent too, as the plain height shows.
  EXPECT_EQ(item("acting")->height(), plain + 16 + 44);
}

// Turkish capitalises a dotted i as a dotted İ, while English drops the dot, so the same text must
// give two different results.
TEST_F(PieceViews, SectionLabelsUpperCaseByTheLanguageAndAreReadAsWritten) {
  for (const char* locale : {"en", "tr"}) {
    TearDown();
    harness = std::make_unique<QmlHarness>();
    // The language is set before the view loads, so the label is built under it.
    translations.install(locale);
    harness->engine().setUiLanguage(locale);
    ASSERT_NE(view("    SectionLabel { objectName: 'label'; width: parent.width; text: 'istanbul friends' }\n"
                   "    SectionLabel { objectName: 'dense'; width: parent.width; dense: true; insets: [1, 2, 3, 4]\n"
                   "      text: 'x' }\n"),
              nullptr);
    QQuickItem* label = item("label");
    const QString shown = label->findChild<QQuickItem*>("section-label-text")->property("text").toString();
    EXPECT_EQ(shown.toStdString(), QString(locale) == "tr" ? "İSTANBUL FRİENDS" : "ISTANBUL FRIENDS");
    // The accessible name must stay in the original case, so a screen reader gets the text as it
    // was written and not the capitals drawn on screen.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), "istanbul friends");
    QQuickItem* dense = item("dense");
    // The insets are 1, 2, 3, 4; the first shifts the text from the left and the second from the
    // top.
    EXPECT_EQ(dense->findChild<QQuickItem*>("section-label-text")->x(), 1);
    EXPECT_EQ(dense->findChild<QQuickItem*>("section-label-text")->y(), 2);
  }
  // The loop ends in Turkish, so English is put back.
  translations.install("en");
}

// canSend alone does not make a send button live; it also needs sends, and without it the button
// looks disabled and ignores clicks.
TEST_F(PieceViews, SendAndDangerButtons) {
  ASSERT_NE(view("    SendButton { objectName: 'no-action'; canSend: true }\n"
                 "    SendButton { objectName: 'live'; canSend: true; sends: true; onSend: driver.answer('sent') }\n"
                 "    DangerButton { objectName: 'off'; text: 'Delete'; enabled: false }\n"),
            nullptr);
  auto ground = [this](const char* name, const char* child) {
    return item(name)->findChild<QQuickItem*>(child)->property("color").value<QColor>();
  };
  EXPECT_EQ(ground("no-action", "send-button-ground").alpha(), 0);  // the disabled look
  click("no-action");
  // Has to be checked before the live button is clicked, because that click answers the same
  // driver.
  EXPECT_FALSE(driver.done);
  EXPECT_EQ(ground("live", "send-button-ground").rgba(), DesignColors::light().accent);
  click("live");
  EXPECT_EQ(driver.result.toStdString(), "sent");
  // With this policy a click on the button does not take the keyboard focus away from where the
  // user is typing.
  EXPECT_EQ(item("live")->property("focusPolicy").toInt(), Qt::NoFocus);

  // Hovering is what could bring up a fill, so the pointer is put on the disabled button before
  // its ground is read.
  QTest::mouseMove(harness->window(), centre("off"));
  settle();
  EXPECT_EQ(ground("off", "danger-button-ground").alpha(), 0);  // no fill under the pointer
  // Compared with a tolerance because a colour stores its alpha rounded.
  EXPECT_NEAR(item("off")->property("ink").value<QColor>().alphaF(), 0.45, 0.01);
}

TEST_F(PieceViews, SkeletonRowsWaitTheirDelayAndAlternateTheirBars) {
  ASSERT_NE(view("    SkeletonRows { objectName: 'later'; width: parent.width; delay: 250; count: 2 }\n"
                 "    SkeletonRows { objectName: 'now'; width: parent.width; count: 2 }\n"),
            nullptr);
  EXPECT_FALSE(visible("later"));
  // While it waits, the placeholder takes up no room, so it does not push down what follows it.
  EXPECT_EQ(item("later")->height(), 0);
  EXPECT_TRUE(visible("now"));
  // Advances by exactly the delay, so the rows must appear once 250 milliseconds are reached and
  // not only after them.
  clock.advance(Millis(250));
  EXPECT_TRUE(visible("later"));
  EXPECT_EQ(item("now")->property("opacity").toReal(), 1);
  const QList<QQuickItem*> first = itemsNamed(item("now"), "skeleton-bar-first");
  const QList<QQuickItem*> second = itemsNamed(item("now"), "skeleton-bar-second");
  // The sizes are asserted because the comparisons below index both lists; each of the two rows
  // contributes one bar to each.
  ASSERT_EQ(first.size(), 2);
  ASSERT_EQ(second.size(), 2);
  EXPECT_GT(first[1]->width(), first[0]->width());    // the odd row's first bar is longer
  EXPECT_LT(second[1]->width(), second[0]->width());  // and its second shorter
}

TEST_F(PieceViews, TheBackSwipeEdgeIsJustItsChildHere) {
  ASSERT_NE(view("    BackSwipeEdge { objectName: 'edge'; width: 300; height: 100; enabled: true\n"
                 "      onBack: driver.answer('back')\n"
                 "      MouseArea { objectName: 'photo'; anchors.fill: parent\n"
                 "        onPressed: (mouse) => driver.answer('pressed at ' + mouse.x) } }\n"),
            nullptr);
  QQuickItem* photo = item("photo");
  // Two pixels from the left edge is where a back swipe would begin. The child fills the edge item
  // and reports the press in its own coordinates, hence the 2 in the expected answer.
  const QPoint edge = photo->mapToScene(QPointF(2, 50)).toPoint();
  QTest::mousePress(harness->window(), Qt::LeftButton, {}, edge);
  // Drags 250 of the 300 pixels to the right, a long swipe, and the answer must still be the
  // child's and not 'back'.
  QTest::mouseMove(harness->window(), edge + QPoint(250, 0));
  QTest::mouseRelease(harness->window(), Qt::LeftButton, {}, edge + QPoint(250, 0));
  EXPECT_EQ(driver.result.toStdString(), "pressed at 2");
}

TEST_F(PieceViews, TheAppMarkReadsItsPictureForEachTheme) {
  ASSERT_NE(view("    AppMark { objectName: 'mark'; size: 48; withName: true }\n"), nullptr);
  QQuickItem* picture = item("app-mark-picture");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->property("ready").toBool());
  EXPECT_EQ(picture->size(), QSizeF(48, 48));
  // Only the end of the address is compared, so the folder does not matter, and the white
  // picture's name would not match this one.
  EXPECT_TRUE(picture->property("source").toUrl().toString().endsWith("app_mark.png"));
  // The theme changes while the mark is on screen, and the same picture item is read again, so its
  // source has to follow in place. Checking ready afterwards shows that the second picture loads
  // too, not just that its address changed.
  theme.setDark(true);
  EXPECT_TRUE(picture->property("source").toUrl().toString().endsWith("app_mark_white.png"));
  EXPECT_TRUE(picture->property("ready").toBool());
}

}  // namespace
