/*
 * Checks the emoji picker from the inside out: first the plain layout arithmetic, then the model
 * that turns a catalogue, a query and stored preferences into rows, and last the real popover
 * driven by keys. Most of it runs on a tiny catalogue built here as JSON, so that cell numbers can
 * be worked out by hand, while the popover test loads the bundled one. The model tests share a
 * preferences service and a loader that has already finished, which lets them read a model
 * straight after building it.
 */
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "overlay_fixture.h"
#include "shared/design/emoji/emoji_picker_model.h"
#include "shared/design/emoji/show_emoji_picker.h"
#include "support/fake_secure_store.h"
#include "support/model_checker.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::emoji::EmojiCatalogue;
using ravok::emoji::EmojiCatalogueLoader;
using ravok::emoji::EmojiEntry;
using ravok::settings::EmojiPrefsService;
using ravok::settings::SkinTone;

namespace {

// Groups "a" (10 entries a0..a9, a0 with tones) and "b" (3 entries b0..b2).
QByteArray smallAsset() {
  QJsonArray groups;
  for (const auto& [id, count] : {std::pair{"a", 10}, std::pair{"b", 3}}) {
    QJsonArray emoji;
    for (int i = 0; i < count; ++i) {
      const QString e = QString("%1%2").arg(id).arg(i);
      QJsonObject entry{{"e", e}, {"en", QJsonArray{e + " name"}}};
      // Five variants, in tone order: the medium dark tone is expected to give the fourth, a0-4.
      if (e == "a0") entry.insert("t", QJsonArray{"a0-1", "a0-2", "a0-3", "a0-4", "a0-5"});
      emoji.append(entry);
    }
    groups.append(QJsonObject{{"id", id}, {"emoji", emoji}});
  }
  return QJsonDocument(QJsonObject{{"unicode", "15.0"}, {"groups", groups}}).toJson();
}

EmojiCatalogueLoader loaderOf(QByteArray bytes) {
  // The bytes are captured by value because the loader runs this after loaderOf has returned and
  // its argument is gone.
  return EmojiCatalogueLoader([bytes]() -> QCoro::Task<QByteArray> { co_return bytes; });
}

// Keeps the order of the cells, so a position in this list is also the cell index that
// movedHighlight takes and returns.
QStringList cellsOf(const PickerLayout& layout) {
  QStringList list;
  for (const EmojiEntry* entry : layout.cells) list << entry->e;
  return list;
}

TEST(EmojiPickerLayoutTest, ColumnsFromTheBodyWidth) {
  // The expected widths leave 16 pixels of the body out and are not rounded: (352 - 16) / 8 = 42
  // and (390 - 16) / 8 = 46.75.
  EXPECT_EQ(pickerColumns(352, 40), 8);
  EXPECT_EQ(pickerCellWidth(352, 8), 42);
  EXPECT_EQ(pickerColumns(390, 44), 8);
  EXPECT_EQ(pickerCellWidth(390, 8), 46.75);
  // Less the same 16, a body of 50 has 34 pixels, under one 40-pixel cell, and still gets one
  // column. Zero columns would leave the cell width dividing by zero.
  EXPECT_EQ(pickerColumns(50, 40), 1);
}

TEST(EmojiPickerLayoutTest, KeysAcrossShortRowsAndSections) {
  EmojiCatalogueLoader loader = loaderOf(smallAsset());
  const auto catalogue = ravok::test::await(loader.load());
  std::vector<PickerSection> sections;
  for (const auto& group : catalogue->groups()) {
    PickerSection section{group.id, {}};
    // Sections hold pointers into the catalogue's own entries, so the catalogue must outlive both
    // the sections and the layout built from them.
    for (int i : group.entries) section.entries.push_back(&catalogue->entries()[i]);
    sections.push_back(section);
  }
  const PickerLayout layout = PickerLayout::build(sections, 8);
  // Rows: heading a, a0..a7, a8..a9, heading b, b0..b2.
  ASSERT_EQ(layout.rows.size(), 5u);
  // Headings take a row of their own and count in the row numbers, though they are not cells.
  EXPECT_EQ(layout.sectionRow.value("b"), 3);
  const QStringList cells = cellsOf(layout);
  struct Case {
    const char* from;
    int key;
    const char* to;
  };
  // Left and Right walk the cells in order across headings and stop at both ends. Up and Down keep
  // the column and skip headings: a9 is in column 1, so Down gives b1. Where the row reached is
  // shorter, its last cell is taken: a5 is in column 5, but the row below holds only a8 and a9. In
  // the first and last rows the highlight stays put.
  const Case cases[] = {
      {"a8", Qt::Key_Left, "a7"}, {"a9", Qt::Key_Right, "b0"}, {"a0", Qt::Key_Left, "a0"}, {"b2", Qt::Key_Right, "b2"},
      {"a9", Qt::Key_Up, "a1"},   {"a5", Qt::Key_Down, "a9"},  {"b2", Qt::Key_Up, "a9"},   {"a9", Qt::Key_Down, "b1"},
      {"a3", Qt::Key_Up, "a3"},   {"b1", Qt::Key_Down, "b1"},
  };
  for (const Case& c : cases) {
    const int moved = movedHighlight(layout, static_cast<int>(cells.indexOf(c.from)), c.key);
    EXPECT_EQ(cells[moved], c.to) << c.from << " " << c.key;
  }
  // Scrolling marks the last section whose heading is at or above the top row.
  EXPECT_EQ(sectionAt(layout, 0, 40), "a");
  // Heading b is row 3, so its top is at 3 * 40 = 120; one pixel earlier the section is still a.
  EXPECT_EQ(sectionAt(layout, 119, 40), "a");
  EXPECT_EQ(sectionAt(layout, 120, 40), "b");
  // The last argument caps the offset, so a jump cannot scroll past the end: 120 fits under 1000,
  // but is cut to 50.
  EXPECT_EQ(jumpOffset(layout, "b", 40, 1000), 120);
  EXPECT_EQ(jumpOffset(layout, "b", 40, 50), 50);
  // Row 4 spans 160 to 200, so a view 120 high must start at 80 to show its end. In the last case
  // row 3, from 120 to 160, already lies inside 100 to 220, and the offset does not move.
  EXPECT_EQ(offsetShowingRow(4, 40, 0, 120), 80);    // below: bottom at the bottom
  EXPECT_EQ(offsetShowingRow(1, 40, 100, 120), 40);  // above: top at the top
  EXPECT_EQ(offsetShowingRow(3, 40, 100, 120), 100);
}

// The service is built on the store, so the store has to be declared first.
struct EmojiPickerModelTest : ::testing::Test {
  ravok::test::FakeSecureStore store;
  EmojiPrefsService prefs{store};
  EmojiCatalogueLoader loader = loaderOf(smallAsset());
  // Finishing the load here means that a model made from this loader has its tabs at once, with no
  // event loop turn in between.
  void SetUp() override { ravok::test::await(loader.load()); }
};

TEST_F(EmojiPickerModelTest, RecentListTonesAndPicks) {
  EmojiPickerModel empty(loader, &prefs, "en", true);
  // Attached before the query and the width change, so that it is watching while the rows are
  // rebuilt.
  ravok::test::ModelChecker checker(&empty);
  empty.setQuery("a1");
  empty.setBodyWidth(100);
  empty.setQuery("");
  // No recent emoji: no recent tab or section, the first group's tab marked.
  EXPECT_EQ(empty.tabs(), QStringList({"a", "b"}));
  EXPECT_EQ(empty.markedSection(), "a");

  ravok::test::await(prefs.recordUse("gone"));  // unknown to the catalogue: left out
  ravok::test::await(prefs.recordUse("b1"));
  EmojiPickerModel model(loader, &prefs, "en", true);
  EXPECT_EQ(model.tabs(), QStringList({"recent", "a", "b"}));
  QSignalSpy picked(&model, &EmojiPickerModel::picked);
  model.chooseTone(static_cast<int>(SkinTone::mediumDark));
  EXPECT_EQ(prefs.tone(), SkinTone::mediumDark);
  EXPECT_FALSE(model.tonesOpen());
  // a0 is cell 1 (after the one recent emoji): picked in the tone, recorded untoned.
  model.pick(1);
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0][0].toString(), "a0-4");
  // Newest first. The unknown "gone" is hidden from the picker but stays in the stored list.
  EXPECT_EQ(prefs.recent(), QStringList({"a0", "b1", "gone"}));
  EmojiPickerModel again(loader, &prefs, "en", true);
  // The cell points to the untoned entry; the tone is applied on reading, so a later change of
  // tone also reaches emoji used before.
  EXPECT_EQ(again.layout().cells[0]->inTone(prefs.tone()), "a0-4");  // the recent section shows the tone
  // Row 0 is the heading of the recent section, so its cells start at row 1.
  const QVariantList firstRow = again.data(again.index(1), EmojiPickerModel::CellsRole).toList();
  EXPECT_EQ(firstRow[0].toMap()["emoji"].toString(), "a0-4");
  EXPECT_EQ(again.toneHand(), "✋");  // the small catalogue has no raised hand
}

