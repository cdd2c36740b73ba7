/*
 * Paints BlurHashView off screen and checks the pixels it leaves, together with its decode
 * counter. The cases cover reuse of a decoded hash and the colours used when there is no picture
 * to show.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "shared/threads/blurhash_view.h"

namespace ravok::chats {
namespace {

QImage painted(BlurHashView& view) {
  QImage image(int(view.width()), int(view.height()), QImage::Format_ARGB32);
  // Starting transparent means a pixel the view leaves unpainted keeps alpha 0, which the opacity
  // check below would catch.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  view.paint(&painter);
  return image;
}

TEST(BlurHashViewTest, DecodesOnlyANewHash) {
  BlurHashView view;
  view.setSize(QSizeF(240, 120));
  view.setHash("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  ASSERT_TRUE(view.decoded());
  EXPECT_EQ(view.decodes(), 1);
  view.setFallback(QColor("#1E1E1E"));
  view.setHash("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  EXPECT_EQ(view.decodes(), 1);
  // 24 cells a side, unsmoothed and opaque: a cell's pixels are one colour, no seam between cells.
  const QImage image = painted(view);
  // Over 240 by 120 a cell is 10 by 5 pixels, so (1, 1) and (8, 3) both lie in the first one.
  EXPECT_EQ(image.pixel(1, 1), image.pixel(8, 3));
  for (int x = 0; x < image.width(); ++x) EXPECT_EQ(qAlpha(image.pixel(x, 60)), 255) << x;
}

TEST(BlurHashViewTest, AnEmptyOrBrokenHashFillsWithTheFallback) {
  BlurHashView view;
  view.setSize(QSizeF(48, 48));
  view.setSurface(QColor("#334455"));
  for (const char* hash : {"", "not a hash"}) {
    view.setHash(hash);
    EXPECT_FALSE(view.decoded());
    EXPECT_EQ(QColor(painted(view).pixel(10, 10)), QColor("#334455")) << "no fallback: the raised surface";
  }
  view.setFallback(QColor("#1E1E1E"));
  EXPECT_EQ(QColor(painted(view).pixel(10, 10)), QColor("#1E1E1E"));
}

}  // namespace
}  // namespace ravok::chats
