/*
 * Pins the values and arithmetic of the design tokens: two colour sets and the blend between them,
 * text styles with their fonts and theme slots, and the rules that turn window sizes, platforms,
 * icon names and key hints into layout choices. Nothing here needs a window, since the calls take
 * plain values and return plain values. The colour tests share one table, read once for the fixed
 * sets and again for a finished blend. The layout tests walk tables of inputs on both sides of a
 * boundary, so moving a boundary by one pixel fails a named row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/design/tokens/design_colors.h"
#include "shared/design/tokens/design_text.h"
#include "shared/design/tokens/layout.h"

using namespace ravok::design;

namespace {

// One row ties a colour field to its expected value in both sets. The name is there for the
// failure message, because a member pointer prints nothing useful.
struct Token {
  const char* name;
  // Being a pointer to member, it can be applied to any DesignColors object, so the same row reads
  // the light set, the dark set or the result of a lerp.
  QRgb DesignColors::*field;
  QRgb light;
  QRgb dark;
};

// Values are written 0xAARRGGBB. Hover has alpha 0D in the light set and FF in the dark one, so a
// blend has to treat alpha like the other channels. The avatar and shadow lists are not single
// colours and are compared outside this table. A new colour field needs a row here, or neither the
// field check nor the end-of-blend check will see it.
const Token kTokens[] = {
    {"canvas", &DesignColors::canvas, 0xFFE4E7F5, 0xFF262C38},
    {"surface", &DesignColors::surface, 0xFFF3F5FE, 0xFF303746},
    {"raised", &DesignColors::raised, 0xFFF3F5FE, 0xFF3A4252},
    {"hover", &DesignColors::hover, 0x0D292B31, 0xFF303746},
    {"line", &DesignColors::line, 0xFFC9CDDD, 0xFF48505F},
    {"ink", &DesignColors::ink, 0xFF292B31, 0xFFE8ECF2},
    {"inkSoft", &DesignColors::inkSoft, 0xFF595D6C, 0xFFB2BACA},
    {"inkFaint", &DesignColors::inkFaint, 0xFF75798C, 0xFF929BAC},
    {"accent", &DesignColors::accent, 0xFF796CBF, 0xFF8EA6F2},
    {"accentHover", &DesignColors::accentHover, 0xFF5D5294, 0xFF9FB3F4},
    {"accentSoft", &DesignColors::accentSoft, 0xFFDAD7FE, 0xFF3D4761},
    {"onAccent", &DesignColors::onAccent, 0xFFF3F5FE, 0xFF262C38},
    {"accentInk", &DesignColors::accentInk, 0xFF5D5294, 0xFFCAD7FF},
    {"bubbleMine", &DesignColors::bubbleMine, 0xFFE7E5FE, 0xFF47526F},
    {"bubbleMineInk", &DesignColors::bubbleMineInk, 0xFF292B31, 0xFFE8ECF2},
    {"bubbleTheirs", &DesignColors::bubbleTheirs, 0xFFF3F5FE, 0xFF303746},
    {"bubbleTheirsInk", &DesignColors::bubbleTheirsInk, 0xFF292B31, 0xFFE8ECF2},
    {"clear", &DesignColors::clear, 0x00000000, 0x00000000},
    {"positive", &DesignColors::positive, 0xFF0E7059, 0xFF4FDDB4},
    {"caution", &DesignColors::caution, 0xFF975608, 0xFFF4BE4E},
    {"cautionSoft", &DesignColors::cautionSoft, 0xFFF7EEE0, 0xFF534F47},
    {"cautionInk", &DesignColors::cautionInk, 0xFF7A4606, 0xFFF4BE4E},
    {"danger", &DesignColors::danger, 0xFFA84550, 0xFFDB8E94},
    {"dangerSoft", &DesignColors::dangerSoft, 0xFFF7E3E5, 0xFF564A57},
    {"dangerInk", &DesignColors::dangerInk, 0xFFA84550, 0xFFE8B6B9},
    {"mentionSoft", &DesignColors::mentionSoft, 0xFFE7E5FE, 0xFF4E5B7D},
    {"mentionInk", &DesignColors::mentionInk, 0xFF5D5294, 0xFFCAD7FF},
    {"tagSoft", &DesignColors::tagSoft, 0xFFCFD3E5, 0xFF505868},
    {"tagInk", &DesignColors::tagInk, 0xFF3F424D, 0xFFE8ECF2},
    {"badge", &DesignColors::badge, 0xFF5D5294, 0xFF8EA6F2},
    {"onBadge", &DesignColors::onBadge, 0xFFF3F5FE, 0xFF262C38},
    {"initialsGround", &DesignColors::initialsGround, 0xFFCFD3E5, 0xFF505868},
    {"initialsInk", &DesignColors::initialsInk, 0xFF3F424D, 0xFFE8ECF2},
    {"scrim", &DesignColors::scrim, 0x80292B31, 0x80292B31},
};

TEST(DesignColors, BothSetsFieldByField) {
  const DesignColors& light = DesignColors::light();
  const DesignColors& dark = DesignColors::dark();
  for (const Token& t : kTokens) {
    EXPECT_EQ(light.*t.field, t.light) << t.name;
    EXPECT_EQ(dark.*t.field, t.dark) << t.name;
  }
  // QList equality covers length and order, so swapping two entries fails even when the same
  // colours are present.
  EXPECT_EQ(light.avatarGrounds, QList<QRgb>({0xFFB5ABFC, 0xFFD2CEFD, 0xFFD2CEFD, 0xFFCFD3E5, 0xFFB2B6CA}));
  EXPECT_EQ(light.avatarInks, QList<QRgb>({0xFF423A6A, 0xFF423A6A, 0xFF423E5D, 0xFF3F424D, 0xFF3F424D}));
  EXPECT_EQ(dark.avatarGrounds, QList<QRgb>({0xFF47526F, 0xFF4E5B7D, 0xFF525A6F, 0xFF505868, 0xFF564A57}));
  EXPECT_EQ(dark.avatarInks, QList<QRgb>({0xFFCAD7FF, 0xFFCAD7FF, 0xFFCAD7FF, 0xFFE8ECF2, 0xFFE8B6B9}));
  // A shadow is written with its colour first and four measures after it. The last measure is what
  // draws the rings of the dark set, whose offsets and blur are zero.
  EXPECT_EQ(light.shadowLow, QList<Shadow>({{0x14292B31, 0, 1, 2, 0}}));
  EXPECT_EQ(light.shadowMid, QList<Shadow>({{0x1A292B31, 0, 1, 3, 0}, {0x0F292B31, 0, 6, 18, 0}}));
  EXPECT_EQ(light.shadowHigh, QList<Shadow>({{0x26292B31, 0, 16, 40, 0}}));
  // The dark low shadow is a one-pixel ring, not a drop shadow.
  EXPECT_EQ(dark.shadowLow, QList<Shadow>({{0xFF48505F, 0, 0, 0, 1}}));
  EXPECT_EQ(dark.shadowMid, QList<Shadow>({{0xFF626A7A, 0, 0, 0, 1}, {0x73000000, 0, 6, 18, 0}}));
  EXPECT_EQ(dark.shadowHigh, QList<Shadow>({{0xFF7D8594, 0, 0, 0, 1}, {0x8C000000, 0, 16, 40, 0}}));
  // The addresses are compared, not the values: without an object to look from, the light set
  // itself comes back and not an equal copy.
  EXPECT_EQ(&DesignColors::of(nullptr), &light);
}

TEST(DesignColors, LerpAtZeroOneAndBetweenListsIncluded) {
  const DesignColors& light = DesignColors::light();
  const DesignColors& dark = DesignColors::dark();
  EXPECT_EQ(light.lerp(&dark, 0), light);
  // With no target there is nothing to blend towards, so the set stays as it was even at 0.5.
  EXPECT_EQ(light.lerp(nullptr, 0.5), light);
  const DesignColors end = light.lerp(&dark, 1);
  // Checked field by field instead of with one comparison, so a field left out of the blend is
  // reported by its name.
  for (const Token& t : kTokens) EXPECT_EQ(end.*t.field, t.dark) << t.name;
  EXPECT_EQ(end.avatarGrounds, dark.avatarGrounds);
  EXPECT_EQ(end.shadowHigh, dark.shadowHigh);  // the light set's one shadow became the ring, the drop faded in

  const DesignColors half = light.lerp(&dark, 0.5);
  // The green sum is 231 + 44 = 275, half of it 137.5, and 8A is 138: halves round up. Truncating
  // would give 89 and fail here.
  EXPECT_EQ(half.canvas, qRgba(0x85, 0x8A, 0x97, 0xFF));  // (E4+26)/2, (E7+2C)/2, (F5+38)/2
  // Alpha is (13 + 255) / 2 = 134, which is 86. Red is (41 + 48) / 2 = 44.5, rounded to 2D, so the
  // colour channels are averaged as they stand and not weighted by alpha.
  EXPECT_EQ(half.hover, qRgba(0x2D, 0x31, 0x3C, 0x86));   // alpha 0D -> FF blends too
  // List entries blend by index: the fifth light ink 3F424D with the fifth dark ink E8B6B9 gives
  // red (63 + 232) / 2 = 147.5, rounded to 94.
  EXPECT_EQ(half.avatarInks[4], qRgba(0x94, 0x7C, 0x83, 0xFF));
  // The measures blend along with the colour and keep their fractions: offset 1 to 0 gives 0.5,
  // blur 2 to 0 gives 1, and the ring 0 to 1 gives 0.5.
  EXPECT_EQ(half.shadowLow, QList<Shadow>({{qRgba(0x39, 0x3E, 0x48, 0x8A), 0, 0.5, 1, 0.5}}));
  // Only the dark high list has a second shadow: halfway it is there at half strength.
  ASSERT_EQ(half.shadowHigh.size(), 2);
  // The missing partner counts as nothing at all: alpha 8C (140) halves to 46 (70), the offset 16
  // to 8 and the blur 40 to 20.
  EXPECT_EQ(half.shadowHigh[1], (Shadow{0x46000000, 0, 8, 20, 0}));

  // The other way the extra shadow fades out.
  EXPECT_EQ(dark.lerp(&light, 0.75).shadowHigh[1], (Shadow{0x23000000, 0, 4, 10, 0}));
  // The dark high list starts with one shadow more than the light one. At 1 that shadow has to be
  // gone, not left behind as an invisible entry, or the sets would differ in length.
  EXPECT_EQ(dark.lerp(&light, 1), light);
  // Lists of different lengths blend as many entries as the shorter has.
  DesignColors shortList = dark;
  // Only the local copy is cut to two entries. The shared dark set keeps its five for the other
  // tests.
  shortList.avatarGrounds.resize(2);
  EXPECT_EQ(light.lerp(&shortList, 0.5).avatarGrounds.size(), 2);
}

TEST(DesignText, StylesWeightsAndSlots) {
  EXPECT_EQ(DesignText::title.weight, 600);
  EXPECT_EQ(DesignText::atStrong(DesignText::title).weight, 700);
  const TextStyle medium = DesignText::atMedium(DesignText::overline);
  // The at... helpers change the weight and nothing else, so the result equals the same style with
  // another weight.
  EXPECT_EQ(medium, DesignText::overline.withWeight(500));
  EXPECT_EQ(DesignText::atRegular(DesignText::hero).size, 40);
  // Going back to the regular weight must not reset the spacing that belongs to the hero style.
  EXPECT_DOUBLE_EQ(DesignText::atRegular(DesignText::hero).letterSpacing, -0.8);

  // The style is held by reference because the rows point at the long-lived static styles. The
  // pixels column is the expected line height, not the font size.
  struct Line {
    const TextStyle& style;
    const char* family;
    qreal size;
    int weight;
    qreal pixels;
  };
  const Line lines[] = {
      {DesignText::hero, "Archivo", 40, 600, 44},           {DesignText::title, "Archivo", 19, 600, 25},
      {DesignText::heading, "Archivo", 13, 600, 19},        {DesignText::body, "Commissioner", 15, 400, 22},
      {DesignText::bodyDense, "Commissioner", 14, 400, 21}, {DesignText::micro, "Commissioner", 11, 400, 14},
      {DesignText::titleSoft, "Archivo", 17, 500, 22.1},    {DesignText::captionTight, "Commissioner", 12, 400, 16},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(l.style.family, l.family);
    EXPECT_EQ(l.style.size, l.size);
    EXPECT_EQ(l.style.weight, l.weight);
    // Compared with a tolerance because 22.1, the height of titleSoft, has no exact double. The
    // size is printed to tell the rows apart.
    EXPECT_NEAR(l.style.lineHeightPx(), l.pixels, 1e-9) << l.size;
  }
  // The conversion to QFont has to carry over family, pixel size, weight and spacing, since a
  // drawn text sees nothing of the TextStyle.
  const QFont font = DesignText::overline.font();
  EXPECT_EQ(font.family(), "Commissioner");
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(font.weight(), QFont::Medium);
  EXPECT_NEAR(font.letterSpacing(), 1.1, 1.0 / 64);  // QFont keeps 1/64 pixel

  // The theme hands one ink colour to its slots. A slot is compared with the style it comes from
  // plus that colour, so changing a style moves its slot along.
  const TextTheme theme = DesignText::textTheme(0xFF292B31);
  EXPECT_EQ(theme.displayLarge, DesignText::hero.withColor(0xFF292B31));
  EXPECT_EQ(theme.headlineLarge, DesignText::display.withColor(0xFF292B31));
  EXPECT_EQ(theme.titleMedium.size, 15);
  EXPECT_NEAR(theme.titleMedium.lineHeightPx(), 22, 1e-9);
  EXPECT_DOUBLE_EQ(theme.titleMedium.letterSpacing, -0.13);
  // This slot is a derived style: body raised to the medium weight, then coloured.
  EXPECT_EQ(theme.labelLarge, DesignText::atMedium(DesignText::body).withColor(0xFF292B31));
  EXPECT_EQ(theme.labelSmall.weight, 500);
}

TEST(Layout, SizeClassAndPaneBoundaries) {
  // A comparison with NaN is false, so a plain "less than 720" test would let it through to a
  // larger class. The rows with it demand the smallest layout instead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Size {
    double w, h;
    ShellSize expected;
  };
  // Both sides have to reach their bound, and the bound itself counts: 720 by 480 is medium, while
  // 1920 by 479 stays compact for the one missing pixel of height.
  const Size sizes[] = {
      {719, 900, ShellSize::compact},  {720, 479, ShellSize::compact}, {720, 480, ShellSize::medium},
      {1920, 479, ShellSize::compact}, {nan, 900, ShellSize::compact}, {900, nan, ShellSize::compact},
  };
  for (const Size& s : sizes) EXPECT_EQ(shellSizeOf(QSizeF(s.w, s.h)), s.expected) << s.w << "x" << s.h;
  EXPECT_TRUE(desktopSurfacesOf(QSizeF(720, 480)));
  // Height cannot make up for width: 700 is below the bound although 900 is well above it.
  EXPECT_FALSE(desktopSurfacesOf(QSizeF(700, 900)));

  struct Pane {
    double width;
    PaneBreakpoints breakpoints;
    PaneLayout expected;
  };
  // A breakpoint belongs to the larger layout: 759 is single and 760 split, 999 is split and 1000
  // docked. The server panes switch earlier, at 720 and 960, so the breakpoints travel with the
  // row.
  const Pane panes[] = {
      {759, kConversationPanes, PaneLayout::single}, {760, kConversationPanes, PaneLayout::split},
      {999, kConversationPanes, PaneLayout::split},  {1000, kConversationPanes, PaneLayout::docked},
      {719, kServerPanes, PaneLayout::single},       {720, kServerPanes, PaneLayout::split},
      {960, kServerPanes, PaneLayout::docked},       {nan, kConversationPanes, PaneLayout::single},
  };
  for (const Pane& p : panes) EXPECT_EQ(paneLayoutOf(p.width, p.breakpoints), p.expected) << p.width;
}

TEST(Layout, ShortcutLabelsAndIconFaces) {
  EXPECT_EQ(primaryShortcutLabel(TargetPlatform::windows, "K"), "Ctrl+K");
  EXPECT_EQ(primaryShortcutLabel(TargetPlatform::linuxDesktop, "1"), "Ctrl+1");
  // The Apple platforms join the sign and the key without a plus.
  EXPECT_EQ(primaryShortcutLabel(TargetPlatform::macos, "K"), QString::fromUtf8("⌘K"));
  EXPECT_EQ(primaryShortcutLabel(TargetPlatform::ios, "K"), QString::fromUtf8("⌘K"));
  EXPECT_EQ(iconGlyphOf("open_in_new"), (IconGlyph{"Material Icons", "open_in_new"}));
  // The suffix picks the outlined font and is cut off the name, because the glyph is called
  // "visibility" there. A name without the suffix, such as the row above, passes through
  // unchanged.
  EXPECT_EQ(iconGlyphOf("visibility_outlined"), (IconGlyph{"Material Icons Outlined", "visibility"}));
}

TEST(Layout, KeyLegendsDrawTheirKeysAsIcons) {
  // The text is UTF-8 and may begin with key signs. The expected legend is the list of icon names
  // and the words left over.
  const struct {
    const char* text;
    KeyLegend expected;
  } cases[] = {
      {"↑↓ move", {{"arrow_upward", "arrow_downward"}, "move"}},
      {"↵ aç", {{"keyboard_return"}, "aç"}},
      {"←→ switch tabs", {{"arrow_back", "arrow_forward"}, "switch tabs"}},
      {"move", {{}, "move"}},
      {"↑x move", {{}, "↑x move"}},
      {"↑↓", {{}, "↑↓"}},
      {" open", {{}, " open"}},
  };
  // Leading key signs become icons only when a space and some words follow. "↑↓ move" gives two
  // icons and "move", while "↑x move" and a bare "↑↓" stay whole as text. A leading space is kept
  // too, so " open" comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(keyLegendOf(QString::fromUtf8(c.text)), c.expected) << c.text;
}

}  // namespace
