/*
 * Loads small QML scenes into a real window and drives the settings split, segmented control,
 * selection scope, bulk toolbar and furniture strip with clicks and keys. The scenes append a word
 * to the object name of the shared counts object whenever a handler runs, and the tests read that
 * string as a log. It grows through a test unless cleared, so a comparison checks the order and
 * the number of the calls as well as the last one. State that is not logged is read from the
 * properties of items found by object name.
 */
#include <gtest/gtest.h>
#include <QAccessible>

#include "overlay_fixture.h"
#include "shared/design/widgets/selection_scope.h"

using namespace ravok::design;
using namespace ravok::design::test;

namespace {

struct ControlViews : OverlayFixture {
  // The log of handler calls so far, in order, each ended by a semicolon, such as
  // "devices;theme;".
  QString told() const { return counts.objectName(); }
  // Builds the events by hand because QTest::keyClick has no way to mark a key as auto-repeated.
  // Settles at the end, so the selection can be read straight away.
  void key(Qt::Key key, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(harness->window(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(harness->window(), &release);
    settle();
  }
  QString selectedId() { return item("split")->property("selectedId").toString(); }
};

// Four categories in two groups and one without a group; each page has a field and a link to
// the device list.
constexpr const char* kSplitScene = R"(
  Component { id: page
    Column { TextInput { objectName: 'page-field'; width: 200; height: 24; font: AppTheme.text.body.font; text: 'name' }
      TextButton { objectName: 'to-devices'; text: 'Devices'
        onClicked: PaneRules.selectInSplit(this, 'devices') } } }
  SettingsSplit { objectName: 'split'; width: 900; height: 600; title: 'Settings'; initialId: 'gone'
    categories: [
      { id: 'account', label: 'Account', icon: 'person_outline', group: 'You', builder: page, rowKey: 'cat-account' },
      { id: 'devices', label: 'Devices', icon: 'devices', group: 'You', builder: page, rowKey: 'cat-devices' },
      { id: 'theme', label: 'Theme', icon: 'palette', group: 'App', trailing: 'Dark', builder: page, rowKey: 'cat-theme' },
      { id: 'about', label: 'About', icon: 'info_outline', builder: page, rowKey: 'cat-about' } ]
    onCategorySelected: (id) => counts.objectName = counts.objectName + id + ';'
    TextButton { objectName: 'sign-out'; text: 'Sign out' } }
)";

// Covers the split from its first selection through keys, focus, links and clicks to a change of
// its categories. The log must grow only for changes the user makes.
TEST_F(ControlViews, SettingsSplitKeysFollowTheTableAndTellEachChangeOnce) {
  ASSERT_NE(scene(kSplitScene), nullptr);
  EXPECT_EQ(selectedId().toStdString(), "account");  // an unknown initial id shows the first category
  EXPECT_EQ(told().toStdString(), "");
  // The detail item carries the id of its category in its name, so finding it shows which page was
  // built.
  EXPECT_NE(item("settings-detail-account"), nullptr);
  EXPECT_TRUE(item("settings-split-footer-rule")->isVisible());
  // Focus as if by Tab, since the focus ring checked further down is meant for keyboard users.
  item("settings-categories")->forceActiveFocus(Qt::TabFocusReason);
  settle();

  struct Step {
    Qt::Key key;
    bool repeat;
    const char* selected;
    const char* told;  // everything told so far
  };
  // A row's last text holds the whole log up to that step, so a call too many or too few also
  // shows in the rows after it. Left has no meaning in this list and changes nothing.
  const Step steps[] = {
      {Qt::Key_Up, false, "account", ""},  // at the first: stays, nobody is told
      {Qt::Key_Down, false, "devices", "devices;"},
      {Qt::Key_Down, true, "theme", "devices;theme;"},  // held down: repeats move too
      {Qt::Key_Down, true, "about", "devices;theme;about;"},
      {Qt::Key_Down, true, "about", "devices;theme;about;"},  // no wrap-around
      {Qt::Key_Home, false, "account", "devices;theme;about;account;"},
      {Qt::Key_End, false, "about", "devices;theme;about;account;about;"},
      {Qt::Key_Left, false, "about", "devices;theme;about;account;about;"},
  };
  for (const Step& step : steps) {
    key(step.key, step.repeat);
    EXPECT_EQ(selectedId().toStdString(), step.selected) << step.key;
    EXPECT_EQ(told().toStdString(), step.told) << step.key;
  }
  EXPECT_NE(item("settings-detail-about"), nullptr);  // the page is built afresh per category
  EXPECT_EQ(item("settings-detail-account"), nullptr);
  QList<QQuickItem*> rings = itemsNamed(item("split"), "settings-category-focus");
  // Only one category shows its ring, however many the keys have passed through.
  EXPECT_EQ(std::count_if(rings.begin(), rings.end(), [](QQuickItem* ring) { return ring->isVisible(); }), 1);

  // Arrows do nothing while the focus is in the detail page.
  item("page-field")->forceActiveFocus(Qt::MouseFocusReason);
  // If the list still listened, Up would move from "about" to "theme".
  key(Qt::Key_Up);
  EXPECT_EQ(selectedId().toStdString(), "about");
  EXPECT_EQ(std::count_if(rings.begin(), rings.end(), [](QQuickItem* ring) { return ring->isVisible(); }), 0);

  // A link inside the page selects the device list, as a click on its row would.
  counts.setObjectName({});
  // The button in the page calls PaneRules.selectInSplit with 'devices'. The log was cleared just
  // before, so "devices;" is this click alone, told once.
  click("to-devices");
  EXPECT_EQ(selectedId().toStdString(), "devices");
  EXPECT_EQ(told().toStdString(), "devices;");
  EXPECT_NE(item("settings-detail-devices"), nullptr);
  click("cat-theme");
  EXPECT_EQ(told().toStdString(), "devices;theme;");

  // Rebuilt without the selected category: the first one shows, and nobody is told.
  QJSValue kept = item("split")->property("categories").value<QJSValue>();
  // Made by the scene's own engine, because script values belong to one engine. It reuses entries
  // 0 and 3, account and about, with their page builders, and so drops the selected "theme".
  QJSValue fewer = harness->engine().newArray(2);
  fewer.setProperty(0, kept.property(0));
  fewer.setProperty(1, kept.property(3));
  item("split")->setProperty("categories", QVariant::fromValue(fewer));
  settle();
  EXPECT_EQ(selectedId().toStdString(), "account");
  // Falling back to the first category is not a choice of the user, so the log stays as it was.
  EXPECT_EQ(told().toStdString(), "devices;theme;");
}

// The plainest split: no groups, no initial id and no footer child.
TEST_F(ControlViews, SettingsSplitHeadingsAndFooter) {
  ASSERT_NE(scene(R"(
    Component { id: page; Item {} }
    SettingsSplit { objectName: 'split'; width: 900; height: 600; title: 'Settings'
      categories: [ { id: 'a', label: 'A', builder: page }, { id: 'b', label: 'B', builder: page } ] }
  )"),
            nullptr);
  EXPECT_FALSE(item("settings-split-footer-rule")->isVisible());  // no footer, no rule
  EXPECT_EQ(item("settings-split-column")->width(), 240);
}

// Four controls in one scene: one with mixed segments, one whose selected value matches no option,
// one read-only and one stretched. Those with a handler write to the same log, so a stray call
// from the read-only one would show.
TEST_F(ControlViews, SegmentedControlStates) {
  ASSERT_NE(scene(R"(
    property var picks: []
    Column { spacing: 8
      SegmentedControl { objectName: 'levels'; selected: 'medium'
        options: [ { value: 'off', label: 'Off', key: 'ns-off' }, { value: 'medium', label: 'Medium', key: 'ns-medium' },
                   { value: 'high', label: 'High', key: 'ns-high', pending: true },
                   { value: 'max', label: 'Max', key: 'ns-max', enabled: false } ]
        onPicked: (value) => counts.objectName = counts.objectName + value + ';' }
      SegmentedControl { objectName: 'none'; selected: 'nothing'
        options: [ { value: 'a', label: 'A' }, { value: 'b', label: 'B' }, { value: 'c', label: 'C' } ] }
      SegmentedControl { objectName: 'still'; readOnly: true; selected: 'a'
        options: [ { value: 'a', label: 'A', key: 'still-a' }, { value: 'b', label: 'B', key: 'still-b' } ]
        onPicked: (value) => counts.objectName = counts.objectName + 'still;' }
      SegmentedControl { objectName: 'wide'; width: 600; stretch: true; compact: true; selected: 'a'
        options: [ { value: 'a', label: 'A', key: 'wide-a' }, { value: 'b', label: 'Bee bee', key: 'wide-b' },
                   { value: 'c', label: 'A much longer label than the others', key: 'wide-c' } ] }
    }
  )"),
            nullptr);
  const DesignColors& colors = DesignColors::light();
  // Names the visible dividers of a control by colour and sorts the names, so the result tells how
  // many there are of each kind without relying on the order in which the items are found.
  auto dividers = [this](const char* control) {
    QStringList shown;
    for (QQuickItem* divider : itemsNamed(item(control), "segment-divider")) {
      if (!divider->isVisible()) continue;
      shown << (divider->property("color").value<QColor>().rgba() == DesignColors::light().accent ? "accent" : "line");
    }
    std::sort(shown.begin(), shown.end());
    return shown.join(',').toStdString();
  };
  auto label = [this](const char* key) { return item(key)->findChild<QQuickItem*>("segment-label"); };

  // Tapping the selected segment tells again; pending and unavailable segments do not react.
  click("ns-medium");
  // The handler merely logs the value and the scene keeps selected at 'medium', so this click is
  // told without moving the selection.
  click("ns-off");
  click("ns-high");
  click("ns-max");
  EXPECT_EQ(told().toStdString(), "medium;off;");
  // Four segments have three dividers, and the two beside the selected second one are accented.
  // Had the click on the first segment moved the selection, it would read "accent,line,line".
  EXPECT_EQ(dividers("levels"), "accent,accent,line");
  EXPECT_EQ(label("ns-medium")->property("color").value<QColor>().rgba(), colors.accent);
  EXPECT_EQ(label("ns-high")->property("color").value<QColor>().rgba(), colors.inkFaint);  // pending: dimmed...
  EXPECT_FALSE(label("ns-high")->property("font").value<QFont>().strikeOut());             // ...not struck
  EXPECT_TRUE(label("ns-max")->property("font").value<QFont>().strikeOut());
  // A pending segment cannot take the focus, so the keyboard cannot reach what a click cannot
  // pick.
  EXPECT_EQ(item("ns-high")->property("focusPolicy").toInt(), Qt::NoFocus);
  EXPECT_EQ(item("ns-off")->property("focusPolicy").toInt(), Qt::StrongFocus);

  // No matching option: nothing selected, every divider is line.
  EXPECT_EQ(dividers("none"), "line,line");
  for (QQuickItem* ring : itemsNamed(item("none"), "segment-ring")) EXPECT_FALSE(ring->isVisible());

  // Read-only: 55 %, no taps, not enabled.
  EXPECT_NEAR(item("still")->opacity(), 0.55, 1e-6);
  click("still-b");
  // The read-only control's handler would have added "still;".
  EXPECT_EQ(told().toStdString(), "medium;off;");
  EXPECT_FALSE(item("still-a")->isEnabled());

  // Stretched: equal widths, long labels cut.
  EXPECT_EQ(item("wide-a")->width(), item("wide-c")->width());
  EXPECT_EQ(item("wide-a")->height(), 28);
}

// Four places for a click or key to land: a search field outside the scope, three rows inside it,
// a loose row and a dialog part that fires on Enter. The rows pass the modifiers of a tap to
// tap(), which decides between selecting and opening.
constexpr const char* kSelectionScene = R"(
  Column {
    TextInput { objectName: 'search'; width: 200; height: 24; font: AppTheme.text.body.font; text: 'find me' }
    SelectionScope { objectName: 'scope'; width: 400; height: 120; items: ['a', 'b', 'c']
      controller: SelectionController { limit: 5 }
      Column { width: 400
        Repeater { model: ['a', 'b', 'c']
          SelectableRow { id: entry; required property string modelData; itemId: modelData; width: 400; height: 32
            onActivated: counts.objectName = counts.objectName + 'open ' + itemId + ';'
            DesignRow { objectName: 'row-' + entry.itemId; width: 400; dense: true; title: entry.itemId
              tappable: true; selected: entry.selected; onTapped: (modifiers) => entry.tap(modifiers) } } } } }
    SelectableRow { id: loose; itemId: 'z'; width: 400; height: 32
      onActivated: counts.objectName = counts.objectName + 'open z;'
      DesignRow { objectName: 'row-z'; width: 400; dense: true; title: 'z'; tappable: true; selected: loose.selected
        onTapped: (modifiers) => loose.tap(modifiers) } }
    EnterFiresPrimary { objectName: 'enter'; width: 400; height: 40; canFire: () => true
      onPrimary: counts.objectName = counts.objectName + 'primary;'
      Column { TextButton { objectName: 'plain-button'; text: 'x' }
        TextInput { objectName: 'dialog-field'; width: 100; height: 20; font: AppTheme.text.body.font; text: 'x' } } }
  }
)";

TEST_F(ControlViews, SelectionScopeClicksAndKeys) {
  ASSERT_NE(scene(kSelectionScene), nullptr);
  auto* scope = harness->find<SelectionScope>("scope");
  SelectionController* selection = scope->controller();
  // The selected ids joined with commas, empty when nothing is selected.
  auto state = [&] { return selection->selected().join(',').toStdString(); };
  auto rowSelected = [this](const char* row) { return item(row)->property("selected").toBool(); };

  // Without a modifier the tap opens the row and leaves the selection empty.
  click("row-a");  // a plain click is the row's own
  EXPECT_EQ(told().toStdString(), "open a;");
  EXPECT_EQ(state(), "");
  // Control selects "a" and makes it the start of the range that the next click extends to "c". If
  // Control won there, the result would be "a,c" without the row between.
  QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::ControlModifier, centre("row-a"));
  QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, centre("row-c"));
  settle();
  EXPECT_EQ(state(), "a,b,c");  // Shift wins over Control
  EXPECT_TRUE(rowSelected("row-b"));
  EXPECT_TRUE(scope->hasActiveFocus());  // so that Escape reaches the scope next
  QTest::keyClick(harness->window(), Qt::Key_Escape);
  EXPECT_EQ(state(), "");
  EXPECT_FALSE(rowSelected("row-b"));
  QTest::keyClick(harness->window(), Qt::Key_A, Qt::MetaModifier);  // Meta+A on every platform
  EXPECT_EQ(state(), "a,b,c");
  // Clears the selection, so that the empty state checked further down can only be broken by the
  // Control+A in the search field.
  QTest::keyClick(harness->window(), Qt::Key_Escape);

  // Outside any scope a row is never selected and every click is its own.
  QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::ControlModifier, centre("row-z"));
  // The modifier has no effect without a scope: the row opens, as after a plain click.
  EXPECT_FALSE(rowSelected("row-z"));
  EXPECT_EQ(told().toStdString(), "open a;open z;");

  // Control+A in the search field selects its text and leaves the rows alone.
  item("search")->forceActiveFocus(Qt::MouseFocusReason);
  // The field has to use up the key itself; if it reached the scope, all three rows would be
  // selected.
  QTest::keyClick(harness->window(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(item("search")->property("selectedText").toString().toStdString(), "find me");
  EXPECT_EQ(state(), "");
  EXPECT_EQ(told().toStdString(), "open a;open z;");

  // Enter fires the primary action, but not from an editable field.
  item("plain-button")->forceActiveFocus(Qt::TabFocusReason);
  // The button does not sit in the way: the key reaches the surrounding item, which logs
  // "primary;". canFire is true throughout, so only the focus decides.
  QTest::keyClick(harness->window(), Qt::Key_Return);
  item("dialog-field")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(harness->window(), Qt::Key_Enter, Qt::KeypadModifier);
  // A single "primary;" covers both presses: the first one fired, and the keypad Enter in the text
  // field did not.
  EXPECT_EQ(told().toStdString(), "open a;open z;primary;");
}

// Shared by the two toolbar tests. Of the four verbs only Kick has an action to run, and the
// root's compactBar switches the bar's size from outside.
constexpr const char* kToolbarScene = R"(
  property bool compactBar: false
  BulkToolbar { objectName: 'bar'; width: 700; count: 5; compact: compactBar
    onClearRequested: counts.objectName = counts.objectName + 'clear;'
    verbs: [
      BulkVerb { label: 'Kick'; icon: 'person_remove'; key: 'bulk-kick'; titleFor: (n) => 'Kick ' + n + ' members?'
        messageFor: (n) => 'They can join again.'; run: () => counts.objectName = counts.objectName + 'kick;' },
      BulkVerb { label: 'Ban'; icon: 'block'; key: 'bulk-ban'; titleFor: (n) => 'Ban?'; messageFor: (n) => '' },
      BulkVerb { label: 'Mute'; icon: 'mic_off'; key: 'bulk-mute'; titleFor: (n) => 'Mute?'; messageFor: (n) => '' },
      BulkVerb { label: 'Warn'; icon: 'warning'; key: 'bulk-warn'; titleFor: (n) => 'Warn?'; messageFor: (n) => '' } ] }
)";