TEST_F(EmojiPickerModelTest, SearchNoMatchAndKeys) {
  EmojiPickerModel model(loader, nullptr, "en", true);
  model.setQuery("zzz");
  EXPECT_TRUE(model.noMatch());
  EXPECT_TRUE(model.tabs().isEmpty());
  // False leaves the key to whoever sent it; true means the model has used it up.
  EXPECT_FALSE(model.keyPressed(Qt::Key_Down, false, false, 0, 100));  // nothing to move over
  model.setQuery("");
  EXPECT_EQ(model.tabs(), QStringList({"a", "b"}));
  EXPECT_FALSE(model.noMatch());

  QSignalSpy picked(&model, &EmojiPickerModel::picked);
  QSignalSpy scrolled(&model, &EmojiPickerModel::scrollRequested);
  EXPECT_TRUE(model.keyPressed(Qt::Key_Down, false, false, 0, 60));
  // The highlight starts at cell 0, and one row down is eight cells on.
  EXPECT_EQ(model.highlight(), 8);
  EXPECT_EQ(scrolled.size(), 1);  // row 2 ends at 120, under a 60-pixel view
  // The row's end less the view's height: 120 - 60 = 60.
  EXPECT_EQ(scrolled[0][0].toReal(), 60);
  EXPECT_FALSE(model.keyPressed(Qt::Key_Return, false, true, 0, 60));  // composing: the field's
  EXPECT_TRUE(model.keyPressed(Qt::Key_Return, true, false, 0, 60));   // a repeat: consumed, no pick
  EXPECT_TRUE(picked.isEmpty());
  EXPECT_TRUE(model.keyPressed(Qt::Key_Enter, false, false, 0, 60));
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0][0].toString(), "a8");  // without a service: own tone none, no recent list
  EXPECT_EQ(model.previewName(), "a8 name");
  // Letters are not taken, so they can still reach the search field.
  EXPECT_FALSE(model.keyPressed(Qt::Key_A, false, false, 0, 60));

  // With the last argument false the arrows are left alone, cells are 44 instead of 40, and the
  // panel height follows the numbers given, where the other model answers 420 even for 300.
  EmojiPickerModel compact(loader, nullptr, "en", false);
  EXPECT_FALSE(compact.keyPressed(Qt::Key_Down, false, false, 0, 60));
  EXPECT_EQ(compact.extent(), 44);
  EXPECT_EQ(compact.panelHeight(800, 300), 404);
  EXPECT_EQ(compact.panelHeight(300, 0), 240);
  EXPECT_EQ(model.panelHeight(300, 0), 420);
}

