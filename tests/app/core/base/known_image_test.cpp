// Shipped pictures read in the format their name gives, without opening the image plug-ins: a
// program of its own, since a plug-in once opened stays mapped for the rest of the process.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "core/base/known_image.h"

namespace ravok {
namespace {

bool imagePluginsMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("/imageformats/");
}

// First in the program: nothing before it has read a picture.
TEST(KnownImage, ReadsAShippedPngWithoutOpeningTheImagePlugins) {
  ASSERT_FALSE(imagePluginsMapped());
  const QImage mark = readKnownImage(QStringLiteral(":/ravok/tray/app_mark.png"));
  EXPECT_EQ(mark.size(), QSize(128, 128));
  EXPECT_FALSE(imagePluginsMapped());
  // Qt's own reading of the same file is what opens them: the check above can see it.
  EXPECT_FALSE(QImage(QStringLiteral(":/ravok/tray/app_mark.png")).isNull());
  EXPECT_TRUE(imagePluginsMapped());
}

TEST(KnownImage, AMissingFileOrANameWithoutAFormatReadsAsNull) {
  for (const char* path : {":/ravok/tray/none.png", ":/ravok/tray/app_mark", ""}) {
    EXPECT_TRUE(readKnownImage(QString::fromLatin1(path)).isNull()) << path;
  }
}

}  // namespace
}  // namespace ravok
