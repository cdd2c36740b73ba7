#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "shared/design/fonts/bundled_fonts.h"

namespace {

// Each face must answer at its true weight and carry the Turkish letters itself: a letter that
// fell back to another face would show in a foreign shape.
TEST(BundledFonts, BothFacesLoadAtEveryWeightAndDrawTurkishLetters) {
  const QStringList families = ravok::design::loadBundledFonts();
  for (const char* family : {"Archivo", "Commissioner", "Material Icons", "Material Icons Outlined"}) {
    EXPECT_TRUE(families.contains(family)) << family;
  }
  for (const char* family : {"Archivo", "Commissioner"}) {
    for (int weight : {400, 500, 600, 700}) {
      QFont font(family);
      font.setPixelSize(20);
      font.setWeight(static_cast<QFont::Weight>(weight));
      const QRawFont raw = QRawFont::fromFont(font);
      ASSERT_TRUE(raw.isValid()) << family << " " << weight;
      EXPECT_EQ(raw.familyName(), family) << weight;
      EXPECT_EQ(raw.weight(), weight) << family;
      for (QChar c : QString::fromUtf8("ğşİıĞŞçöüÇÖÜ")) {
        EXPECT_TRUE(raw.supportsCharacter(c)) << family << " " << weight << " lacks U+" << std::hex << int(c.unicode());
      }
    }
  }
}

TEST(BundledFonts, IconNamesShapeIntoOneGlyph) {
  ravok::design::loadBundledFonts();
  for (const char* family : {"Material Icons", "Material Icons Outlined"}) {
    QFont font(family);
    font.setPixelSize(20);
    QTextLayout layout(QStringLiteral("open_in_new"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1) << family;
    EXPECT_EQ(runs[0].rawFont().familyName(), family);
    EXPECT_EQ(runs[0].glyphIndexes().size(), 1) << family << ": the ligature did not form";
  }
}

}  // namespace