TEST_F(EmojiPickerModelTest, AFailedCatalogueLeavesOnlyTheHeader) {
  EmojiCatalogueLoader broken([]() -> QCoro::Task<QByteArray> { co_return QByteArray("{}"); });
  EmojiPickerModel model(broken, &prefs, "en", true);
  // The condition cannot come true, so this simply gives the load 20 ms to fail.
  ravok::test::waitUntil([] { return false; }, 20);
  EXPECT_FALSE(model.hasCatalogue());
  // A failed load must not look like a search without results.
  EXPECT_FALSE(model.noMatch());
  EXPECT_TRUE(model.tabs().isEmpty());
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.toneHand(), "✋");
}

struct EmojiPickerViews : OverlayFixture {};

TEST_F(EmojiPickerViews, PickedByKeysThroughThePopover) {
  const auto catalogue = ravok::test::await(EmojiCatalogue::load());
  struct Case {
    const char* what;
    std::function<void(EmojiPickerViews&)> keys;
    QString expected;
  };
  // With eight columns, two rows down and one right is 2 * 8 + 1 = 17, counted from the first
  // group because no preferences are passed and so no recent section comes before it.
  const Case cases[] = {
      {"search, then Enter", [](EmojiPickerViews& f) { f.typeText("red heart"); }, "❤️"},
      {"two rows down, one right",
       [](EmojiPickerViews& f) {
         QTest::keyClick(f.harness->window(), Qt::Key_Down);
         QTest::keyClick(f.harness->window(), Qt::Key_Down);
         QTest::keyClick(f.harness->window(), Qt::Key_Right);
       },
       catalogue->entries()[catalogue->groups()[0].entries[17]].e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The driver serves every case, so a flag left from the last one would end the wait below too
    // early.
    driver.done = false;
    ASSERT_NE(scene("  OutlinedButton { objectName: 'trigger'; x: 600; y: 600; text: 'Emoji'\n"
                    "    onClicked: driver.open(this) }\n"),
              nullptr);
    driver.onOpen = [this](QQuickItem* trigger) {
      record(showEmojiPicker(presenter, trigger, nullptr, "en"), &driver);
    };
    click("trigger");
    ASSERT_NE(item("emoji-picker"), nullptr);
    EXPECT_EQ(focused(), "emoji-search");
    EXPECT_EQ(item("emoji-picker")->property("viewModel").value<EmojiPickerModel*>()->columns(), 8);
    c.keys(*this);
    // Lets the typed query or the moves take effect before Return picks the highlighted cell.
    settle();
    QTest::keyClick(harness->window(), Qt::Key_Return);
    EXPECT_TRUE(ravok::test::waitUntil([this] { return driver.done; }, 2000));
    EXPECT_EQ(driver.result, c.expected);
  }
}

}  // namespace
