#include <gtest/gtest.h>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QResource>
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

// Registered from their bytes in place only when the library holds them uncompressed; otherwise
// each face would be read into a copy that stays on the heap.
TEST(BundledFonts, AreStoredUncompressed) {
  const QStringList files = QDir(QStringLiteral(":/ravok/fonts")).entryList(QDir::Files);
  EXPECT_EQ(files.size(), 10);
  for (const QString& file : files) {
    EXPECT_EQ(QResource(QStringLiteral(":/ravok/fonts/") + file).compressionAlgorithm(), QResource::NoCompression)
        << file.toStdString();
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

// An emoji among words of either text face comes from the colour face, and every letter from the
// text face itself (the platform's first face with a "❤" draws a black outline instead).
TEST(BundledFonts, EmojiInALineOfTextDrawInColour) {
  ravok::design::loadBundledFonts();
  for (const char* family : {"Archivo", "Commissioner"}) {
    QFont font(family);
    font.setPixelSize(15);
    QTextLayout layout(QString::fromUtf8("Ada \u2764 \U0001F44D ok"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    faces.removeDuplicates();
    faces.sort();
    EXPECT_EQ(faces, QStringList({family, "Noto Color Emoji"})) << family;
  }
}

}  // namespace
