/*
 * Checks the plain functions that turn the state of rows, pane headers, settings lists and
 * segments into sizes, styles and decisions. No scene is built: each function gets its inputs as
 * arguments and the test compares what it returns. The larger tests walk a table of cases and add
 * the inputs or a description to the failure message, since all cases share one line. Several
 * results are compared as whole structs written in braces, so reordering the fields of such a type
 * changes what the tables mean.
 */
#include <gtest/gtest.h>

#include "shared/design/widgets/pane_rules.h"
#include "shared/design/widgets/row_rules.h"

using namespace ravok::design;

namespace {

// Of the values in the table, only the height depends on the subtitle; insets, gap, divider start
// and hover actions follow density alone. The margins read left, top, right, bottom, so a roomy
// row has 16 on the left but 12 on the right.
TEST(DesignRowTable, HeightsInsetsAndDividerFollowDensityAndSubtitle) {
  struct Case {
    bool dense;
    bool subtitle;
    qreal height;
    QMarginsF insets;
    qreal gap;
    qreal dividerStart;
    bool hoverActions;
  };
  const Case cases[] = {
      {true, false, 32, {16, 4, 16, 4}, 10, 52, true},
      {true, true, 48, {16, 4, 16, 4}, 10, 52, true},
      {false, false, 56, {16, 8, 12, 8}, 12, 68, false},
      {false, true, 72, {16, 8, 12, 8}, 12, 68, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.dense ? "dense" : "roomy") + (c.subtitle ? " with subtitle" : "");
    const RowMetrics m = rowMetricsOf(c.dense, c.subtitle);
    EXPECT_EQ(m.minHeight, c.height) << what;
    EXPECT_EQ(m.insets, c.insets) << what;
    EXPECT_EQ(m.gap, c.gap) << what;
    EXPECT_EQ(m.dividerStart, c.dividerStart) << what;
    EXPECT_EQ(m.hoverActions, c.hoverActions) << what;
    EXPECT_EQ(m.subtitle, c.dense ? DesignText::caption : DesignText::bodyDense) << what;
    // A given minimum height and insets win in every case.
    const RowMetrics given = rowMetricsOf(c.dense, c.subtitle, 40, QMarginsF(8, 4, 8, 4));
    EXPECT_EQ(given.minHeight, 40) << what;
    EXPECT_EQ(given.insets, QMarginsF(8, 4, 8, 4)) << what;
  }
}

// An absent unread state is not the same as false. On a roomy row it gives weight 500 where false
// gives 400, while on a dense row both give 400. The subtitle turns to ink only when unread is
// true.
TEST(DesignRowTable, TitleWeightFollowsTheThreeStateUnread) {
  struct Case {
    bool dense;
    std::optional<bool> unread;
    int weight;
    bool subtitleInk;
  };
  const Case cases[] = {
      {true, true, 500, true},          {true, false, 400, false},
      {true, std::nullopt, 400, false}, {false, true, 500, true},
      {false, false, 400, false},       {false, std::nullopt, 500, false},  // titleSoft keeps its own weight
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.dense ? "dense" : "roomy") + " unread " + (c.unread ? (*c.unread ? "true" : "false") : "absent");
    const TextStyle title = rowTitleStyleOf(c.dense, c.unread);
    EXPECT_EQ(title.weight, c.weight) << what;
    EXPECT_EQ(title.size, c.dense ? 14 : 17) << what;
    EXPECT_EQ(rowSubtitleInInk(c.unread), c.subtitleInk) << what;
  }
}

TEST(DesignRowTable, HoverStripOnlyForHoveringPointersOverDenseRowsWithVerbs) {
  EXPECT_TRUE(pointerHovers(PointerKind::mouse));
  EXPECT_TRUE(pointerHovers(PointerKind::touchpad));
  EXPECT_FALSE(pointerHovers(PointerKind::touch));
  EXPECT_FALSE(pointerHovers(PointerKind::stylus));
  // All three inputs have to be true. The refusals below each switch off one of them and leave the
  // other two on.
  EXPECT_TRUE(rowHoverStripShown(true, true, true));
  EXPECT_FALSE(rowHoverStripShown(true, false, true));  // a roomy row never
  EXPECT_FALSE(rowHoverStripShown(true, true, false));
  EXPECT_FALSE(rowHoverStripShown(false, true, true));
}

TEST(HoverVerbs, FirstTwoThatAreNotDestructive) {
  QList<RowAction> actions;
  // The first pair is spelled out because the list takes its element type from it; the bare braces
  // after it are converted to that type.
  for (const auto& [label, destructive] :
       {std::pair{"Reply", false}, {"Delete", true}, {"Forward", false}, {"Report", false}}) {
    RowAction action;
    action.label = label;
    action.destructive = destructive;
    actions << action;
  }
  QStringList labels;
  for (const RowAction& verb : hoverVerbsOf(actions)) labels << verb.label;
  // "Delete" is passed over without using up one of the two places, so "Forward" moves up.
  // "Report" would be allowed but comes third. The order of the list is kept.
  EXPECT_EQ(labels.join(',').toStdString(), "Reply,Forward");
  EXPECT_TRUE(hoverVerbsOf({}).isEmpty());
}