TEST_F(ControlViews, BulkToolbarCountsVerbsAndConfirms) {
  // Runs the whole scene once per language, as the singular and plural forms come from the
  // translations.
  for (const auto& [lang, one, five] :
       {std::tuple{"en", "1 selected", "5 selected"}, std::tuple{"tr", "1 seçildi", "5 seçildi"}}) {
    // Called by hand to clear away the scene of the pass before; the new harness and its scene
    // then start in the language set below.
    TearDown();
    harness = std::make_unique<QmlHarness>();
    translations.install(lang);
    harness->engine().setUiLanguage(lang);
    ASSERT_NE(scene(kToolbarScene), nullptr);
    QQuickItem* count = item("bulk-toolbar-count");
    EXPECT_EQ(count->property("text").toString().toStdString(), five);
    // Changes the count on the living bar, so the text has to follow by itself from the plural to
    // the singular form.
    item("bar")->setProperty("count", 1);
    EXPECT_EQ(count->property("text").toString().toStdString(), one);
  }
  // The bar below still comes from the Turkish pass; the remaining checks look at keys and sizes,
  // which do not depend on the language.
  translations.install("en");
  EXPECT_NE(item("bulk-kick"), nullptr);
  EXPECT_NE(item("bulk-mute"), nullptr);
  EXPECT_EQ(item("bulk-warn"), nullptr);  // only the first three
  EXPECT_EQ(item("bar")->height(), 56);
  EXPECT_EQ(item("bulk-toolbar-count")->property("font").value<QFont>().pixelSize(), DesignText::headlineSoft.size);
  // Goes through the root's property, as the bar's compact is bound to it; the height falls from
  // 56 to 48.
  harness->root()->setProperty("compactBar", true);
  EXPECT_EQ(item("bar")->height(), 48);
}