// Compact wins over everything: with all the other flags set the height is still 48. Otherwise a
// plain header is 56, and a large title, a subtitle or reserved space is each enough for 64.
TEST(PaneHeaderTable, Heights) {
  struct Case {
    bool compact, large, subtitle, reserves;
    qreal height;
  };
  const Case cases[] = {
      {true, false, false, false, 48},  {true, false, true, false, 48},  {true, true, true, true, 48},
      {false, false, false, false, 56}, {false, false, true, false, 64}, {false, false, false, true, 64},
      {false, true, false, false, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneHeaderHeight(c.compact, c.large, c.subtitle, c.reserves), c.height)
        << c.compact << c.large << c.subtitle << c.reserves;
  }
}

TEST(PaneHeaderTable, TitleStylesInsetsAndTitleControl) {
  EXPECT_EQ(paneHeaderTitleStyle(true, false), DesignText::atMedium(DesignText::body));
  // The same style as the next call with both flags off, so the four combinations give three
  // styles, not four.
  EXPECT_EQ(paneHeaderTitleStyle(true, true), DesignText::headlineSoft);
  EXPECT_EQ(paneHeaderTitleStyle(false, false), DesignText::headlineSoft);
  EXPECT_EQ(paneHeaderTitleStyle(false, true), DesignText::atMedium(DesignText::display));

  EXPECT_EQ(paneHeaderStartInset(true, 40), 4);  // a leading button ignores leadingInset
  EXPECT_EQ(paneHeaderStartInset(false, 40), 40);
  // Without a leading button and without a given inset, the start falls back to 16.
  EXPECT_EQ(paneHeaderStartInset(false, std::nullopt), 16);

  struct Case {
    bool tap, menu, onTap, glyph;
    TitleControl control;
    bool chevron;
  };
  // A tap makes the title a door whatever else is set. Failing that, menu and onTap together make
  // it a menu, and anything else is plain. The chevron follows its own rule: menu and onTap set,
  // no glyph given. That is why the door in the fifth row still shows one.
  const Case cases[] = {
      {false, false, false, false, TitleControl::plain, false},
      {false, true, false, false, TitleControl::plain, false},  // right click only, no chevron
      {false, true, true, false, TitleControl::menu, true},
      {false, true, true, true, TitleControl::menu, false},  // the given glyph stands instead
      {true, true, true, false, TitleControl::door, true},   // the door wins the tap; the chevron stays
      {true, false, false, false, TitleControl::door, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paneHeaderTitleControl(c.tap, c.menu, c.onTap), c.control) << c.tap << c.menu << c.onTap;
    EXPECT_EQ(paneHeaderShowsChevron(c.glyph, c.menu, c.onTap), c.chevron) << c.tap << c.menu << c.onTap << c.glyph;
  }
}

TEST(PaneHeaderTable, RaisedByAxis) {
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  // The numbers are a position followed by the two ends of its range. Scrolling down, the header
  // is raised once the position has left the lower end; scrolling up, it is raised until the
  // position reaches the upper end. At 500 of 500 the header is therefore flat for up.
  EXPECT_EQ(headerRaisedFor(ScrollAxis::down, 1, 0, 500), true);
  EXPECT_EQ(headerRaisedFor(ScrollAxis::down, 0, 0, 500), false);
  EXPECT_EQ(headerRaisedFor(ScrollAxis::up, 0, 0, 500), true);  // older messages above
  EXPECT_EQ(headerRaisedFor(ScrollAxis::up, 500, 0, 500), false);
  // A position that isn't a number counts as not raised. The answer is a definite false, unlike
  // the horizontal axes below, which give no answer at all.
  EXPECT_EQ(headerRaisedFor(ScrollAxis::down, nan, 0, 500), false);
  EXPECT_EQ(headerRaisedFor(ScrollAxis::up, nan, 0, nan), false);
  EXPECT_EQ(headerRaisedFor(ScrollAxis::left, 10, 0, 500), std::nullopt);
  EXPECT_EQ(headerRaisedFor(ScrollAxis::right, 10, 0, 500), std::nullopt);
}

TEST(SettingsSplitRules, KnownIdAndKeyTable) {
  const QStringList ids = {"account", "devices", "privacy"};
  EXPECT_EQ(knownCategoryId(ids, "devices").toStdString(), "devices");
  // An id that isn't in the list, or an empty one, falls back to the first category.
  EXPECT_EQ(knownCategoryId(ids, "gone").toStdString(), "account");
  EXPECT_EQ(knownCategoryId(ids, {}).toStdString(), "account");

  struct Case {
    SplitKey key;
    const char* from;
    std::optional<QString> to;
  };
  // At either end the target is the category itself, so the key has an answer but nothing moves.
  // An absent target is kept for keys that don't navigate, and for a list without categories.
  const Case cases[] = {
      {SplitKey::down, "account", "devices"},     {SplitKey::down, "privacy", "privacy"},  // no wrap
      {SplitKey::up, "devices", "account"},       {SplitKey::up, "account", "account"},
      {SplitKey::home, "privacy", "account"},     {SplitKey::end, "account", "privacy"},
      {SplitKey::other, "account", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitKeyTarget(c.key, ids, c.from), c.to) << int(c.key) << " from " << c.from;
  }
  EXPECT_EQ(splitKeyTarget(SplitKey::down, {}, {}), std::nullopt);
}

TEST(SettingsSplitRules, GroupHeadingsAndGaps) {
  const QList<std::optional<QString>> groups = {"App", "App", std::nullopt, "Account", "Account", "Help"};
  // One result for each category, in the same order. "App" opens the list with 4 of space, its
  // second member gets nothing, the ungrouped one after it gets a bare gap of 16, and "Account"
  // and "Help" start new groups with 20.
  const QList<SplitHeading> expected = {
      {SplitHeading::heading, "App", 4},      {}, {SplitHeading::gap, {}, 16},
      {SplitHeading::heading, "Account", 20}, {}, {SplitHeading::heading, "Help", 20},
  };
  EXPECT_EQ(splitHeadingsOf(groups), expected);
  // An ungrouped first category starts nothing.
  EXPECT_EQ(splitHeadingsOf({std::nullopt, "App"}), (QList<SplitHeading>{{}, {SplitHeading::heading, "App", 20}}));
}

TEST(SegmentRules, SelectionDividersPendingAndStruck) {
  using S = SegmentState;
  struct Case {
    const char* what;
    QList<SegmentInput> in;
    bool readOnly;
    QList<SegmentState> out;
  };
  // The input flags read selected, enabled, pending; the output flags read selected, tappable,
  // struck, dimmed, accent divider. The divider flag belongs to a segment's leading edge: it is
  // set when that segment or the one before it is selected, and stays off for the first. With the
  // middle of three selected, the second and third have it. In the third case a second selected
  // input is dropped, so the last divider stays plain.
  const Case cases[] = {
      {"no option selected: every divider is line",
       {{false, true, false}, {false, true, false}, {false, true, false}},
       false,
       {S{false, true, false, false, false}, S{false, true, false, false, false}, S{false, true, false, false, false}}},
      {"a selected middle segment has accent dividers on both sides",
       {{false, true, false}, {true, true, false}, {false, true, false}},
       false,
       {S{false, true, false, false, false}, S{true, true, false, false, true}, S{false, true, false, false, true}}},
      {"only the first match is selected; pending dims without striking; disabled strikes",
       {{true, true, false}, {true, true, true}, {false, false, false}},
       false,
       {S{true, true, false, false, false}, S{false, false, false, true, true}, S{false, false, true, true, false}}},
      {"read-only: nothing is tappable",
       {{true, true, false}, {false, true, false}},
       true,
       {S{true, false, false, false, false}, S{false, false, false, false, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(segmentStatesOf(c.in, c.readOnly), c.out) << c.what;
}

TEST(FurnitureTones, ColoursAndTheDisabledFade) {
  // The fields are foreground, ground and outline, each a colour name followed by its opacity. An
  // empty name with opacity 0 means that the part is absent, as with the outline of plain and the
  // ground of danger.
  EXPECT_EQ(furnitureToneColors(FurnitureTone::plain, true), (ToneColors{"ink", 1, "ink", 0.07, {}, 0}));
  EXPECT_EQ(furnitureToneColors(FurnitureTone::on, true), (ToneColors{"accentInk", 1, "accent", 0.14, "accent", 1}));
  EXPECT_EQ(furnitureToneColors(FurnitureTone::danger, true), (ToneColors{"danger", 1, {}, 0, "danger", 1}));
  EXPECT_EQ(furnitureToneColors(FurnitureTone::caution, true),
            (ToneColors{"cautionInk", 1, "cautionInk", 0.12, "cautionInk", 1}));
  // Disabling lowers each opacity by its own amount: the foreground from 1 to 0.38, the ground
  // from 0.14 to 0.07. The comparison allows for rounding, so a computed value passes too.
  const ToneColors off = furnitureToneColors(FurnitureTone::on, false);
  EXPECT_DOUBLE_EQ(off.foregroundAlpha, 0.38);
  EXPECT_DOUBLE_EQ(off.groundAlpha, 0.07);
  EXPECT_EQ(off.outline.toStdString(), "accent");  // a disabled "on" keeps its outline...
  EXPECT_DOUBLE_EQ(off.outlineAlpha, 0.45);        // ...at 45 %
}

}  // namespace