// Tries the three ways out of the confirmation, the cancel button, Escape and the confirm button,
// on the same scene. The shared log proves that only the last one runs the verb.
TEST_F(ControlViews, CancelledBulkConfirmationRunsNothing) {
  ASSERT_NE(scene(kToolbarScene), nullptr);
  click("bulk-kick");
  ASSERT_NE(item("confirm-dialog-cancel"), nullptr);
  click("confirm-dialog-cancel");
  EXPECT_EQ(told().toStdString(), "");
  click("bulk-kick");
  QTest::keyClick(harness->window(), Qt::Key_Escape);  // dismissed
  settle();
  // Still empty after two questions, so neither way of declining ran the action.
  EXPECT_EQ(told().toStdString(), "");
  click("bulk-kick");
  click("confirm-dialog-confirm");
  // One "kick;" for three openings: the declined ones were not kept and run later.
  EXPECT_EQ(told().toStdString(), "kick;");
  // Clearing the selection asks nothing first; the click is logged at once.
  click("bulk-toolbar-clear");
  EXPECT_EQ(told().toStdString(), "kick;clear;");
}

TEST_F(ControlViews, FurnitureStripAndButtons) {
  ASSERT_NE(scene(R"(
    Column {
      FurnitureStrip { objectName: 'padded'; width: 600; padsBottom: true; systemBottomInset: 20; opens: true
        openKey: 'call-strip-open'; openHint: 'Returns to the call'
        onOpenRequested: counts.objectName = counts.objectName + 'open;'
        Row { objectName: 'strip-content'; anchors.verticalCenter: parent.verticalCenter; spacing: 8
          FurnitureGlyph { icon: 'call'; tint: AppTheme.colors.positive }
          FurnitureButton { objectName: 'mute'; glyph: 'mic_off'; label: 'Mute'; tone: FurnitureTone.On; dense: true
            onClicked: counts.objectName = counts.objectName + 'mute;' }
          FurnitureButton { objectName: 'off'; glyph: 'mic'; label: 'Unmute'; tone: FurnitureTone.On; enabled: false }
          FurnitureButton { objectName: 'roomy'; glyph: 'call_end'; label: 'Hang up'; tone: FurnitureTone.Danger } } }
      FurnitureStrip { objectName: 'bare'; width: 600; openKey: 'bare-door' }
    }
  )"),
            nullptr);
  // The strip is 56 high and padsBottom adds the system inset of 20. The bare strip sets neither
  // and keeps its 56.
  EXPECT_EQ(item("padded")->height(), 76);
  EXPECT_EQ(item("bare")->height(), 56);
  // The lower edge of the content, measured in the strip's coordinates, stays within the first 56,
  // so the added inset holds no controls.
  EXPECT_LE(item("strip-content")->mapToItem(item("padded"), {0, item("strip-content")->height()}).y(), 56);
  click("mute");
  EXPECT_EQ(told().toStdString(), "mute;");  // a button's own press, not the door's
  // A point of the strip to the right of the buttons, where the press belongs to the strip itself.
  QTest::mouseClick(harness->window(), Qt::LeftButton, {}, item("padded")->mapToScene({500, 10}).toPoint());
  EXPECT_EQ(told().toStdString(), "mute;open;");

  EXPECT_EQ(item("bare-door")->property("focusPolicy").toInt(), Qt::NoFocus);  // no door without a tap
  // The role for screen readers follows opens: a strip that leads nowhere is a group, one that can
  // be opened is a button.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(item("bare-door"))->role(), QAccessible::Grouping);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(item("call-strip-open"))->role(), QAccessible::Button);

  QQuickItem* face = item("off")->findChild<QQuickItem*>("furniture-button-face");
  // border is a grouped property, so it is read as an object first and its color from that.
  const QColor outline = face->property("border").value<QObject*>()->property("color").value<QColor>();
  EXPECT_NEAR(outline.alphaF(), 0.45, 0.01);  // a disabled "on" keeps its accent outline at 45 %
  // rgb() leaves the alpha out, so this compares the colour alone after the opacity was checked
  // above.
  EXPECT_EQ(outline.rgb(), QColor::fromRgba(DesignColors::light().accent).rgb());
  EXPECT_EQ(item("mute")->width(), 36);   // dense: shrunk to the button
  EXPECT_EQ(item("roomy")->width(), 48);  // padded tap target around the 40-pixel face
  EXPECT_EQ(item("roomy")->findChild<QQuickItem*>("furniture-button-face")->width(), 40);
}

}  // namespace
